#pragma once

#include <QAccessible>
#include <QBasicTimer>
#include <QListView>
#include <QTimerEvent>

#include <algorithm>
#include <limits>

namespace pages {

// The discovery page's device list, made cheap to keep current in a crowded venue, where
// hundreds of devices report many times a second and each report changes a few values of one
// row. Its rows all have one size that no value changes, so a changed value needs a repaint of
// its row and nothing else. QListView instead lays the whole list out again and repaints all of
// it for every changed value, and even finding a row's place costs more than the change itself.
class DiscoverListView final : public QListView {
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        // A row that was off screen at the last paint is painted afresh when it comes into view
        // (scrolling and layout repaint what they expose), so its changes need nothing now.
        if (topLeft == bottomRight && topLeft.isValid() &&
            (topLeft.row() < shownFrom_ || topLeft.row() > shownTo_)) {
            return;
        }
        // Rows on screen may change hundreds of times a second: they are repainted once a frame,
        // not for every value. Assistive technologies still hear of every change as it comes.
        if (topLeft == bottomRight && topLeft.isValid() && !QAccessible::isActive()) {
            changedFrom_ = std::min(changedFrom_, topLeft.row());
            changedTo_ = std::max(changedTo_, topLeft.row());
            if (!frame_.isActive()) {
                frame_.start(kFrameMs, this);
            }
            return;
        }
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != frame_.timerId()) {
            QListView::timerEvent(event);
            return;
        }
        frame_.stop();
        const QModelIndex first =
            model() ? model()->index(changedFrom_, 0, rootIndex()) : QModelIndex();
        const QModelIndex last =
            model() ? model()->index(changedTo_, 0, rootIndex()) : QModelIndex();
        changedFrom_ = std::numeric_limits<int>::max();
        changedTo_ = -1;
        if (first.isValid() && last.isValid()) {
            viewport()->update(visualRect(first).united(visualRect(last)));
        } else {
            viewport()->update();  // rows went in the meantime: all of it, once
        }
    }

    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        // Where no row is hit (past the last row, or between rows) the range errs wide.
        const QModelIndex first = indexAt(QPoint(0, 0));
        const QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
        shownFrom_ = first.isValid() ? first.row() : 0;
        shownTo_ = last.isValid() ? last.row() : std::numeric_limits<int>::max();
    }

private:
    static constexpr int kFrameMs = 16;

    // Rows on screen at the last paint; none before the first.
    int shownFrom_ = 0;
    int shownTo_ = -1;
    // Rows on screen changed since the last frame, and the frame that repaints them.
    int changedFrom_ = std::numeric_limits<int>::max();
    int changedTo_ = -1;
    QBasicTimer frame_;
};

}  // namespace pages
