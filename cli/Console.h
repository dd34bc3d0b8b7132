#pragma once

// What the command line needs from the console it runs in and that Qt does not offer: interrupts,
// echo, reading standard input a byte at a time, opening a file that may be a pipe. One file per
// system: ConsolePosix.cpp, ConsoleWindows.cpp.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

class QObject;

namespace cli::console {

// Before anything is printed: a reader that goes away (`| head`) drops what it no longer reads
// instead of ending the run with devices half done, and lines end in "\n" on every system.
void Prepare();

// The first interrupt (Ctrl+C, SIGTERM; on Windows also Ctrl+Break and closing the console) calls
// `onInterrupt` on `context`'s thread, from its event loop. A second one ends the process at once,
// and so does one while a BlockingRead lasts: nothing is open then, and the read would keep the
// event loop from ever seeing it.
void WatchInterrupts(QObject* context, std::function<void()> onInterrupt);
// What a second interrupt says as it ends the process (the first one's work left undone). Set
// before interrupts are watched: the handler cannot translate or allocate.
void SetSecondInterruptNote(QByteArray note);
// The exit code for an interrupted run: 130 for Ctrl+C, 143 for SIGTERM.
int InterruptedExitCode();

// Around a read that may wait for ever (a terminal, a pipe whose writer keeps it open): an
// interrupt while it lasts, or one that came before it began, ends the process with the echo
// restored.
class BlockingRead {
public:
    BlockingRead();
    ~BlockingRead();
    BlockingRead(const BlockingRead&) = delete;
    BlockingRead& operator=(const BlockingRead&) = delete;
};

// Typing on standard input is not echoed while one lives (standard input a terminal).
class NoEcho {
public:
    NoEcho();
    ~NoEcho();
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;
};

bool InputIsTerminal();
bool ErrorsAreTerminal();
// One byte of standard input; false at its end or on an error.
bool ReadInputByte(char* byte);
// Shown on the terminal the answer is typed on, also when standard error goes to a file.
void Ask(const QByteArray& prompt);
// Opens `path` for reading without waiting for a writer when it is a pipe; false with `error`.
bool OpenForReading(QFile& file, const QString& path, QString* error);

}  // namespace cli::console
