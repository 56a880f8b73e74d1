/*
 * Finds the sheets in a track file's folder whose text names that file. sheetsNaming goes through
 * the folder, reads each sheet whole and tests it line by line; firstNaming is the same scan
 * stopped at one hit. A folder or sheet that cannot be read only shortens the result, so an empty
 * list does not prove that no sheet names the file.
 */
#include "services/inputs/sheet_references.h"

#include "services/model/file_kind.h"
#include "services/util/local_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Strict UTF-8: a sheet in a single-byte code page is not read at all.
std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the data an error instead of keeping it for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.readAll());
    // The decoder does its work when its result becomes a QString, so hasError() has a meaning
    // only after the line above. file.error() catches a read that broke off, which readAll()
    // itself does not report.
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
    // Moves on by one character after a rejected hit: in "othergame.bin game.bin" the hit at 5
    // follows an "r" and fails, the one at 14 follows a blank and counts.
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        if ((at == 0 || isBoundaryBefore(line[at - 1])) && (end == line.size() || isBoundaryAfter(line[end])))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> SheetReferences::firstNaming(const QString& binPath) {
    const QStringList sheets = sheetsNaming(binPath, 1);
    return sheets.isEmpty() ? std::nullopt : std::optional<QString>(sheets.first());
}

QStringList SheetReferences::sheetsNaming(const QString& binPath, qsizetype most) {
    QStringList found;
    const qsizetype slash = std::max(binPath.lastIndexOf(u'/'), binPath.lastIndexOf(QDir::separator()));
    const QString name = binPath.mid(slash + 1).toLower();
    const QString folder = QFileInfo(binPath).path();

    std::error_code error;
    fs::directory_iterator it(LocalPath::toFs(folder), error);
    for (; !error && it != fs::directory_iterator() && found.size() < most; it.increment(error)) {
        // symlink_status does not follow links, so a sheet that is itself a link is passed over.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return found;
        const QString fileName = LocalPath::fromFs(it->path().filename());
        if (!fs::is_regular_file(status) || !FileKind::isSheet(fileName))
            continue;
        const QString sheet = LocalPath::withSeparator(folder) + fileName;
        const std::optional<QString> text = readUtf8(sheet);
        if (!text)
            continue;
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QStringList lines = text->split(lineBreak);
        // Both sides are lower-cased, so a sheet that writes "GAME.BIN" still names "game.bin".
        if (std::any_of(lines.cbegin(), lines.cend(),
                        [&name](const QString& line) { return mentionsWhole(line.toLower(), name); }))
            found << sheet;
    }
    return found;
}
