#include "cli/terminal_app.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "cli/command_line.h"
#include "cli/interrupt_notifier.h"
#include "cli/terminal_job.h"
#include "cli/terminal_output.h"
#include "services/settings/settings_store.h"

namespace {

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// The settings file's values, or the defaults; false when the file named on the command line is not there.
bool loadSettings(const TerminalCommand& command) {
    SettingsStore& settings = SettingsStore::instance();
    if (!command.settingsFile) {
        settings.load();
        return true;
    }
    const QFileInfo file(*command.settingsFile);
    if (!file.isFile()) {
        print(stderr, QStringLiteral("tessaly: settings file %1: %2\n")
                          .arg(file.absoluteFilePath(),
                               file.exists() ? QStringLiteral("not a file") : QStringLiteral("no such file")));
        return false;
    }
    settings.loadFile(file.absoluteFilePath());
    return true;
}

} // namespace

int TerminalApp::exec(int argc, char* argv[]) {
    // Before any thread starts, so that every thread leaves the two signals to the notifier.
    InterruptNotifier::holdSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaly"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_APP_VERSION));

    const CommandLine::Parsed parsed = CommandLine::parse(QCoreApplication::arguments().mid(1));
    switch (parsed.action) {
    case CommandLine::Action::help:
        print(stdout, CommandLine::usage());
        return TerminalJob::kSucceeded;
    case CommandLine::Action::version:
        print(stdout, QStringLiteral("tessaly %1\n").arg(QCoreApplication::applicationVersion()));
        return TerminalJob::kSucceeded;
    case CommandLine::Action::usageError:
        print(stderr, QStringLiteral("tessaly: %1\n\n%2").arg(parsed.error, CommandLine::usage()));
        return TerminalJob::kUsageError;
    case CommandLine::Action::run:
        break;
    }

    if (!loadSettings(parsed.command))
        return TerminalJob::kUsageError;
    TerminalOutput output(stdout, stderr, parsed.command.json, isatty(fileno(stdout)) == 1);
    TerminalJob job(parsed.command, output);
    QObject::connect(&job, &TerminalJob::finished, &app, [](int status) { QCoreApplication::exit(status); });
    job.start();
    const int status = QCoreApplication::exec();
    // A worker let go inside the engine still runs: static objects must not be destroyed under it.
    if (job.leavesWorkBehind()) {
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    return status;
}
