#include "cli/terminal_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/command_line.h"
#include "cli/interrupt_notifier.h"
#include "cli/mount_command.h"
#include "cli/mount_launcher.h"
#include "cli/terminal_job.h"
#include "cli/terminal_output.h"
#include "services/dat/dat_loader.h"
#include "services/settings/settings_store.h"

namespace {

// Why the text could not be written; empty when it was.
QString print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()))
        return {};
    return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
}

// A standard descriptor the caller closed (">&-") would be taken by the next file the program opens, and lines would
// land in it: each gets /dev/null instead. The reason standard output cannot be written, when it was closed.
QString guardStandardDescriptors() {
    QString failure;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            failure = QString::fromLocal8Bit(std::strerror(EBADF));
        // Opened in order, so the lowest free descriptor is this one.
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    return failure;
}

// Reads the settings file named on the command line, else the usual one; false when the named one is not there.
bool loadSettings(const std::optional<QString>& settingsFile, RunPlaces& places) {
    SettingsStore& settings = SettingsStore::instance();
    places.usualSettingsFile = SettingsStore::pathFor(SettingsStore::currentLocations());
    if (!settingsFile) {
        settings.load();
        places.settingsFileRead = QFileInfo::exists(settings.configPath().value_or(QString()));
        return true;
    }
    const QFileInfo file(QDir(places.workingFolder).absoluteFilePath(*settingsFile));
    if (!file.isFile()) {
        print(stderr, QStringLiteral("tessaly: settings file %1: %2\n")
                          .arg(file.absoluteFilePath(),
                               file.exists() ? QStringLiteral("not a file") : QStringLiteral("no such file")));
        return false;
    }
    settings.loadFile(file.absoluteFilePath());
    places.settingsFileRead = true;
    return true;
}

// `tessaly mount ...`: runs tessaly-mount in place of this process, or returns the exit status.
int mount(const QStringList& options) {
    MountCommand command;
    if (const QString error = MountCommand::parse(options, command); !error.isEmpty()) {
        print(stderr, QStringLiteral("tessaly: %1\n\n%2").arg(error, MountCommand::usage()));
        return TerminalJob::kUsageError;
    }
    if (command.help) {
        print(stdout, MountCommand::usage());
        return TerminalJob::kSucceeded;
    }
    RunPlaces places;
    places.workingFolder = QDir::currentPath();
    if (!loadSettings(command.settingsFile, places))
        return TerminalJob::kUsageError;
    return MountLauncher::exec(command);
}

// A disc database named on the command line must be there: its absence is the user's mistake, not a warning to
// scroll past.
bool datFound(const TerminalCommand& command, const RunPlaces& places) {
    if (!command.overrides.datPath)
        return true;
    const QString path = QDir(places.workingFolder).absoluteFilePath(*command.overrides.datPath);
    const std::optional<QString> problem = DatLoader::pathProblem(path);
    if (!problem)
        return true;
    print(stderr, QStringLiteral("tessaly: --dat: %1\n").arg(*problem));
    return false;
}

// Both descriptors reach one file or terminal: a line meant for both is written once.
bool sameFile(int first, int second) {
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard output must have taken everything: a full disk or a closed descriptor fails the run.
int withOutputChecked(int status, const QString& failure) {
    QString reason = failure;
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && reason.isEmpty())
        reason = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    if (reason.isEmpty())
        return status;
    print(stderr, QStringLiteral("tessaly: cannot write to standard output: %1\n").arg(reason));
    return status == TerminalJob::kSucceeded ? TerminalJob::kFailed : status;
}

// Ends the process by the signal that cancelled the job, with its default action: a calling shell loop then sees
// the interruption and stops, where a plain exit status would read as handled.
void raiseAgain(int signalNumber) {
    std::fflush(nullptr);
    std::signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signalNumber);
}

} // namespace

int TerminalApp::exec(int argc, char* argv[]) {
    const QString closedOutput = guardStandardDescriptors();
    // Before any thread starts, so that every thread leaves the two signals to the notifier.
    InterruptNotifier::holdSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaly"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_APP_VERSION));

    const CommandLine::Parsed parsed = CommandLine::parse(QCoreApplication::arguments().mid(1));
    switch (parsed.action) {
    case CommandLine::Action::help: {
        const QString failure = print(stdout, CommandLine::usage());
        return withOutputChecked(TerminalJob::kSucceeded, closedOutput.isEmpty() ? failure : closedOutput);
    }
    case CommandLine::Action::version: {
        const QString failure =
            print(stdout, QStringLiteral("tessaly %1\n").arg(QCoreApplication::applicationVersion()));
        return withOutputChecked(TerminalJob::kSucceeded, closedOutput.isEmpty() ? failure : closedOutput);
    }
    case CommandLine::Action::usageError:
        print(stderr, QStringLiteral("tessaly: %1\n\n%2").arg(parsed.error, CommandLine::usage()));
        return TerminalJob::kUsageError;
    case CommandLine::Action::mount:
        return mount(parsed.mountOptions);
    case CommandLine::Action::run:
        break;
    }

    RunPlaces places;
    places.workingFolder = QDir::currentPath();
    if (!loadSettings(parsed.command.settingsFile, places) || !datFound(parsed.command, places))
        return TerminalJob::kUsageError;
    TerminalOutput::Setup setup;
    setup.json = parsed.command.json;
    setup.verbosity = parsed.command.verbosity;
    setup.outIsTerminal = isatty(STDOUT_FILENO) == 1;
    setup.errorsAreTerminal = isatty(STDERR_FILENO) == 1;
    setup.sameFile = sameFile(STDOUT_FILENO, STDERR_FILENO);
    TerminalOutput output(stdout, stderr, setup);
    TerminalJob job(parsed.command, output, places);
    QObject::connect(&job, &TerminalJob::finished, &app, [](int status) { QCoreApplication::exit(status); });
    job.start();
    const int ended = QCoreApplication::exec();
    const int status = withOutputChecked(ended, closedOutput.isEmpty() ? output.failure() : closedOutput);
    if (job.interruptedBy() != 0)
        raiseAgain(job.interruptedBy());
    // A worker let go inside the engine still runs: static objects must not be destroyed under it.
    if (job.leavesWorkBehind()) {
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    return status;
}
