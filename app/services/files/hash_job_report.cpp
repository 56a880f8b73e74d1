/*
 * Collects the reports of several CHDs and renders them as one text or one JSON document, leaving
 * the form of each CHD to HashReport. The order of add() calls is the order of the output, and
 * both renderings show what has been added when they are called.
 */
#include "services/files/hash_job_report.h"

#include <QRandomGenerator>

#include <nlohmann/json.hpp>

HashJobReport::HashJobReport(ReportKinds kinds) : _kinds(kinds) {}

void HashJobReport::add(HashReport report) {
    _reports.append(std::move(report));
}

QByteArray HashJobReport::text() const {
    QByteArray out;
    for (const HashReport& report : _reports) {
        // The separator goes before each report but the first, so the text does not end in a blank
        // line.
        if (!out.isEmpty())
            out += '\n';
        out += report.text();
    }
    return out;
}

QByteArray HashJobReport::json(const QDateTime& writtenAt) const {
    using Json = nlohmann::ordered_json;
    Json chds = Json::array();
    for (const HashReport& report : _reports)
        chds.push_back(report.jsonObject());
    const Json out = {{"written_at", writtenAt.toString(Qt::ISODate).toStdString()}, {"chds", std::move(chds)}};
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw.
    return QByteArray::fromStdString(out.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

QList<HashReportWriter::Part> HashJobReport::parts(const QString& stem, const QDateTime& writtenAt) const {
    if (_reports.isEmpty())
        return {};
    return {{_kinds.text, stem, ".txt",
             [this] {
                 return text();
             }},
            {_kinds.json, stem, ".json", [this, writtenAt] {
                 return json(writtenAt);
             }}};
}

QString HashJobReport::timestamp(const QDateTime& writtenAt) {
    return writtenAt.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString HashJobReport::stem(const QString& kind, const QDateTime& startedAt, const QString& jobId) {
    return QStringLiteral("tessaly_") + kind + QLatin1Char('_') + timestamp(startedAt) + QLatin1Char('-') + jobId;
}

QString HashJobReport::newJobId() {
    // Padded with zeros to a fixed width: the number 42 gives "0000002a".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}
