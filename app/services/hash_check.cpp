/*
 * Wraps the hashing of one CHD: it names the digests to compute, compares the engine's JSON record
 * with the databases, and hands the shown result to the report writer. With an index, extra
 * digests are computed for matching and removed again before display, so algorithms() and check()
 * must work from the same options and index.
 */
#include "services/hash_check.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include "services/dat/dat_matcher.h"
#include "services/files/hash_report.h"
#include "services/files/hash_report_writer.h"
#include "services/verification_digests.h"

// The options are held by reference, so the caller's object must outlive this one; the index is
// shared.
HashCheck::HashCheck(const JobOptions& options, std::shared_ptr<const DatIndex> index)
    : _options(options), _index(std::move(index)) {}

QStringList HashCheck::algorithms() const {
    return VerificationDigests::algorithmsToCompute(_options.algorithms, _index != nullptr);
}

HashCheck::Checked HashCheck::check(const QString& chdPath, const std::optional<QString>& result) const {
    if (!_index || !result)
        return {result, std::nullopt};
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so falls through to the unchanged result.
    nlohmann::json record = nlohmann::json::parse(result->toStdString(), nullptr, false);
    const auto success = record.is_object() ? record.find("success") : record.end();
    // Anything but a successful record is shown as the engine gave it.
    if (success == record.end() || !success->is_boolean() || !success->get<bool>())
        return {result, std::nullopt};
    // Matching comes before keepSelected(), which removes digests the user did not select but the
    // match may need.
    DatVerdict verdict = DatMatcher::match(*_index, record, chdPath);
    VerificationDigests::keepSelected(record, _options.algorithms);
    // The replace handler keeps dump() from throwing on invalid UTF-8.
    return {QString::fromStdString(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)),
            std::move(verdict)};
}

QStringList HashCheck::saveReports(const QString& chdPath, const nlohmann::json& shownRecord,
                                   const std::optional<DatVerdict>& verdict, const QStringList& lines) const {
    const HashReportWriter::Kinds kinds = _options.reports;
    if (!kinds.text && !kinds.json && !kinds.svg)
        return {};
    const HashReport report{chdPath, shownRecord, lines, verdict, QDateTime::currentDateTime()};
    return HashReportWriter::write(report, kinds,
                                   ReportFolder::resolve(_options.reportFolder, chdPath, _options.places));
}
