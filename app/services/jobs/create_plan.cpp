/*
 * Tells, for a dry run, what a create job would do with one input, without making anything. The
 * output folder is resolved from the input's own path, and the line then depends on whether the
 * input is an archive and whether the CHD's name is already taken.
 */
#include "services/jobs/create_plan.h"

#include <QDir>
#include <QFileInfo>

#include "services/model/file_kind.h"

namespace {

// The sheet-like inputs whose CHD replaces the track files they name as well as themselves.
bool namesOtherFiles(const QString& input) {
    const QString lower = input.toLower();
    return FileKind::isSheet(input) || lower.endsWith(QLatin1String(".ccd")) || lower.endsWith(QLatin1String(".mds"));
}

} // namespace

QList<LogLine> CreatePlan::lines(const QString& input, const JobOptions& options) {
    QList<LogLine> out;
    const QString folder = options.createTo.resolve(input);
    if (FileKind::isArchive(input)) {
        out << LogLine::resultWithPath(QStringLiteral("Would create: a CHD of each disc in "), input,
                                       QStringLiteral(", in ") + folder);
    } else {
        // Drops the last suffix alone: "Game.v1.cue" becomes "Game.v1.chd".
        const QString chd = QDir(folder).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".chd"));
        // exists() follows links and is false for a broken one, so isSymLink() is needed to see
        // that the name is taken.
        if (QFileInfo(chd).exists() || QFileInfo(chd).isSymLink())
            out << LogLine::resultWithPath(QStringLiteral("Would skip: "), chd,
                                           QStringLiteral(" if it holds this disc (a file of that name exists)"));
        else
            out << LogLine::resultWithPath(QStringLiteral("Would create: "), chd);
    }
    if (options.trashSources)
        out << LogLine::resultWithPath(QStringLiteral("Would move to the trash once its CHD is verified: "), input,
                                       namesOtherFiles(input) ? QStringLiteral(" and the files it names") : QString());
    return out;
}
