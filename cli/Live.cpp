/*
 * Shows the progress of a fleet run, as a block redrawn in place on a terminal or as plain lines
 * elsewhere. Changed and Finished keep the list of running devices and the counts, and Redraw
 * builds the block from them: a line for each running device and a status line. Begin starts a
 * ticker, whose running state also tells Redraw whether to draw the block or just erase it.
 * `drawn_` has to match the lines on the screen, so while the block is shown, other text must go
 * through Note.
 */
#include "cli/Live.h"

#include "cli/Output.h"
#include "cli/Text.h"

#include <algorithm>

namespace cli {
namespace {

using provisioning::FleetStage;

constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kReset = "\x1b[0m";

QString Colored(const QString& text, const char* color, bool on) {
    return on ? QLatin1String(color) + text + QLatin1String(kReset) : text;
}

// A waiting device gets an empty text, so its line shows the name alone.
QString Doing(const QString& network, const provisioning::FleetProgress& progress) {
    switch (progress.stage) {
        case FleetStage::Pairing:
            return Text::tr("pairing");
        case FleetStage::Connecting:
            return Text::tr("connecting");
        case FleetStage::Scanning:
            return Text::tr("scanning");
        case FleetStage::Joining:
            return Text::tr("joining %1").arg(Plain(network));
        case FleetStage::Retrying:
            return Text::tr("%1, retrying in %2")
                .arg(provisioning::MachineName(progress.outcome.kind),
                     Duration(progress.retryInMs));
        case FleetStage::Waiting:
            break;
    }
    return {};
}

}  // namespace

// Rounds to the nearest second before choosing the unit, so 59,500 ms reads "1 min 0 s" and not
// "60 s". From an hour on the seconds are dropped: 3,725 s is "1 h 2 min".
QString Duration(qint64 ms) {
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60) {
        return Text::tr("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return Text::tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    return Text::tr("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

QString StatusLine(int done, int total, int connected, int failed, std::optional<qint64> leftMs) {
    QString line = Text::tr("%1/%2 done · %3 connected · %4 failed")
                       .arg(done)
                       .arg(total)
                       .arg(connected)
                       .arg(failed);
    // No estimate is shown before the caller has one, nor once everything is done.
    if (leftMs && done < total) {
        const qint64 seconds = (*leftMs + 500) / 1000;
        // Under half a second still reads "about 1 s left". Minutes are rounded to the nearest: 89
        // s gives 1, 90 s gives 2.
        line += QStringLiteral(" · ") +
                (seconds < 60 ? Text::tr("about %1 s left").arg(std::max<qint64>(seconds, 1))
                              : Text::tr("about %1 min left").arg((seconds + 30) / 60));
    }
    return line;
}

// The clock behind the estimate starts here, not in Begin, so time spent between the two counts as
// well.
FleetView::FleetView(ViewOptions options, std::FILE* err) : options_(options), err_(err) {
    elapsed_.start();
    ticker_.setInterval(1000);
    QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { Redraw(); });
}

FleetView::~FleetView() {
    End();
}

// `attempts` is the number shown as the total in "attempt 2 of 3". When quiet or without a
// terminal the ticker never starts, and no block is drawn.
void FleetView::Begin(int total, int attempts) {
    total_ = total;
    attempts_ = attempts;
    if (options_.terminal && !options_.quiet && !ended_) {
        ticker_.start();
        Redraw();
    }
}

void FleetView::Changed(const provisioning::Target& target,
                        const provisioning::FleetProgress& progress) {
    const QString id = target.record->Id();
    // Matched by id, since two devices may carry the same name. A new device goes to the end, so
    // lines keep the order in which devices first reported.
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [&](const Running& running) { return running.id == id; });
    if (found != running_.end()) {
        found->progress = progress;
    } else {
        running_.append(Running{id, target.record->Name(), target.network.Shown(), progress});
    }
    if (options_.terminal && !options_.quiet && !ended_) {
        Redraw();
    }
}

void FleetView::Finished(const provisioning::ReportRow& row, const QString& result,
                         const QString& message) {
    // Counts and list are brought up to date before the line is printed, because Note redraws the
    // block from them. This happens when quiet too.
    ++done_;
    connected_ += row.Ok() ? 1 : 0;
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [&](const Running& running) { return running.id == row.id; }),
                   running_.end());
    if (options_.quiet) {
        return;
    }
    // Yellow: the device has the configuration and did not say what came of it.
    const char* color = row.Ok() ? kGreen : row.sent && !row.outcome.wifiStatus ? kYellow : kRed;
    QString line =
        Plain(row.device) + QStringLiteral(": ") + Colored(result, color, options_.color) +
        QStringLiteral(", ") +
        (row.attempts == 1 ? Text::tr("1 attempt") : Text::tr("%1 attempts").arg(row.attempts)) +
        QStringLiteral(", ") + Text::tr("%1 s").arg(row.seconds, 0, 'f', 1);
    if (!row.Ok() && !message.isEmpty()) {
        line += QStringLiteral(": ") + Plain(message);
    }
    Note(line);
}

// On a terminal the line is put above the block, which moves down. Without one, or after End, it
// is simply written and flushed.
void FleetView::Note(const QString& line) {
    if (options_.quiet) {
        return;
    }
    if (options_.terminal && !ended_) {
        Redraw(line);
        return;
    }
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), err_);
    std::fflush(err_);
}

// Takes the block off the screen; later calls do nothing. The ticker is stopped first, since
// Redraw with a stopped ticker erases and draws nothing new. `ended_` is set last, and from then
// on Note writes plain lines.
void FleetView::End() {
    if (ended_) {
        return;
    }
    ticker_.stop();
    running_.clear();
    if (options_.terminal && !options_.quiet) {
        // The count goes as well: the totals under the table say it.
        Redraw();
    }
    ended_ = true;
}

QString FleetView::Fit(const QString& line) const {
    // A line wider than the terminal would wrap, and the redraw would go up too few lines.
    const int columns = std::max(20, TerminalColumns(err_)) - 1;
    QString fitted = line;
    // Shortened step by step and measured again, because the number of characters need not equal
    // the columns they take. At 80 columns the line may fill 79.
    while (DisplayWidth(fitted) > columns) {
        fitted.chop(1);
    }
    return fitted;
}

// Goes back to the top of the old block, erases it, writes `kept` there as a lasting line and
// draws the block again below it. `kept` is not counted in `drawn_`, so the next redraw leaves it
// alone.
void FleetView::Redraw(const QString& kept) {
    QString screen;
    // Terminals take a count of 0 in this sequence as 1, which would erase a line above the block.
    if (drawn_ > 0) {
        screen += QStringLiteral("\x1b[%1A").arg(drawn_);
    }
    screen += QStringLiteral("\r\x1b[J");
    if (!kept.isEmpty()) {
        screen += kept + QLatin1Char('\n');
    }
    drawn_ = 0;
    if (ticker_.isActive()) {
        // Pads names to the widest plus two columns: beside a name 7 wide, one 4 wide gets 5
        // spaces, so the steps line up.
        int nameWidth = 0;
        for (const Running& running : std::as_const(running_)) {
            nameWidth = std::max(nameWidth, DisplayWidth(Plain(running.name)));
        }
        for (const Running& running : std::as_const(running_)) {
            const QString name = Plain(running.name);
            QString line = QStringLiteral("  ") + name +
                           QString(nameWidth + 2 - DisplayWidth(name), QLatin1Char(' ')) +
                           Doing(running.network, running.progress);
            if (running.progress.attempt > 1) {
                line += QStringLiteral(" (") +
                        Text::tr("attempt %1 of %2").arg(running.progress.attempt).arg(attempts_) +
                        QLatin1Char(')');
            }
            screen += Fit(line) + QLatin1Char('\n');
            ++drawn_;
        }
        std::optional<qint64> left;
        // Assumes the rest goes at the pace so far: 3 of 12 done in 30 s leaves 30 * 9 / 3 = 90 s.
        // With none done there is no pace, and the division would be by zero.
        if (done_ > 0) {
            left = elapsed_.elapsed() * (total_ - done_) / done_;
        }
        const int failed = done_ - connected_;
        QString status = StatusLine(done_, total_, connected_, failed, left);
        // Coloured after the line is built, by finding the same translated text in it again; both
        // must come from the same "%1 failed" wording.
        if (failed > 0 && options_.color) {
            status.replace(Text::tr("%1 failed").arg(failed),
                           Colored(Text::tr("%1 failed").arg(failed), kRed, true));
        }
        screen += status + QLatin1Char('\n');
        ++drawn_;
    }
    std::fputs(screen.toUtf8().constData(), err_);
    std::fflush(err_);
}

}  // namespace cli
