#pragma once

#include <QListView>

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
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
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
    // Rows on screen at the last paint; none before the first.
    int shownFrom_ = 0;
    int shownTo_ = -1;
};

}  // namespace pages
