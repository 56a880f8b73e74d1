/*
 * Converts between what the cache holds in memory and the text its tables store, and runs
 * statements so that callers get either nothing or the error. Reading is strict: unknown text
 * gives no value instead of a default.
 */
#include "services/collection/verified_files_rows.h"

#include <QDir>
#include <QFileInfo>

#include "services/engine/engine_record_reader.h"

QString VerifiedFilesRows::keyOf(const QString& path) {
    // Links are not resolved, so a link and its target have separate keys; the file need not
    // exist.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<DatVerdict::Outcome> VerifiedFilesRows::outcomeOf(const QString& text) {
    // Compares with the same outcomeKey() texts for each outcome, so changing one of those texts
    // makes rows stored under the old one unreadable.
    for (DatVerdict::Outcome outcome :
         {DatVerdict::Outcome::Verified, DatVerdict::Outcome::Mismatch, DatVerdict::Outcome::NoMatch})
        if (text == QLatin1String(DatVerdict::outcomeKey(outcome)))
            return outcome;
    return std::nullopt;
}

QString VerifiedFilesRows::recordText(const HashRecord& record) {
    return EngineRecordReader::hashText(record);
}

std::optional<HashRecord> VerifiedFilesRows::recordOf(const QString& text) {
    HashResult result = EngineRecordReader::hash(text);
    return result.succeeded() ? std::move(result.record) : std::nullopt;
}

std::optional<QSqlError> VerifiedFilesRows::run(QSqlQuery& query) {
    if (query.exec())
        return std::nullopt;
    return query.lastError();
}

std::optional<QSqlError> VerifiedFilesRows::run(const QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return std::nullopt;
    return query.lastError();
}
