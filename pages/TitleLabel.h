#pragma once

#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace pages {

// A page's title: the page's own font, struck twice a pixel apart so that it reads as a heading.
// A bold or larger face would be a font of its own, and loading one (its file, a font
// configuration match, its glyphs) costs a fifth of what the window does before it first shows.
// No Q_OBJECT of its own: to assistive technology and to findChild it is a QLabel.
class TitleLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return QLabel::sizeHint() + QSize(kStrike, 0); }
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint() + QSize(kStrike, 0); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        const int m = margin();
        const QRect area = contentsRect().adjusted(m, m, -m - kStrike, -m);
        const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
        for (int dx = 0; dx <= kStrike; ++dx) {
            style()->drawItemText(&painter, area.translated(dx, 0), flags, palette(), isEnabled(),
                                  text(), foregroundRole());
        }
    }

private:
    static constexpr int kStrike = 1;
};

}  // namespace pages
