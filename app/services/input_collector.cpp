#include "services/input_collector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>

#include "services/white_space.h"

namespace {

namespace fs = std::filesystem;

fs::path toFsPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}
QString fromFsPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString withSeparator(const QString& folder) {
    return folder.endsWith(u'/') || folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

// Appends the files below `folder` in listing order; links are neither taken nor followed.
// Stops at the first folder that cannot be read.
void appendFilesBelow(const QString& folder, const InputCollector::FolderFilter& take, QStringList& out) {
    std::error_code error;
    fs::recursive_directory_iterator it(toFsPath(folder), fs::directory_options::none, error);
    const QString prefix = withSeparator(folder);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return;
        if (!fs::is_regular_file(status))
            continue;
        const QString path = prefix + fromFsPath(it->path().lexically_relative(toFsPath(folder)));
        if (!take || take(path))
            out.append(path);
    }
}

// Strict UTF-8: a sheet in a single-byte code page is not read at all.
std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.readAll());
    if (decoder.hasError() || file.error() != QFile::NoError)
        return std::nullopt;
    return text;
}

bool isBoundaryBefore(QChar c) {
    return c == u'"' || c == u'\'' || c == u'/' || c == u'\\' || c.isSpace();
}
bool isBoundaryAfter(QChar c) {
    return c == u'"' || c == u'\'' || c.isSpace();
}

// The name counts only where it stands whole, so "game.bin" is not found in "othergame.bin".
bool mentionsWhole(const QString& line, const QString& name) {
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        if ((at == 0 || isBoundaryBefore(line[at - 1])) && (end == line.size() || isBoundaryAfter(line[end])))
            return true;
    }
    return false;
}

// The same-named file with `extension` (any letter case) beside `path`.
std::optional<QString> sibling(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    const QString wanted = (info.completeBaseName() + extension).toLower();
    const QStringList names = QDir(info.path()).entryList(QDir::Files);
    for (const QString& name : names)
        if (name.toLower() == wanted)
            return withSeparator(info.path()) + name;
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
        if (auto sheet = InputCollector::findReferencingSheet(path))
            return sheet;
        return InputCollector::findReferencingSheet(path.chopped(4));
    }
    if (lower.endsWith(QLatin1String(".bin")) || lower.endsWith(QLatin1String(".img")))
        return InputCollector::findReferencingSheet(path);
    return std::nullopt;
}

} // namespace

QFuture<QStringList> InputCollector::collect(ChdOperation operation, const QStringList& droppedPaths) {
    FolderFilter take;
    if (operation != ChdOperation::compress)
        take = [](const QString& path) {
            return path.endsWith(QLatin1String(".chd"), Qt::CaseInsensitive) ||
                   path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ||
                   path.endsWith(QLatin1String(".7z"), Qt::CaseInsensitive);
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
    const auto isChd = [](const QString& path) {
        return path.endsWith(QLatin1String(".chd"), Qt::CaseInsensitive);
    };
    QSet<QString> discs;
    for (const QString& input : std::as_const(result))
        if (!isChd(input))
            discs.insert(discKey(input));
    result.removeIf([&](const QString& input) { return isChd(input) && discs.contains(discKey(input)); });
    return result;
}

std::optional<QString> InputCollector::findReferencingSheet(const QString& binPath) {
    const QStringList sheets = sheetsNaming(binPath, 1);
    return sheets.isEmpty() ? std::nullopt : std::optional<QString>(sheets.first());
}

QStringList InputCollector::sheetsNaming(const QString& binPath, qsizetype most) {
    QStringList found;
    const qsizetype slash = std::max(binPath.lastIndexOf(u'/'), binPath.lastIndexOf(QDir::separator()));
    const QString name = binPath.mid(slash + 1).toLower();
    const QString folder = QFileInfo(binPath).path();

    std::error_code error;
    fs::directory_iterator it(toFsPath(folder), error);
    for (; !error && it != fs::directory_iterator() && found.size() < most; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return found;
        const QString fileName = fromFsPath(it->path().filename());
        const QString lower = fileName.toLower();
        if (!fs::is_regular_file(status) ||
            !(lower.endsWith(QLatin1String(".cue")) || lower.endsWith(QLatin1String(".gdi")) ||
              lower.endsWith(QLatin1String(".toc"))))
            continue;
        const QString sheet = withSeparator(folder) + fileName;
        const std::optional<QString> text = readUtf8(sheet);
        if (!text)
            continue;
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QStringList lines = text->split(lineBreak);
        if (std::any_of(lines.cbegin(), lines.cend(),
                        [&name](const QString& line) { return mentionsWhole(line.toLower(), name); }))
            found << sheet;
    }
    return found;
}
