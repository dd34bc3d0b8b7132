#include "cli/Cli.h"
#include "cli/Console.h"
#include "cli/Text.h"
#include "diagnostics/Diagnostics.h"
#include "platform/Bluetooth.h"
#include "provisioning/Backend.h"
#include "translations/Translations.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    cli::console::Prepare();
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
    output.SetQuiet(options.quiet);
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
    cli::console::SetSecondInterruptNote(
        (QStringLiteral("qxprov-cli: ") +
         cli::Text::tr("interrupted again: ended at once, with no table and no report; devices "
                       "may be left connected") +
         QLatin1Char('\n'))
            .toUtf8());
    std::optional<QCoro::Task<>> interrupting;
    // From here on an interrupt closes every open device before the run ends.
    cli::console::WatchInterrupts(&application, [&] {
        program.Note(
            cli::Text::tr("interrupted: closing the open devices; press Ctrl+C again "
                          "to end at once, without the report"));
        if (!interrupting) {
            interrupting.emplace(program.Interrupt());
        }
    });

    int code = cli::exitcode::DeviceFailed;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        code = co_await program.Run();
        if (code == cli::exitcode::Interrupted) {
            code = cli::console::InterruptedExitCode();
        }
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
