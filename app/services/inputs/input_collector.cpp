#include "services/inputs/input_collector.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent>

#include <optional>
#include <string>

#include "services/inputs/sheet_references.h"
#include "services/model/file_kind.h"
#include "services/util/local_path.h"
#include "services/util/number_text.h"

namespace {

// A file as the lookups see it: its folder, and its name as the file system holds it.
struct Named {
    QString folder;
    std::string bytes;
};

Named named(const QString& path, const QHash<QString, std::string>& listedBytes) {
    const QFileInfo info(path);
    const auto listed = listedBytes.constFind(path);
    return {info.path(), listed != listedBytes.constEnd() ? *listed : LocalPath::toFs(info.fileName()).native()};
}

// The input a track or image file belongs to: the CloneCD control file of an .img, the Alcohol descriptor of an
// .mdf, else the sheet naming it (an ECM file by its own name or the name it packs).
std::optional<QString> owningInput(const SheetReferences& sheets, const QString& path, const Named& file) {
    const QString lower = path.toLower();
    const QString stem = QFileInfo(path).completeBaseName();
    if (lower.endsWith(QLatin1String(".img")))
        if (auto control = sheets.fileNamed(file.folder, stem + QStringLiteral(".ccd")))
            return control;
    if (lower.endsWith(QLatin1String(".mdf")))
        return sheets.fileNamed(file.folder, stem + QStringLiteral(".mds"));
    if (lower.endsWith(QLatin1String(".ecm"))) {
        if (auto sheet = sheets.firstNaming(file.folder, file.bytes))
            return sheet;
        return sheets.firstNaming(file.folder, file.bytes.substr(0, file.bytes.size() - 4));
    }
    if (lower.endsWith(QLatin1String(".bin")) || lower.endsWith(QLatin1String(".img")))
        return sheets.firstNaming(file.folder, file.bytes);
    return std::nullopt;
}

QStringList normalize(ChdOperation operation, const QStringList& paths, SheetReferences& sheets,
                      const QHash<QString, std::string>& listedBytes) {
    if (operation != ChdOperation::compress)
        return paths;
    for (const QString& path : paths)
        sheets.addFolder(QFileInfo(path).path());
    QStringList result;
    QSet<QString> taken;
    for (const QString& path : paths) {
        // Subchannel files go with their disc's sheet, never on their own.
        if (path.toLower().endsWith(QLatin1String(".sub")) || path.toLower().endsWith(QLatin1String(".sbi")))
            continue;
        const QString input = owningInput(sheets, path, named(path, listedBytes)).value_or(path);
        if (!taken.contains(input)) {
            taken.insert(input);
            result.append(input);
        }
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

} // namespace

QFuture<CollectedInputs> InputCollector::collect(ChdOperation operation, const QStringList& droppedPaths,
                                                 Listing listing) {
    return QtConcurrent::run([operation, droppedPaths, listing = std::move(listing)] {
        return collectNow(operation, droppedPaths, listing);
    });
}

CollectedInputs InputCollector::collectNow(ChdOperation operation, const QStringList& droppedPaths,
                                           const Listing& how) {
    QElapsedTimer clock;
    clock.start();
    FolderListing::Filter take;
    if (operation != ChdOperation::compress)
        take = [](const QString& path) {
            return FileKind::isChd(path) || FileKind::isArchive(path);
        };
    const FolderListing listing = FolderListing::list(droppedPaths, take, how.progress, how.exactPaths);

    SheetReferences sheets;
    QHash<QString, std::string> listedBytes;
    if (operation == ChdOperation::compress) {
        for (const ListedFolder& folder : listing.folders) {
            sheets.addListed(folder);
            const QString prefix = LocalPath::withSeparator(folder.path);
            for (const ListedFolder::File& file : folder.files)
                listedBytes.insert(prefix + file.name, file.bytes);
        }
    }
    CollectedInputs collected;
    collected.problems = listing.problems;
    for (const QString& input : normalize(operation, listing.files, sheets, listedBytes)) {
        if (listing.untellable.contains(input))
            collected.problems << ListingProblem{input, QStringLiteral("its name is not UTF-8 text, which the job "
                                                                       "cannot pass on; rename it to take it")};
        else
            collected.inputs << input;
    }
    collected.listingMs = clock.elapsed();
    return collected;
}

QStringList InputCollector::normalizeInputsForOperation(ChdOperation operation, const QStringList& paths) {
    SheetReferences sheets;
    return normalize(operation, paths, sheets, {});
}

QString InputCollector::progressText(qint64 filesListed) {
    return QStringLiteral("Listing\u2026 %1 %2")
        .arg(NumberText::grouped(filesListed), filesListed == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}
