#include "services/inputs/input_collector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>

#include "services/inputs/sheet_references.h"
#include "services/model/file_kind.h"
#include "services/util/local_path.h"
#include "services/util/white_space.h"

namespace {

namespace fs = std::filesystem;

// Appends the files below `folder` in listing order; links are neither taken nor followed.
// Stops at the first folder that cannot be read.
void appendFilesBelow(const QString& folder, const InputCollector::FolderFilter& take, QStringList& out) {
    std::error_code error;
    fs::recursive_directory_iterator it(LocalPath::toFs(folder), fs::directory_options::none, error);
    const QString prefix = LocalPath::withSeparator(folder);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return;
        if (!fs::is_regular_file(status))
            continue;
        const QString path = prefix + LocalPath::fromFs(it->path().lexically_relative(LocalPath::toFs(folder)));
        if (!take || take(path))
            out.append(path);
    }
}

// The same-named file with `extension` (any letter case) beside `path`.
std::optional<QString> sibling(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    const QString wanted = (info.completeBaseName() + extension).toLower();
    const QStringList names = QDir(info.path()).entryList(QDir::Files);
    for (const QString& name : names)
        if (name.toLower() == wanted)
            return LocalPath::withSeparator(info.path()) + name;
    return std::nullopt;
}

// The input a track or image file belongs to: the CloneCD control file of an .img, the Alcohol descriptor of an
// .mdf, else the sheet naming it (an ECM file by its own name or the name it packs).
std::optional<QString> owningInput(const QString& path) {
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".img")))
        if (auto control = sibling(path, QStringLiteral(".ccd")))
            return control;
    if (lower.endsWith(QLatin1String(".mdf")))
        return sibling(path, QStringLiteral(".mds"));
    if (lower.endsWith(QLatin1String(".ecm"))) {
        if (auto sheet = SheetReferences::firstNaming(path))
            return sheet;
        return SheetReferences::firstNaming(path.chopped(4));
    }
    if (lower.endsWith(QLatin1String(".bin")) || lower.endsWith(QLatin1String(".img")))
        return SheetReferences::firstNaming(path);
    return std::nullopt;
}

} // namespace

QFuture<QStringList> InputCollector::collect(ChdOperation operation, const QStringList& droppedPaths) {
    FolderFilter take;
    if (operation != ChdOperation::compress)
        take = [](const QString& path) {
            return FileKind::isChd(path) || FileKind::isArchive(path);
        };
    return QtConcurrent::run([operation, droppedPaths, take] {
        return normalizeInputsForOperation(operation, expandInputPaths(droppedPaths, take));
    });
}

QStringList InputCollector::expandInputPaths(const QStringList& paths, const FolderFilter& takeFromFolder) {
    QStringList result;
    for (const QString& dropped : paths) {
        const QString path = trimWhiteSpace(dropped);
        if (path.isEmpty())
            continue;
        const QFileInfo info(path); // follows links: a link dropped directly counts as what it points to
        if (info.isFile())
            result.append(path);
        else if (info.isDir())
            appendFilesBelow(path, takeFromFolder, result);
    }
    result.removeDuplicates();
    return result;
}

QStringList InputCollector::normalizeInputsForOperation(ChdOperation operation, const QStringList& paths) {
    if (operation != ChdOperation::compress)
        return paths;
    QStringList result;
    for (const QString& path : paths) {
        // Subchannel files go with their disc's sheet, never on their own.
        if (path.toLower().endsWith(QLatin1String(".sub")) || path.toLower().endsWith(QLatin1String(".sbi")))
            continue;
        const QString input = owningInput(path).value_or(path);
        if (!result.contains(input))
            result.append(input);
    }
    // A CHD beside a disc of the same name is what an earlier create made of it, not a disc to convert again:
    // a folder dropped twice resumes instead of re-encoding its own outputs.
    const auto discKey = [](const QString& path) {
        const QFileInfo info(path);
        return (info.path() + u'/' + info.completeBaseName()).toLower();
    };
    QSet<QString> discs;
    for (const QString& input : std::as_const(result))
        if (!FileKind::isChd(input))
            discs.insert(discKey(input));
    result.removeIf([&](const QString& input) { return FileKind::isChd(input) && discs.contains(discKey(input)); });
    return result;
}
