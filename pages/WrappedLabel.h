#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QTextLayout>

#include <memory>

namespace pages {

// A word-wrapped text label that shapes its text once. While a window is set up, its layouts
// ask a wrapped label's size for several widths, and QLabel lays its whole text out (shaping it
// again) for every answer and once more to paint. This label shapes each paragraph once, breaks
// lines by the same rules from that for every width it is asked about, and paints its glyphs.
// Text it cannot break that way (rich text, selectable text, an indent or frame, tabs, soft
// hyphens, right-to-left script) it leaves to QLabel.
// No Q_OBJECT of its own: to assistive technology and to findChild it is a QLabel.
class WrappedLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the measured text depends on.
    struct Shape {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = -1;
        Qt::Alignment alignment;
        bool wordWrap = false;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextInteractionFlags interaction;
        int frame = 0;
        bool operator==(const Shape&) const = default;
    };
    // A place a line may end: the text up to `end` is shown on it, reaching to the paragraph's
    // x `endX` (with the part of its last glyph that overhangs its advance), and the next line
    // starts at `next` (after the spaces), at x `nextX`.
    struct Break {
        qsizetype end = 0;
        qsizetype next = 0;
        qreal endX = 0;
        qreal nextX = 0;
    };
    struct Paragraph {
        qsizetype start = 0;                        // in the label's text
        QList<Break> breaks;                        // in order; the last one ends the paragraph
        qreal height = 0;                           // of one of its lines
        std::shared_ptr<const QTextLayout> shaped;  // as one line: its glyphs are painted
    };
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;
        qreal top = 0;
        qreal height = 0;
        const QTextLayout* shaped = nullptr;
        qsizetype from = 0;  // in `shaped`
        qreal x = 0;         // where the line starts in `shaped`
    };
    struct Laid {
        QList<Line> lines;
        qreal width = 0;
        qreal height = 0;
    };

    // Whether this label's text is measured here (else QLabel does it all).
    bool Measured() const;
    Laid LayOut(qreal lineWidth) const;
    // QLabel's size for a width, from the measured text.
    QSize SizeFor(int width) const;

    mutable Shape shape_;
    mutable bool measurable_ = false;
    mutable QList<Paragraph> paragraphs_;
    mutable qreal leading_ = 0;
};

}  // namespace pages
