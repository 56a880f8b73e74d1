#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <optional>

#include "services/dat/dat_verdict.h"
#include "services/engine/engine_records.h"

// What the three parts of the verified-files database (schema, lookups, writes) share.
namespace VerifiedFilesRows {

// The key of a file: its absolute, clean path.
QString keyOf(const QString& path);
std::optional<DatVerdict::Outcome> outcomeOf(const QString& text);
// Records are kept in the engine's own form, so that a remembered one reads exactly as a fresh one.
QString recordText(const HashRecord& record);
// None when the text is not a successful hash record.
std::optional<HashRecord> recordOf(const QString& text);
// A statement that runs, or the error that stopped it.
std::optional<QSqlError> run(QSqlQuery& query);
std::optional<QSqlError> run(const QSqlDatabase& db, const QString& statement);

} // namespace VerifiedFilesRows
