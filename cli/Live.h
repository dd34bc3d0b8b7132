#pragma once

#include "provisioning/Fleet.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace cli {

// How a provision run is followed on standard error.
struct ViewOptions {
    bool terminal = false;  // the device lines and the count are redrawn in place
    bool color = false;     // results in colour: failures red, connections green
    bool quiet = false;     // nothing: the table alone tells
};

// "12/30 done · 10 connected · 2 failed · about 1 min left"; the time left once one is done.
QString StatusLine(int done, int total, int connected, int failed, std::optional<qint64> leftMs);
// "1 min 38 s", "9 s", "1 h 2 min".
QString Duration(qint64 ms);

// On a terminal: a line per device at work and a count under them, redrawn in place, with a line
// for each device as it finishes above them. Elsewhere (standard error to a file) only the
// finished lines, so that a log of the run is kept.
class FleetView {
public:
    FleetView(ViewOptions options, std::FILE* err = stderr);
    ~FleetView();
    FleetView(const FleetView&) = delete;
    FleetView& operator=(const FleetView&) = delete;

    // The run begins: `total` devices, each tried at most `attempts` times.
    void Begin(int total, int attempts);
    void Changed(const provisioning::Target& target, const provisioning::FleetProgress& progress);
    // `result` and `message` as the table shows them.
    void Finished(const provisioning::ReportRow& row, const QString& result,
                  const QString& message);
    // A line to keep (a warning, an interruption), above the live lines.
    void Note(const QString& line);
    // Takes the live lines away, before the table.
    void End();

private:
    struct Running {
        QString id;
        QString name;
        QString network;
        provisioning::FleetProgress progress;
    };
    void Redraw(const QString& kept = {});
    QString Fit(const QString& line) const;

    ViewOptions options_;
    std::FILE* err_;
    QList<Running> running_;
    int total_ = 0;
    int attempts_ = 1;
    int done_ = 0;
    int connected_ = 0;
    int drawn_ = 0;  // live lines on the screen now
    bool ended_ = false;
    QElapsedTimer elapsed_;
    QTimer ticker_;  // the time left counts down between changes
};

}  // namespace cli
