#pragma once

#include "models/DeviceListModel.h"

#include <QAccessible>
#include <QBasicTimer>
#include <QHash>
#include <QListView>
#include <QPaintEvent>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <limits>

namespace pages {

// The discovery page's device list, made cheap to keep current in a crowded venue, where
// hundreds of devices report many times a second and each report changes a few values of one
// row. Its rows all have one size that no value changes, so a changed value needs a repaint of
// its row and nothing else. QListView instead lays the whole list out again and repaints all of
// it for every changed value, and even finding a row's place costs more than the change itself.
// A row is repainted only when a value it shows differs from what it showed when last painted.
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
        const int from = changedFrom_;
        const int to = changedTo_;
        changedFrom_ = std::numeric_limits<int>::max();
        changedTo_ = -1;
        if (!model() || to >= model()->rowCount(rootIndex())) {
            viewport()->update();  // rows went in the meantime: all of it, once
            return;
        }
        // Most changes a crowded venue reports change nothing a row shows (a signal strength,
        // values announced again): such a row keeps the pixels it has.
        QRegion dirty;
        for (int row = from; row <= to; ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            if (const auto shown = painted_.constFind(row);
                shown == painted_.cend() || *shown != Shown(index)) {
                dirty += visualRect(index);
            }
        }
        if (!dirty.isEmpty()) {
            viewport()->update(dirty);
        }
    }

    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        // Where no row is hit (past the last row, or between rows) the range errs wide.
        const QModelIndex first = indexAt(QPoint(0, 0));
        const QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
        shownFrom_ = first.isValid() ? first.row() : 0;
        shownTo_ = last.isValid() ? last.row() : std::numeric_limits<int>::max();
        // What the rows painted whole now show; a row painted in part shows nothing known.
        if (!model()) {
            return;
        }
        const int rows = model()->rowCount(rootIndex());
        for (int row = shownFrom_; row <= std::min(rows - 1, shownTo_); ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            const QRect rect = visualRect(index);
            if (event->region().contains(rect)) {
                painted_.insert(row, Shown(index));
            } else if (event->region().intersects(rect)) {
                painted_.remove(row);
            }
        }
    }

    // Rows that move, and pixels that move with scrolling, no longer show what was recorded.
    void rowsInserted(const QModelIndex& parent, int start, int end) override {
        painted_.clear();
        QListView::rowsInserted(parent, start, end);
    }
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override {
        painted_.clear();
        QListView::rowsAboutToBeRemoved(parent, start, end);
    }
    void reset() override {
        painted_.clear();
        QListView::reset();
    }
    void scrollContentsBy(int dx, int dy) override {
        painted_.clear();
        QListView::scrollContentsBy(dx, dy);
    }
    void resizeEvent(QResizeEvent* event) override {
        painted_.clear();
        QListView::resizeEvent(event);
    }

private:
    static constexpr int kFrameMs = 16;

    // The values a row's painting reads.
    using Values = std::array<QVariant, 5>;
    static Values Shown(const QModelIndex& index) {
        using Model = models::DeviceListModel;
        return {index.data(Qt::DisplayRole), index.data(Qt::DecorationRole),
                index.data(Model::IsPairedRole), index.data(Model::IsConnectedRole),
                index.data(Model::IsConnectableRole)};
    }

    // Rows on screen at the last paint; none before the first.
    int shownFrom_ = 0;
    int shownTo_ = -1;
    // Rows on screen changed since the last frame, and the frame that repaints them.
    int changedFrom_ = std::numeric_limits<int>::max();
    int changedTo_ = -1;
    QBasicTimer frame_;
    // What each row painted whole showed, by row.
    QHash<int, Values> painted_;
};

}  // namespace pages
