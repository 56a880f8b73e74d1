#include "services/dat/dat_loader.h"

#include "services/dat/clrmamepro_dat_reader.h"
#include "services/dat/dat_index.h"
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
    const QByteArray head = file.peek(4096);
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && QByteArrayView(" \t\r\n").contains(head[at]))
        ++at;
    return at < head.size() && head[at] == '<';
}

// Reads one file into a new database of the index; returns its warning line, or an empty text.
QString readFile(const QString& path, DatIndex& index, const DatCancelCheck& cancelled) {
    index.addDatabase(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return warning(path + QStringLiteral(" could not be read: ") + file.errorString());
    if (file.size() > DatLoader::maxFileBytes)
        return warning(path + QStringLiteral(" is larger than 1 GiB and was not read"));
    index.reserveFor(file.size());
    std::optional<DatProblem> problem;
    if (looksLikeXml(file)) {
        problem = LogiqxFileReader::read(path, index, cancelled);
    } else {
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return warning(path + QStringLiteral(" could not be read: ") + file.errorString());
        problem = ClrMameProDatReader::read(text, index, cancelled);
    }
    if (!problem)
        return {};
    return warning(path +
                   (problem->line > 0 ? QStringLiteral(", line %1: ").arg(problem->line) : QStringLiteral(": ")) +
                   problem->reason);
}

} // namespace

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
    const QStringList names = files(path);
    if (names.isEmpty())
        set.warnings << warning(QFileInfo(path).isDir() ? path + QStringLiteral(" holds no .dat or .xml file")
                                                        : path + QStringLiteral(" does not exist"));
    for (const QString& name : names) {
        if (cancelled && cancelled())
            break;
        const QString line = readFile(name, *index, cancelled);
        if (!line.isEmpty())
            set.warnings << line;
    }
    index->finish();
    set.index = std::move(index);
    return set;
}
