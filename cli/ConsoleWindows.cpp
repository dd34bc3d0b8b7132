#include "cli/Console.h"

#include <QObject>
#include <QWinEventNotifier>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

namespace cli::console {
namespace {

// Shared with the console's control handler, which runs on a thread of its own.
HANDLE interruptEvent = nullptr;
std::atomic<int> interrupts{0};
std::atomic<bool> reading{false};
std::atomic<bool> echoOff{false};
DWORD beforeNoEcho = 0;
QByteArray secondNote;

constexpr int kInterrupted = 130;

HANDLE Input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

[[noreturn]] void EndInterrupted() {
    if (echoOff) {
        SetConsoleMode(Input(), beforeNoEcho);
    }
    std::fputc('\n', stderr);
    if (interrupts > 1 && !reading) {
        std::fputs(secondNote.constData(), stderr);
    }
    std::fflush(stderr);
    ExitProcess(kInterrupted);
}

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    if (++interrupts > 1 || reading || !interruptEvent) {
        EndInterrupted();
    }
    SetEvent(interruptEvent);
    return TRUE;
}

}  // namespace

void Prepare() {
    // Text mode would turn each "\n" into "\r\n", in JSON lines and tables alike.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Qt sends its messages to the debugger, not standard error, when no console window is
    // attached (a pipe, a service); --verbose is read on standard error.
    if (!qEnvironmentVariableIsSet("QT_FORCE_STDERR_LOGGING")) {
        qputenv("QT_FORCE_STDERR_LOGGING", "1");
    }
}

void WatchInterrupts(QObject* context, std::function<void()> onInterrupt) {
    interruptEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (interruptEvent) {
        auto* notifier = new QWinEventNotifier(interruptEvent, context);
        QObject::connect(notifier, &QWinEventNotifier::activated, context,
                         [onInterrupt = std::move(onInterrupt)] { onInterrupt(); });
    }
    SetConsoleCtrlHandler(&OnControl, TRUE);
}

void SetSecondInterruptNote(QByteArray note) {
    secondNote = std::move(note);
}

int InterruptedExitCode() {
    return kInterrupted;
}

BlockingRead::BlockingRead() {
    reading = true;
    if (interrupts != 0) {
        EndInterrupted();
    }
}

BlockingRead::~BlockingRead() {
    reading = false;
}

NoEcho::NoEcho() {
    if (!GetConsoleMode(Input(), &beforeNoEcho)) {
        return;
    }
    echoOff = true;
    SetConsoleMode(Input(), beforeNoEcho & ~DWORD(ENABLE_ECHO_INPUT));
}

NoEcho::~NoEcho() {
    if (echoOff.exchange(false)) {
        SetConsoleMode(Input(), beforeNoEcho);
        // The line end typed was not echoed either.
        std::fputc('\n', stderr);
    }
}

bool InputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

bool ErrorsAreTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool ReadInputByte(char* byte) {
    return _read(_fileno(stdin), byte, 1) == 1;
}

void Ask(const QByteArray& prompt) {
    std::FILE* terminal = std::fopen("CONOUT$", "w");
    std::FILE* asked = terminal ? terminal : stderr;
    std::fputs(prompt.constData(), asked);
    std::fflush(asked);
    if (terminal) {
        std::fclose(terminal);
    }
}

bool OpenForReading(QFile& file, const QString& path, QString* error) {
    // A named pipe without a server fails to open at once; nothing here waits.
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace cli::console
