#include "cli/Console.h"

#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace cli::console {
namespace {

// Shared with the signal handler, which may only make async-signal-safe calls.
int interruptPipe[2] = {-1, -1};
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t lastSignal = SIGINT;
volatile std::sig_atomic_t reading = 0;
volatile std::sig_atomic_t echoOff = 0;
termios beforeNoEcho{};
QByteArray secondNote;

[[noreturn]] void EndInterrupted() {
    if (echoOff != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &beforeNoEcho);
    }
    (void)!write(STDERR_FILENO, "\n", 1);
    if (interrupts > 1 && reading == 0) {
        (void)!write(STDERR_FILENO, secondNote.constData(), std::size_t(secondNote.size()));
    }
    _exit(128 + lastSignal);
}

void OnSignal(int signal) {
    interrupts = interrupts + 1;
    if (interrupts == 1) {
        lastSignal = signal;
    }
    if (reading != 0 || interrupts > 1 || interruptPipe[1] < 0) {
        EndInterrupted();
    }
    const char byte = 'i';
    (void)!write(interruptPipe[1], &byte, 1);
}

}  // namespace

void Prepare() {
    std::signal(SIGPIPE, SIG_IGN);
}

void WatchInterrupts(QObject* context, std::function<void()> onInterrupt) {
    if (pipe2(interruptPipe, O_CLOEXEC) != 0) {
        interruptPipe[0] = interruptPipe[1] = -1;  // every interrupt ends the process at once
    } else {
        auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, context);
        QObject::connect(notifier, &QSocketNotifier::activated, context,
                         [onInterrupt = std::move(onInterrupt)] {
                             char byte = 0;
                             (void)!read(interruptPipe[0], &byte, 1);
                             onInterrupt();
                         });
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

void SetSecondInterruptNote(QByteArray note) {
    secondNote = std::move(note);
}

int InterruptedExitCode() {
    return 128 + lastSignal;
}

BlockingRead::BlockingRead() {
    reading = 1;
    if (interrupts != 0) {
        EndInterrupted();
    }
}

BlockingRead::~BlockingRead() {
    reading = 0;
}

NoEcho::NoEcho() {
    if (tcgetattr(STDIN_FILENO, &beforeNoEcho) != 0) {
        return;
    }
    termios quiet = beforeNoEcho;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    echoOff = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

NoEcho::~NoEcho() {
    if (echoOff != 0) {
        echoOff = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &beforeNoEcho);
    }
}

bool InputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool ErrorsAreTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

// The system's own read, not the stream library's: nothing past the line is taken, and it is a
// blocking call every runtime knows, so a sanitizer that holds signals back until such a call
// delivers Ctrl+C there.
bool ReadInputByte(char* byte) {
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == 1;
    }
}

void Ask(const QByteArray& prompt) {
    std::FILE* terminal = std::fopen("/dev/tty", "we");
    std::FILE* asked = terminal ? terminal : stderr;
    std::fputs(prompt.constData(), asked);
    std::fflush(asked);
    if (terminal) {
        std::fclose(terminal);
    }
}

bool OpenForReading(QFile& file, const QString& path, QString* error) {
    // Without O_NONBLOCK, a FIFO nobody writes to would hold open() until a writer comes. Reads
    // block again afterwards, inside a BlockingRead, where an interrupt still ends the run.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    struct stat about {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &about) != 0 || S_ISDIR(about.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = qt_error_string(S_ISDIR(about.st_mode) ? EISDIR : errno);
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace cli::console
