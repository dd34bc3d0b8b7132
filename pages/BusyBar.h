#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPainter>
#include <QProgressBar>
#include <QTimerEvent>

#include <algorithm>

namespace pages {

// A busy indicator: a block sliding to and fro in a trough while the bar is shown, whatever its
// range and value. The style's animated bar is drawn with gradients and rounded outlines every
// frame, and behind it the page as well, which a crowded venue's discovery pays for on the
// user-interface thread for as long as it runs; this one fills every pixel it covers with
// three plain rectangles, so nothing behind it is painted again.
class BusyBar final : public QProgressBar {
public:
    explicit BusyBar(QWidget* parent = nullptr) : QProgressBar(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QProgressBar::showEvent(event);
        clock_.start();
        frame_.start(kFrameMs, this);
    }

    void hideEvent(QHideEvent* event) override {
        frame_.stop();
        QProgressBar::hideEvent(event);
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == frame_.timerId()) {
            update();
            return;
        }
        QProgressBar::timerEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& colours = palette();
        painter.fillRect(rect(), colours.color(QPalette::Window));
        const int inset = height() / 4;
        const QRect trough = rect().adjusted(0, inset, 0, -inset);
        if (trough.width() < 3 || trough.height() < 3) {
            return;
        }
        painter.fillRect(trough, colours.color(QPalette::Mid));
        const QRect inside = trough.adjusted(1, 1, -1, -1);
        painter.fillRect(inside, colours.color(QPalette::Base));
        // There and back once every two periods.
        const qint64 at = clock_.isValid() ? clock_.elapsed() % (2 * kPeriodMs) : 0;
        const double phase = double(at < kPeriodMs ? at : 2 * kPeriodMs - at) / kPeriodMs;
        const int block = std::max(1, inside.width() / 4);
        const int x = inside.left() + int(phase * (inside.width() - block));
        painter.fillRect(QRect(x, inside.top(), block, inside.height()),
                         colours.color(QPalette::Highlight));
    }

private:
    static constexpr int kFrameMs = 40;
    static constexpr qint64 kPeriodMs = 1200;

    QBasicTimer frame_;
    QElapsedTimer clock_;
};

}  // namespace pages
