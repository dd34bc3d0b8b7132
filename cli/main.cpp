#include "cli/Cli.h"
#include "cli/Secret.h"
#include "cli/Text.h"
#include "diagnostics/Diagnostics.h"
#include "platform/Bluetooth.h"
#include "provisioning/Backend.h"
#include "translations/Translations.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

int interruptPipe[2] = {-1, -1};
volatile std::sig_atomic_t interrupts = 0;

// Only async-signal-safe calls here: the event loop does the closing. A second Ctrl+C while
// the devices are being closed ends the process at once.
void OnInterrupt(int) {
    interrupts = interrupts + 1;
    // While the password is read no device is open yet, and the line being read would keep the
    // event loop from ever seeing the interrupt: the terminal gets its echo back, and that is all.
    if (cli::AbandonPasswordRead()) {
        (void)!write(STDERR_FILENO, "\n", 1);
        _exit(cli::exitcode::Interrupted);
    }
    if (interrupts > 1) {
        _exit(cli::exitcode::Interrupted);
    }
    const char byte = 'i';
    (void)!write(interruptPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (`| head`) must not end the run with devices open and half done:
    // what it no longer reads is dropped instead.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qxprov-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QXPROV_VERSION));
    // The operator's language, as the window's; JSON lines are for scripts and stay English.
    if (!QCoreApplication::arguments().contains(QLatin1String("--json"))) {
        i18n::Install(QLocale::system());
    }

    const cli::Parsed parsed = cli::ParseArguments(QCoreApplication::arguments());
    if (!parsed.options) {
        if (parsed.exitCode == 0) {
            std::fputs(parsed.text.toLocal8Bit().append('\n').constData(), stdout);
            return 0;
        }
        // The arguments did not parse, but a script that asked for JSON lines still gets one.
        cli::Output(QCoreApplication::arguments().contains(QLatin1String("--json")))
            .Error(parsed.text);
        std::fputs(parsed.hint.toLocal8Bit().append('\n').constData(), stderr);
        return parsed.exitCode;
    }
    const cli::Options& options = *parsed.options;
    cli::Output output(options.json);
    diagnostics::InstallLogCapture(options.verbose);
    {
        // What support would type to see the same; no option carries a password.
        QStringList typed;
        for (const QString& argument : QCoreApplication::arguments()) {
            const bool plain =
                !argument.isEmpty() && std::all_of(argument.cbegin(), argument.cend(), [](QChar c) {
                    return c.isLetterOrNumber() || QStringLiteral("-_=./:,@+").contains(c);
                });
            typed << (plain ? argument
                            : QLatin1Char('\'') +
                                  QString(argument).replace(QLatin1Char('\''),
                                                            QStringLiteral("'\\''")) +
                                  QLatin1Char('\''));
        }
        diagnostics::SetSection(QStringLiteral("Command line"), {typed.join(QLatin1Char(' '))});
    }
    diagnostics::SetStateProvider(&provisioning::BackendState);
    // Written however the run ends, a missing adapter included: that is when support asks.
    const auto finish = [&options, &output](int code) {
        QString error;
        if (!options.diagnosticsFile.isEmpty() &&
            !diagnostics::WriteDiagnostics(options.diagnosticsFile, &error)) {
            output.Error(cli::Text::tr("Cannot write the diagnostics report %1: %2")
                             .arg(options.diagnosticsFile, error));
        }
        platform::SetBluetoothBackend(nullptr);
        return code;
    };

    provisioning::BackendChoice choice{options.simulate, options.venue};
    if (options.seconds) {
        choice.qt.discoveryTimeoutMs = *options.seconds * 1000;  // the pass lasts that long
    }
    // Without a usable adapter nothing can be done; a script learns so from the exit code.
    if (const provisioning::SelectedBackend selected = provisioning::SelectBluetoothBackend(choice);
        !selected.problem.isEmpty()) {
        output.Error(selected.problem);
        return finish(cli::exitcode::NoRadio);
    }

    cli::Program program(options, output);
    std::optional<QCoro::Task<>> interrupting;
    if (pipe2(interruptPipe, O_CLOEXEC) == 0) {
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
    }
    QSocketNotifier notifier(interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        (void)!read(interruptPipe[0], &byte, 1);
        output.Progress({}, cli::Text::tr("interrupted: closing the open devices"));
        if (!interrupting) {
            interrupting.emplace(program.Interrupt());
        }
    });

    int code = cli::exitcode::DeviceFailed;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        code = co_await program.Run();
        if (interrupting) {
            // Every device is closed before the process ends.
            co_await *interrupting;
        }
        done = true;
        QCoreApplication::quit();
    };
    auto task = run();
    if (!done) {
        QCoreApplication::exec();
    }
    return finish(code);
}
