/*
 * Renders a finished hash audit as a JSON document and as a CSV table, both from the same audit
 * and summary. Each lists the CHDs first and then the databases, and fills entry details only for
 * CHDs that identified() accepts. parts() wraps the two renderers as callbacks for the report
 * writer, so nothing is rendered until a callback runs.
 */
#include "services/files/dat_audit_report.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Verified, mismatch and no match take their keys from DatVerdict, so both enums share one
// spelling; the other two outcomes have none there and are named here. Failed leaves the switch
// for the return at the end, which also gives the compiler a value on every path.
const char* outcomeName(DatAudit::Outcome outcome) {
    switch (outcome) {
    case DatAudit::Outcome::Verified:
        return DatVerdict::outcomeKey(DatVerdict::Outcome::Verified);
    case DatAudit::Outcome::Mismatch:
        return DatVerdict::outcomeKey(DatVerdict::Outcome::Mismatch);
    case DatAudit::Outcome::NoMatch:
        return DatVerdict::outcomeKey(DatVerdict::Outcome::NoMatch);
    case DatAudit::Outcome::NotChecked:
        return "not_checked";
    case DatAudit::Outcome::Failed:
        break;
    }
    return "failed";
}

// Only a CHD an entry was identified for has an entry, a database and matched tracks to show.
bool identified(const DatAudit::Chd& chd) {
    const DatAudit::Outcome outcome = chd.outcome();
    return outcome == DatAudit::Outcome::Verified || outcome == DatAudit::Outcome::Mismatch;
}

Json text(const QString& value) {
    return value.toStdString();
}

// Takes nanoseconds since the epoch and gives local time in whole seconds: 1'999'999'999 ns
// becomes 1999 ms and is written as second 1. No time gives JSON null.
Json timeOf(std::optional<qint64> ns) {
    if (!ns)
        return Json();
    return QDateTime::fromMSecsSinceEpoch(*ns / 1'000'000).toString(Qt::ISODate).toStdString();
}

// Starts as an array, so that an empty list is written as [] and not as null.
Json names(const QStringList& list) {
    Json out = Json::array();
    for (const QString& name : list)
        out.push_back(text(name));
    return out;
}

} // namespace

QByteArray DatAuditReport::json(const DatAudit& audit, const DatAudit::Summary& summary, const QDateTime& writtenAt) {
    Json chds = Json::array();
    for (const DatAudit::Chd& chd : audit.chds()) {
        // When this is true the fields below read chd.verdict without checking it, so the verified
        // and mismatch outcomes must come only with a verdict. The track count needs just the
        // verdict and is also given for a CHD that matched no entry.
        const bool named = identified(chd);
        chds.push_back({
            {"file", text(chd.path)},
            {"outcome", outcomeName(chd.outcome())},
            {"entry", named ? text(chd.verdict->entry) : Json()},
            {"database", named ? text(chd.verdict->database) : Json()},
            {"dat_file", named ? text(chd.verdict->datFile) : Json()},
            {"tracks_matched", named ? Json(chd.verdict->matchedTracks) : Json()},
            {"tracks", chd.verdict ? Json(chd.verdict->tracks) : Json()},
            {"error", chd.error.isEmpty() ? Json() : text(chd.error)},
            {"digests_read_at", timeOf(chd.readNs)},
        });
    }
    Json databases = Json::array();
    for (const DatAudit::Database& database : summary.databases)
        databases.push_back({{"name", text(database.title)},
                             {"dat_file", text(database.file)},
                             {"have", database.found.size()},
                             {"total", database.games},
                             {"bad_dumps", names(database.bad)},
                             {"missing", names(database.missing)}});
    // ordered_json keeps the keys in the order written here. The oldest read time is null unless
    // at least one result was remembered, as it has no meaning otherwise.
    const Json out = {
        {"written_at", text(writtenAt.toString(Qt::ISODate))},
        {"verified", summary.verified},
        {"failed", summary.failed},
        {"unknown", summary.unknown},
        {"from_verified_files", summary.remembered},
        {"oldest_read_at", summary.remembered > 0 ? timeOf(summary.oldestReadNs) : Json()},
        {"chds", std::move(chds)},
        {"databases", std::move(databases)},
    };
    // Invalid UTF-8 in a text is replaced rather than making dump() throw, so one odd file name
    // cannot cost the whole report.
    return QByteArray::fromStdString(out.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

QByteArray DatAuditReport::csv(const DatAudit& audit, const DatAudit::Summary& summary) {
    QByteArray out;
    // Every field goes through csvField() before the commas are put in, so a comma within a path
    // cannot shift the columns.
    const auto row = [&out](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << csvField(field);
        out += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    };
    // Each row below must give ten fields in this order, with empty ones as placeholders; a field
    // left out would move the rest under the wrong heading.
    row({"kind", "path", "outcome", "entry", "database", "tracks_matched", "tracks", "error", "have", "total"});
    for (const DatAudit::Chd& chd : audit.chds()) {
        const bool named = identified(chd);
        row({"chd",
             chd.path,
             QString::fromLatin1(outcomeName(chd.outcome())),
             named ? chd.verdict->entry : QString(),
             named ? chd.verdict->database : QString(),
             named ? QString::number(chd.verdict->matchedTracks) : QString(),
             chd.verdict ? QString::number(chd.verdict->tracks) : QString(),
             chd.error,
             {},
             {}});
    }
    // The path column holds the DAT file in these rows, and the rows of an entry repeat the
    // database title so that each can be read or sorted on its own.
    for (const DatAudit::Database& database : summary.databases) {
        row({"database",
             database.file,
             {},
             {},
             database.title,
             {},
             {},
             {},
             QString::number(database.found.size()),
             QString::number(database.games)});
        for (const QString& name : database.bad)
            row({"bad_dump", database.file, "mismatch", name, database.title, {}, {}, {}, {}, {}});
        for (const QString& name : database.missing)
            row({"missing", database.file, "missing", name, database.title, {}, {}, {}, {}, {}});
    }
    return out;
}

QString DatAuditReport::csvField(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The apostrophe goes in before the quoting so that it ends up inside the quotes: =A,"b"
    // becomes '=A,"b" and then "'=A,""b""".
    QString field = !text.isEmpty() && formulaStarts.contains(text.front()) ? QLatin1Char('\'') + text : text;
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')) &&
        !field.contains(QLatin1Char('\r')))
        return field;
    // Inner quotes are doubled before the outer pair is added, which must itself stay single.
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

// The callbacks hold audit and summary by reference, so the caller must keep both alive and
// unchanged until the parts are written. The time is copied.
QList<HashReportWriter::Part> DatAuditReport::parts(const DatAudit& audit, const DatAudit::Summary& summary,
                                                    const QString& stem, const QDateTime& writtenAt) {
    return {{true, stem, ".json",
             [&audit, &summary, writtenAt] {
                 return json(audit, summary, writtenAt);
             }},
            {true, stem, ".csv", [&audit, &summary] {
                 return csv(audit, summary);
             }}};
}
