/*
 * Turns a path into one sealed index plus warning lines. The files found are read one after
 * another into the same index, each as a database of its own, and a file that is refused has its
 * database taken out again, so the others remain usable. Older versions are dropped once all files
 * are read, because only then can the headers be compared. Cancelling adds no warning, and the
 * index returned may then be incomplete, so a caller that cancels must not rely on it.
 */
#include "services/dat/dat_loader.h"

#include "services/dat/clrmamepro_dat_reader.h"
#include "services/dat/dat_field_text.h"
#include "services/dat/dat_index.h"
#include "services/dat/dat_versions.h"
#include "services/dat/logiqx_file_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString warning(const QString& text) {
    return QStringLiteral("Warning: disc database ") + text;
}

// XML when the first thing after a byte-order mark and white space is "<".
bool looksLikeXml(QFile& file) {
    // Peeking leaves the read position at the start, so readAll in readFile still gets the whole
    // text. For a byte-order mark, a newline and "<", `at` goes from 3 to 4 and the answer is
    // true; an empty file gives false.
    const QByteArray head = file.peek(4096);
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && QByteArrayView(" \t\r\n").contains(head[at]))
        ++at;
    return at < head.size() && head[at] == '<';
}

// Reads one file into a new database of the index; returns its warning line, or an empty text.
QString readFile(const QString& path, DatIndex& index, const DatCancelCheck& cancelled) {
    // Added before the file is opened, so each refusal below has to remove it again.
    index.addDatabase(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        index.removeDatabase();
        return warning(path + QStringLiteral(" could not be read: ") + file.errorString());
    }
    if (file.size() > DatLoader::maxFileBytes) {
        index.removeDatabase();
        return warning(path + QStringLiteral(" is larger than 1 GiB and was not read"));
    }
    index.reserveFor(file.size());
    std::optional<DatProblem> problem;
    if (looksLikeXml(file)) {
        problem = LogiqxFileReader::read(path, index, cancelled);
    } else {
        const QByteArray text = file.readAll();
        // readAll returns whatever it got before a failure, so only the error state tells a short
        // read from a complete one.
        if (file.error() != QFileDevice::NoError) {
            index.removeDatabase();
            return warning(path + QStringLiteral(" could not be read: ") + file.errorString());
        }
        problem = ClrMameProDatReader::read(text, index, cancelled);
    }
    if (!problem)
        return {};
    const QString where = problem->line > 0 ? QStringLiteral(", line %1: ").arg(problem->line) : QStringLiteral(": ");
    // The reader got to the end despite the problem: the database stays and the warning only names
    // the bad value.
    if (!problem->stopped)
        return warning(path + where + problem->reason);
    // After a cancel, stopping early says nothing about the file, so it is not reported as
    // damaged.
    if (cancelled && cancelled())
        return {};
    index.removeDatabase();
    QString reason = problem->reason;
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return warning(path + where + reason +
                   QStringLiteral("; it does not read to its end (cut short or damaged), so none of it is used"));
}

QString titleOf(const DatIndex::Database& database) {
    QString title = database.name;
    if (!database.version.isEmpty())
        title += QStringLiteral(" version ") + database.version;
    else if (!database.date.isEmpty())
        title += QStringLiteral(" of ") + database.date;
    return DatFieldText::printable(title);
}

// Keeps only the newest version of each database; a line naming each one left out.
QStringList dropSuperseded(std::shared_ptr<DatIndex>& index) {
    std::vector<DatIndex::Database> databases;
    for (quint32 n = 0; n < index->databaseCount(); ++n)
        databases.push_back(index->database(n));
    // Holds, per database, the position of the one that replaces it, or its own position when it
    // is kept: {1, 1} drops the first in favour of the second.
    const std::vector<size_t> newest = DatVersions::supersededBy(databases);
    QStringList lines;
    std::vector<bool> keep(databases.size(), true);
    for (size_t n = 0; n < databases.size(); ++n) {
        if (newest[n] == n)
            continue;
        keep[n] = false;
        lines << warning(databases[n].file + QStringLiteral(" (") + titleOf(databases[n]) +
                         QStringLiteral(") is superseded by ") + databases[newest[n]].file + QStringLiteral(" (") +
                         titleOf(databases[newest[n]]) + QStringLiteral("); only the newest version is used"));
    }
    if (!lines.isEmpty())
        index = std::make_shared<DatIndex>(index->keeping(keep));
    return lines;
}

} // namespace

std::optional<QString> DatLoader::pathProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return path + QStringLiteral(" does not exist");
    // Only a folder is searched for matching names; a single file is accepted whatever its
    // extension.
    if (info.isDir() && files(path).isEmpty())
        return path + QStringLiteral(" holds no .dat or .xml file");
    return std::nullopt;
}

QStringList DatLoader::files(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir())
        return info.exists() ? QStringList{path} : QStringList{};
    QStringList found;
    const QDir folder(path);
    for (const QFileInfo& entry :
         folder.entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        found << entry.filePath();
    return found;
}

DatSet DatLoader::load(const QString& path, const DatCancelCheck& cancelled) {
    auto index = std::make_shared<DatIndex>();
    DatSet set;
    if (const std::optional<QString> problem = pathProblem(path))
        set.warnings << warning(*problem);
    for (const QString& name : files(path)) {
        if (cancelled && cancelled())
            break;
        const QString line = readFile(name, *index, cancelled);
        if (!line.isEmpty())
            set.warnings << line;
    }
    // Must come before finish(), since the copy that replaces the index is unsealed.
    set.warnings << dropSuperseded(index);
    index->finish();
    set.index = std::move(index);
    return set;
}
