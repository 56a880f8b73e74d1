/*
 * Decides by operation whether a finished job's output is kept as a log, builds the file name from
 * the end time, and hands the joined lines to FilePublisher.
 */
#include "services/files/job_log.h"

bool JobLog::wanted(const QString& operation, Wanted settings) {
    if (operation == u"read")
        return settings.read;
    if (operation == u"hash")
        return settings.hash;
    if (operation == u"compress" || operation == u"extract")
        return settings.compress;
    return false;
}

QString JobLog::fileStem(const QString& operation, const QDateTime& endedAt) {
    // Only compress is renamed: ended at 14:07:09, it gives a stem that starts with
    // "tessaly_create_" and ends in "-140709". The extension is added by save().
    const QString shown = operation == u"compress" ? QStringLiteral("create") : operation;
    return QStringLiteral("tessaly_") + shown + QLatin1Char('_') + endedAt.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

FilePublisher::Result JobLog::save(const QString& folder, const QString& operation, const QDateTime& endedAt,
                                   const QStringList& lines) {
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    return FilePublisher().publishNew(folder, fileStem(operation, endedAt), QStringLiteral(".log"), text);
}
