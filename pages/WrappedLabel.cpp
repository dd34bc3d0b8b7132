#include "pages/WrappedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace pages {

namespace {

// Whether the text's lines are runs of left-to-right advances broken after spaces, as measured
// here; tabs, soft hyphens, other line ends and right-to-left or embedded direction are not.
bool BreaksPlainly(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar::SoftHyphen ||
            c == QChar::ParagraphSeparator || c == QChar(0x85)) {
            return false;
        }
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirPDF:
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
            case QChar::DirPDI:
                return false;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

// Where this label's layout is checked against QLabel's. Under Windows, QLabel measures runs of
// spaces and draws disabled text its own way, so there the label leaves everything to QLabel.
#ifdef Q_OS_WIN
constexpr bool kOwnLayout = false;
#else
constexpr bool kOwnLayout = true;
#endif

bool WrappedLabel::Measured() const {
    const Shape now{
        text(),     font(),       contentsMargins(),      margin(),    indent(), alignment(),
        wordWrap(), textFormat(), textInteractionFlags(), frameWidth()};
    if (now == shape_) {
        return measurable_;
    }
    shape_ = now;
    paragraphs_.clear();
    const QString& all = shape_.text;
    const bool plain = shape_.format == Qt::PlainText ||
                       (shape_.format == Qt::AutoText && !Qt::mightBeRichText(all));
    constexpr Qt::TextInteractionFlags kControl =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    measurable_ = kOwnLayout && plain && shape_.wordWrap && !all.isEmpty() && shape_.indent < 0 &&
                  shape_.frame == 0 && !(shape_.interaction & kControl) && !buddy() &&
                  BreaksPlainly(all);
    if (!measurable_) {
        return false;
    }
    const QFontMetricsF metrics(shape_.font);
    leading_ = metrics.leading();
    // One shaping per paragraph, laid out as a single line: the x of every place a line may
    // end is then read off it, for any width.
    for (qsizetype start = 0;;) {
        qsizetype stop = start;
        while (stop < all.size() && all[stop] != u'\n' && all[stop] != QChar::LineSeparator) {
            ++stop;
        }
        const QString text = all.mid(start, stop - start);
        auto layout = std::make_shared<QTextLayout>(text, shape_.font);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setNumColumns(int(text.size()));
        layout->endLayout();

        Paragraph paragraph;
        paragraph.start = start;
        paragraph.shaped = layout;
        paragraph.height = line.ascent() + line.descent();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        qsizetype from = 0;
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
            if (!(finder.boundaryReasons() &
                  (QTextBoundaryFinder::BreakOpportunity | QTextBoundaryFinder::MandatoryBreak))) {
                continue;
            }
            qsizetype end = at;
            while (end > from && text[end - 1].isSpace()) {
                --end;
            }
            // A glyph drawn past its advance ('/', 'f' in some faces) needs that room too.
            const QChar last = end > from ? text[end - 1] : QChar();
            const qreal overhang =
                last.isSurrogate() ? 0 : std::max(0.0, -metrics.rightBearing(last));
            paragraph.breaks.append({start + end, start + at, line.cursorToX(int(end)) + overhang,
                                     line.cursorToX(int(at))});
            from = at;
        }
        if (paragraph.breaks.isEmpty() ||
            paragraph.breaks.constLast().next != start + text.size()) {
            paragraph.breaks.append({start + text.size(), start + text.size(),
                                     line.naturalTextWidth(), line.naturalTextWidth()});
        }
        paragraphs_.append(paragraph);
        if (stop >= all.size()) {
            break;
        }
        start = stop + 1;
    }
    return true;
}

// As a text layout breaks a wrapped line: each line takes words while the text from its start
// to the end of the next word fits; a word wider than the line has it to itself. Lines are
// placed on whole pixels, a leading apart.
WrappedLabel::Laid WrappedLabel::LayOut(qreal lineWidth) const {
    Laid laid;
    qreal height = -leading_;
    for (const Paragraph& paragraph : paragraphs_) {
        qsizetype from = paragraph.start;
        qreal fromX = 0;
        for (qsizetype first = 0; first < paragraph.breaks.size();) {
            qsizetype last = first;
            while (last + 1 < paragraph.breaks.size() &&
                   paragraph.breaks[last + 1].endX - fromX <= lineWidth) {
                ++last;
            }
            const Break& end = paragraph.breaks[last];
            height = std::ceil(height + leading_);
            laid.lines.append({from, end.end - from, height, paragraph.height,
                               paragraph.shaped.get(), from - paragraph.start, fromX});
            laid.width = std::max(laid.width, end.endX - fromX);
            height += paragraph.height;
            from = end.next;
            fromX = end.nextX;
            first = last + 1;
        }
    }
    laid.height = height;
    return laid;
}

// QLabel's rules for a wrapped text's size: with no width given, 80 average characters, or half
// or a quarter of that when the text is short.
QSize WrappedLabel::SizeFor(int width) const {
    if (minimumWidth() > 0) {
        width = std::max(width, minimumWidth());
    }
    const QMargins contents = contentsMargins();
    const QSize margins(contents.left() + contents.right(), contents.top() + contents.bottom());
    const int extra = 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    const bool tryWidth = width < 0;
    if (tryWidth) {
        width = std::min(metrics.averageCharWidth() * 80, maximumSize().width());
    }
    width -= extra + margins.width();
    const auto box = [this](int lineWidth) {
        const Laid laid = LayOut(std::max(0, lineWidth));
        return QRectF(0, 0, laid.width, laid.height).toAlignedRect().size();
    };
    QSize size = box(width);
    if (tryWidth && size.height() < 4 * metrics.lineSpacing() && size.width() > width / 2) {
        size = box(width / 2);
    }
    if (tryWidth && size.height() < 2 * metrics.lineSpacing() && size.width() > width / 4) {
        size = box(width / 4);
    }
    return (QSize(size.width() + extra, size.height() + extra) + margins).expandedTo(minimumSize());
}

QSize WrappedLabel::sizeHint() const {
    ensurePolished();
    return Measured() ? SizeFor(-1) : QLabel::sizeHint();
}

QSize WrappedLabel::minimumSizeHint() const {
    ensurePolished();
    if (!Measured()) {
        return QLabel::minimumSizeHint();
    }
    // The widest word, no taller than the text on one line, nor than the size hint.
    const QSize hint = SizeFor(-1);
    return {SizeFor(0).width(), std::min(SizeFor(QWIDGETSIZE_MAX).height(), hint.height())};
}

int WrappedLabel::heightForWidth(int width) const {
    return Measured() ? SizeFor(width).height() : QLabel::heightForWidth(width);
}

bool WrappedLabel::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ScreenChangeInternal:
            // The same font may measure differently now.
            shape_ = {};
            measurable_ = false;
            paragraphs_.clear();
            break;
        default:
            break;
    }
    return QLabel::event(event);
}

void WrappedLabel::paintEvent(QPaintEvent* event) {
    if (!Measured()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    const Laid laid = LayOut(area.width());
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    qreal top = area.top();
    if (align & Qt::AlignBottom) {
        top += area.height() - laid.height;
    } else if (align & Qt::AlignVCenter) {
        top += (area.height() - laid.height) / 2;
    }
    if (isEnabled() && (align & Qt::AlignLeft)) {
        // The glyphs measured, moved into their lines: nothing is shaped again to paint.
        painter.setPen(palette().color(foregroundRole()));
        for (const Line& line : laid.lines) {
            const QPointF origin(area.left() - line.x, top + line.top);
            for (const QGlyphRun& run : line.shaped->glyphRuns(int(line.from), int(line.length))) {
                painter.drawGlyphRun(origin, run);
            }
        }
        return;
    }
    // Disabled text takes the style's look, and other alignments the style's placing.
    const int flags = int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    // Each line's baseline on the pixel a text layout at this fractional top would place it.
    const qreal ascent = QFontMetricsF(font()).ascent();
    for (const Line& line : laid.lines) {
        const int y = qRound(top + line.top + ascent) - qRound(ascent);
        const QRect box(area.left(), y, area.width(), int(std::ceil(line.height)));
        style()->drawItemText(&painter, box, flags, palette(), isEnabled(),
                              shape_.text.mid(line.start, line.length), foregroundRole());
    }
}

}  // namespace pages
