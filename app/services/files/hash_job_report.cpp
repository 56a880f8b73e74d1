#include "services/files/hash_job_report.h"

#include <nlohmann/json.hpp>

HashJobReport::HashJobReport(ReportKinds kinds) : _kinds(kinds) {}

void HashJobReport::add(HashReport report) {
    _reports.append(std::move(report));
}

QByteArray HashJobReport::text() const {
    QByteArray out;
    for (const HashReport& report : _reports) {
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
    return QByteArray::fromStdString(out.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

HashReportWriter::Published HashJobReport::write(const QString& folder, const QDateTime& writtenAt) const {
    if (_reports.isEmpty())
        return {};
    return HashReportWriter::publish(folder, QStringLiteral("tessaly_hash_") + timestamp(writtenAt),
                                     {{_kinds.text, ".txt",
                                       [&] {
                                           return text();
                                       }},
                                      {_kinds.json, ".json", [&] {
                                           return json(writtenAt);
                                       }}});
}

QString HashJobReport::timestamp(const QDateTime& writtenAt) {
    return writtenAt.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}
