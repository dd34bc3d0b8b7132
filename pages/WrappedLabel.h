#pragma once

#include <QEvent>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>

namespace pages {

// A word-wrapped text label that remembers its height for each width it has been asked about.
// While a window is set up, its layouts and the scroll area around a page ask a wrapped label's
// height for the same few widths again and again, and QLabel lays its whole text out for every
// answer. The answers are dropped as soon as anything they depend on differs.
// No Q_OBJECT of its own: to assistive technology and to findChild it is a QLabel.
class WrappedLabel final : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        const Shape now{text(),   font(),      contentsMargins(), margin(),
                        indent(), alignment(), wordWrap(),        textFormat()};
        if (now != shape_) {
            shape_ = now;
            heights_.clear();
        }
        if (const auto found = heights_.constFind(width); found != heights_.cend()) {
            return *found;
        }
        if (heights_.size() >= kKept) {
            heights_.clear();
        }
        return *heights_.insert(width, QLabel::heightForWidth(width));
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::ScreenChangeInternal:
            case QEvent::LanguageChange:
                heights_.clear();
                break;
            default:
                break;
        }
        return QLabel::event(event);
    }

private:
    // What a text label's height for a width depends on.
    struct Shape {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = -1;
        Qt::Alignment alignment;
        bool wordWrap = false;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Shape&) const = default;
    };
    static constexpr qsizetype kKept = 16;

    mutable Shape shape_;
    mutable QHash<int, int> heights_;
};

}  // namespace pages
