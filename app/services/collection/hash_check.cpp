/*
 * Compares hashed CHDs with the disc databases and writes their reports. The algorithm list is
 * needed before hashing, because matching may take more digests than the user selected; the check
 * then matches and cuts the record back; reports come last, from the trimmed record and the
 * verdict.
 */
#include "services/collection/hash_check.h"

#include <QDateTime>

#include "services/collection/verification_digests.h"
#include "services/files/hash_report.h"
#include "services/files/hash_report_writer.h"
#include "services/model/job_choices.h"

namespace {

HashReport::Track reportTrack(const HashTrack& track) {
    HashReport::Track out{track.number, track.type, track.size, {}};
    for (auto digest = track.digests.cbegin(); digest != track.digests.cend(); ++digest)
        out.digests.append({JobChoices::keyOf(digest.key()), digest.value()});
    return out;
}

} // namespace

// The options are held by reference and must outlive this object.
HashCheck::HashCheck(const JobOptions& options, std::shared_ptr<const DatIndex> index)
    : _options(options), _index(std::move(index)) {}

QList<HashAlgorithm> HashCheck::algorithms() const {
    return VerificationDigests::algorithmsToCompute(_options.algorithms, _index != nullptr);
}

std::optional<DatVerdict> HashCheck::check(const QString& chdPath, HashResult& result) const {
    // A failed result may hold no record, so this test comes before `record` is dereferenced.
    if (!result.succeeded() || !_index)
        return std::nullopt;
    // Matching goes first: trimming may remove the CRC32 and SHA-1 that discOf reads.
    DatVerdict verdict = DatMatcher::match(*_index, discOf(*result.record), chdPath);
    VerificationDigests::keepSelected(*result.record, _options.algorithms);
    return verdict;
}

HashReportWriter::Published HashCheck::saveReports(const QString& chdPath, const HashRecord& record,
                                                   const std::optional<DatVerdict>& verdict,
                                                   const QStringList& lines) const {
    const ReportKinds kinds = _options.reports;
    // With no kind wanted, no report is built and an empty result is returned.
    if (!kinds.text && !kinds.json && !kinds.svg)
        return {};
    return HashReportWriter::write(report(chdPath, record, verdict, lines), kinds, _options.reportsTo.resolve(chdPath));
}

HashReport HashCheck::report(const QString& chdPath, const HashRecord& record, const std::optional<DatVerdict>& verdict,
                             const QStringList& lines) {
    HashReport out{chdPath, record.detectedType, {}, lines, verdict, QDateTime::currentDateTime()};
    for (const HashTrack& track : record.tracks)
        out.tracks.append(reportTrack(track));
    return out;
}

// Tracks keep the record's order. A digest the record lacks becomes a default value and a missing
// cue an empty string, so neither stops the match.
DatMatcher::Disc HashCheck::discOf(const HashRecord& record) {
    DatMatcher::Disc disc;
    for (const HashTrack& track : record.tracks)
        disc.tracks.push_back(
            {track.size, track.digests.value(HashAlgorithm::crc32), track.digests.value(HashAlgorithm::sha1)});
    disc.redumpCue = record.redumpCue.value_or(QString()).toStdString();
    return disc;
}
