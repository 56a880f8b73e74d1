/*
 * Prepares a mount and then becomes the mounting program. The paths, the mount point, the CHDs
 * found and the program are checked in that order, and each failure prints its reason and returns
 * before the process is replaced. Once execv succeeds, nothing of this process runs on.
 */
#include "cli/mount_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "cli/mount_command.h"
#include "services/inputs/input_collector.h"
#include "services/settings/settings_store.h"

namespace {

constexpr int kFailed = 1;

// Returns the exit status so that a caller can report and leave in one statement.
int fail(const QString& message) {
    std::fprintf(stderr, "tessaly: %s\n", qPrintable(message));
    return kFailed;
}

// Why the folder cannot be mounted on, or empty.
QString mountpointProblem(const QFileInfo& folder) {
    if (!folder.exists())
        return QStringLiteral("does not exist; make an empty folder there first");
    if (!folder.isDir())
        return QStringLiteral("is not a folder");
    // Hidden and system entries count as well, so a folder that only looks empty is refused.
    if (!QDir(folder.absoluteFilePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return QStringLiteral("is not empty; mount on an empty folder");
    return {};
}

} // namespace

int MountLauncher::exec(const MountCommand& command) {
    QStringList paths;
    bool folderGiven = false;
    for (const QString& path : command.paths) {
        const QFileInfo info(path);
        // The first missing path stops the whole command, even if others exist.
        if (!info.exists())
            return fail(QStringLiteral("%1: no such file or folder").arg(info.absoluteFilePath()));
        folderGiven = folderGiven || info.isDir();
        paths << info.absoluteFilePath();
    }
    const QFileInfo mountpoint(command.mountpoint);
    if (const QString problem = mountpointProblem(mountpoint); !problem.isEmpty())
        return fail(QStringLiteral("the mount point %1 %2").arg(mountpoint.absoluteFilePath(), problem));
    const CollectedInputs collected = InputCollector::collectNow(ChdOperation::extract, paths, {true, {}});
    // What the listing could not take is not mounted: say so, as a job would.
    for (const ListingProblem& problem : collected.problems)
        std::fprintf(stderr, "tessaly: %s: %s: %s\n", problem.failed ? "warning" : "note", qPrintable(problem.path),
                     qPrintable(problem.reason));
    const QStringList& chds = collected.inputs;
    // Comes after the problems are printed, so the user has already seen why inputs were left out.
    if (chds.isEmpty())
        return fail(QStringLiteral("nothing to mount: no CHD in %1").arg(paths.join(QStringLiteral(", "))));
    // Taken from the program's own folder; PATH is not searched.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kExecutable));
    if (!QFileInfo(program).isExecutable())
        return fail(QStringLiteral("%1 is missing; it comes with tessaly and mounts CHDs").arg(program));

    // Only the mount point is changed in the copy. Its paths stay as typed, since mountArguments
    // merely counts them and takes the files from chds.
    MountCommand absolute = command;
    absolute.mountpoint = mountpoint.absoluteFilePath();
    const QStringList arguments =
        QStringList{program} + absolute.mountArguments(chds, folderGiven, SettingsStore::instance());
    // Owns the text that argv points into, so it must be complete before the pointers are taken
    // and must live until execv.
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    // execv finds the end of the list by this null.
    argv.push_back(nullptr);
    // Output still in the stdio buffers would be lost when the process is replaced.
    std::fflush(nullptr);
    // The terminal commands hold SIGINT and SIGTERM for their own handling; the mount handles them itself.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    // Blocked signals stay blocked across execv, so this must come before it.
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv has failed; puts the block back as the terminal commands expect it.
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    return fail(QStringLiteral("cannot run %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno))));
}
