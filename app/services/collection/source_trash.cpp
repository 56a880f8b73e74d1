#include "services/collection/source_trash.h"

#include <QDir>
#include <QFileInfo>

#include "services/inputs/sheet_references.h"

namespace {

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// Every folder whose sheets may name one of `files`: the inputs' own folders, and each file's folder and the one
// above it, under its name as given and as resolved.
QStringList foldersToRead(const QStringList& inputs, const QStringList& files) {
    QStringList folders;
    for (const QString& input : inputs)
        folders << folderOf(input);
    for (const QString& file : files)
        for (const QString& name : {file, QFileInfo(file).canonicalFilePath()})
            if (!name.isEmpty())
                folders << folderOf(name) << QDir::cleanPath(folderOf(name) + QStringLiteral("/.."));
    folders.removeDuplicates();
    return folders;
}

} // namespace

SourceTrash::SourceTrash(MoveToTrash move)
    : _move(move ? std::move(move) : MoveToTrash([](const QString& path) { return DesktopTrash().move(path); })) {}

// Two names of one file (a link, "./") are one file.
QString SourceTrash::identity(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? absoluteClean(path) : canonical;
}

QString SourceTrash::stemKey(const QString& path) {
    const QFileInfo info(path);
    return (info.absolutePath() + u'/' + info.completeBaseName()).toLower();
}

void SourceTrash::verified(const QString& input, const QStringList& sources) {
    QStringList files;
    for (const QString& source : sources)
        if (const QString file = absoluteClean(source); !files.contains(file))
            files << file;
    _discs.append({input, files});
}

void SourceTrash::kept(const QString& input, const QStringList& sources) {
    _keptInputs << input;
    _needed.insert(identity(input));
    _keptStems.insert(stemKey(input));
    for (const QString& source : sources)
        _needed.insert(identity(source));
}

QList<LogLine> SourceTrash::run(const std::function<bool()>& stopped) {
    QList<LogLine> lines;
    _discsGiven = _discs.size();
    _discsDone = 0;
    QStringList inputs = _keptInputs;
    QStringList files;
    for (const Disc& disc : std::as_const(_discs)) {
        inputs << disc.input;
        files << disc.sources;
    }
    SheetReferences sheets;
    if (!_discs.isEmpty())
        for (const QString& folder : foldersToRead(inputs, files))
            sheets.addFolder(folder);
    for (const ListingProblem& problem : sheets.unreadable())
        lines << LogLine::jobWithPath(
            QStringLiteral("Warning: "), problem.path,
            QStringLiteral(" %1; no source goes to the trash while it may name one").arg(problem.reason));
    QSet<QString> verifiedInputs;
    for (const Disc& disc : std::as_const(_discs))
        verifiedInputs.insert(identity(disc.input));
    const auto need = [&](const QString& file) {
        if (!sheets.unreadable().isEmpty())
            return Need::unknown;
        if (_needed.contains(identity(file)) || _keptStems.contains(stemKey(file)))
            return Need::byDisc;
        for (const QString& name : {file, QFileInfo(file).canonicalFilePath()})
            if (!name.isEmpty())
                for (const QString& sheet : sheets.sheetsNaming(name))
                    if (!verifiedInputs.contains(identity(sheet)))
                        return Need::byDisc;
        return Need::none;
    };

    QSet<QString> moved;
    QStringList noTrash;
    for (const Disc& disc : std::as_const(_discs)) {
        if (stopped && stopped())
            break;
        ++_discsDone;
        int count = 0;
        QStringList stayed;
        for (const QString& file : disc.sources) {
            if (moved.contains(identity(file)))
                continue;
            if (const Need needed = need(file); needed != Need::none) {
                if (needed == Need::byDisc)
                    stayed << QFileInfo(file).fileName();
                continue;
            }
            const QString id = identity(file);
            const DesktopTrash::Outcome outcome = _move(file);
            if (outcome.status == DesktopTrash::Outcome::Status::moved) {
                moved.insert(id);
                ++count;
            } else if (outcome.status == DesktopTrash::Outcome::Status::noTrash) {
                if (!noTrash.contains(outcome.reason))
                    noTrash << outcome.reason;
            } else {
                lines << LogLine::jobWithPath(QStringLiteral("Warning: "), file,
                                              QStringLiteral(" was not moved to the trash: ") + outcome.reason);
            }
        }
        const QString why = QStringLiteral(" (another disc that was not converted reads them)");
        if (count > 0)
            lines << LogLine::jobWithPath(
                QStringLiteral("Moved to the trash: "), disc.input,
                QStringLiteral(", %1 %2").arg(count).arg(count == 1 ? "file" : "files") +
                    (stayed.isEmpty() ? QString()
                                      : QStringLiteral("; kept: ") + stayed.join(QStringLiteral(", ")) + why));
        else if (!stayed.isEmpty())
            lines << LogLine::jobWithPath(QStringLiteral("Sources kept: "), disc.input, why);
    }
    for (const QString& reason : std::as_const(noTrash))
        lines << LogLine::job(QStringLiteral("Warning: sources stay where they are: ") + reason);
    _discs.clear();
    return lines;
}
