/*
 * Carries a hash job from its first CHD to its closing report, joining remembered digests,
 * verdicts, renames, the audit and the report files. Call open once, then hash and add for each
 * CHD in turn, then finish. The read time of a remembered digest passes from hash to add in a
 * member, so each add has to follow the hash of the same file. Without a database path there is no
 * store, and each CHD is read by the engine.
 */
#include "services/collection/hash_collection.h"

#include <QDir>
#include <QFileInfo>

#include "services/collection/verification_digests.h"
#include "services/collection/verified_files.h"
#include "services/dat/dat_loader.h"
#include "services/engine/engine_binding.h"
#include "services/engine/engine_record_reader.h"
#include "services/files/dat_audit_report.h"
#include "services/files/dat_rename.h"
#include "services/files/rename_journal.h"
#include "services/util/number_text.h"

#include <QFileInfo>

namespace {

VerifiedFiles::Verdict storedVerdict(const DatVerdict& verdict) {
    return {verdict.outcome, verdict.entry, verdict.database};
}

// The cast comes first so that the product, 86,400 times 1,000,000,000, is worked out in 64 bits;
// it would overflow a 32-bit int.
constexpr qint64 kDayNs = qint64(24) * 3600 * 1'000'000'000;

// A result of only these digests, with its record's text to match.
HashResult narrowed(HashRecord record, const QList<HashAlgorithm>& algorithms) {
    // The record is a copy, so the caller's keeps its digests. Rebuilding the result from fresh
    // text keeps text and record in step.
    VerificationDigests::keepSelected(record, algorithms);
    return EngineRecordReader::hash(EngineRecordReader::hashText(record));
}

// Where renames are journaled: beside the database, where any later job looks.
QString journalFolder(const JobOptions& options) {
    // "/data/verified.db" gives "/data/pending-renames". Callers check first that the database
    // path is set.
    return QFileInfo(options.verifiedFilesPath).absoluteDir().filePath(QStringLiteral("pending-renames"));
}

// "Report: <file>" per report file written and "Audit: <file>" per audit file (named from `auditStem` on), then a
// warning per file that could not be.
QList<LogLine> publishedLines(const HashReportWriter::Published& published, const QString& auditStem = {}) {
    QList<LogLine> lines;
    // Every name starts with an empty string, so the stem is tested for emptiness first; otherwise
    // all files would be called audits.
    for (const QString& file : published.files)
        lines << LogLine::jobWithPath(!auditStem.isEmpty() && QFileInfo(file).fileName().startsWith(auditStem)
                                          ? QStringLiteral("Audit: ")
                                          : QStringLiteral("Report: "),
                                      file);
    for (const QString& warning : published.warnings)
        lines << LogLine::job(warning);
    return lines;
}

// What renaming would do, for a dry run.
QList<LogLine> plannedRename(const QString& path, const DatVerdict& verdict) {
    const QString suffix = DatRename::kindSuffix(path);
    const QString name = suffix.isEmpty() ? QString() : DatRename::fileName(verdict.entry, suffix);
    // Nothing is planned without a Verified outcome, for a file kind with no suffix, or when the
    // name is already right.
    if (verdict.outcome != DatVerdict::Outcome::Verified || name.isEmpty() || name == QFileInfo(path).fileName())
        return {};
    return {LogLine::resultWithPath(QStringLiteral("Would rename: "), path, QStringLiteral(" \u2192 ") + name)};
}

} // namespace

// `_check` copies the index and `_index` then takes it by move. Members are initialised in the
// order the class declares them, so `_check` has to stay declared before `_index`.
HashCollection::HashCollection(const JobOptions& options, std::shared_ptr<const DatIndex> index,
                               const QStringList& inputs)
    : _options(options), _check(options, index), _index(std::move(index)), _oneChd(inputs.size() <= 1),
      _report(options.reports), _startedAt(QDateTime::currentDateTime()), _jobId(HashJobReport::newJobId()) {
    if (_index)
        _datKey = VerifiedFiles::datKey(DatLoader::files(options.datPath.trimmed()));
    // In a dry run `_rename` stays null, so add can only describe a rename. Without a database
    // path renames still happen, but with a null journal.
    if (_options.renameToDat && !_options.dryRun) {
        if (!_options.verifiedFilesPath.isEmpty())
            _journal = std::make_unique<RenameJournal>(journalFolder(_options));
        _rename = std::make_unique<DatRename>(DatRename::commonFolder(inputs), _journal.get());
    }
}

// Deleting what a unique_ptr holds needs the complete type, which the includes above provide.
HashCollection::~HashCollection() = default;

QList<LogLine> HashCollection::open() {
    if (_options.verifiedFilesPath.isEmpty())
        return {};
    QList<LogLine> lines;
    _verified = std::make_unique<VerifiedFiles>(_options.verifiedFilesPath);
    if (const QString warning = _verified->open(); !warning.isEmpty())
        lines << LogLine::job(warning);
    // The cutoff is now minus the days: 30 days puts it 2,592,000 seconds back. With 0 no cutoff
    // is set.
    if (_options.rereadDays > 0)
        _verified->setReadAfter(VerifiedFiles::nowNs() - _options.rereadDays * kDayNs);
    if (_index)
        _verified->useDats(_datKey, DatLoader::files(_options.datPath.trimmed()));
    // Any hash job finishes the renames a stopped one left, with renaming on or not.
    const QString journals = journalFolder(_options);
    // The job's own journal does the mending when there is one; otherwise a temporary one on the
    // same folder does.
    if (QFileInfo(journals).isDir())
        for (const QString& line : (_journal ? _journal->mend() : RenameJournal(journals).mend()))
            lines << LogLine::job(line);
    return lines;
}

HashResult HashCollection::hash(EngineBinding& engine, const QString& path, const ParentSearch& parents) {
    // Otherwise a CHD read now would reach the audit with the read time of an earlier remembered
    // one.
    _currentReadNs.reset();
    QList<HashAlgorithm> algorithms = _check.algorithms();
    if (!_verified)
        return engine.hash(path, algorithms, parents);
    if (algorithms.isEmpty())
        algorithms = {HashAlgorithm::sha1}; // what the engine computes when asked for none
    // The time, then the stamp, then the read: a change after the stamp is later than the time.
    const qint64 readNs = VerifiedFiles::nowNs();
    const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
    // A file that could not be stamped is neither looked up nor remembered below, as nothing could
    // later show it unchanged. `rehash` skips the lookup only; the new digests are still stored.
    if (before && !_options.rehash)
        if (std::optional<VerifiedFiles::Remembered> remembered = _verified->lookup(path, algorithms)) {
            ++_remembered;
            _currentReadNs = remembered->readNs;
            return narrowed(std::move(remembered->record), algorithms);
        }
    // Algorithms already stored for this file are computed as well, so the record handed to the
    // store covers them too. Asked for SHA-1 with CRC32 stored, the engine computes both, both are
    // remembered, and the caller gets SHA-1 alone.
    QList<HashAlgorithm> reading = algorithms;
    for (HashAlgorithm stored : _verified->storedAlgorithms(path))
        if (!reading.contains(stored))
            reading << stored;
    HashResult result = engine.hash(path, reading, parents);
    if (!result.succeeded())
        return result;
    // Remembered before narrowing, with the stamp taken before the read.
    if (before)
        _verified->remember(path, *before, readNs, *result.record);
    return reading == algorithms ? result : narrowed(*result.record, algorithms);
}

QList<LogLine> HashCollection::add(const QString& path, const HashResult& result,
                                   const std::optional<DatVerdict>& verdict, const QStringList& reportLines) {
    QList<LogLine> lines;
    _lastPath = path;
    // A failed CHD goes to the audit alone: no verdict, rename or report.
    if (!result.succeeded()) {
        _audit.addFailure(path, result.error);
        return lines;
    }
    QString chd = path;
    if (verdict) {
        // Stored under the old path, before a rename can change it; moved then tells the store the
        // new one.
        if (_verified)
            _verified->rememberVerdict(path, _datKey, storedVerdict(*verdict));
        if (_options.renameToDat && _options.dryRun) {
            lines << plannedRename(path, *verdict);
        } else if (_rename) {
            // Taken before the rename, since afterwards nothing is left at the old path to stamp.
            const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
            const DatRename::Result renamed = _rename->rename(path, *verdict);
            for (const QString& line : renamed.lines)
                lines << LogLine::resultNaming(line, {path, renamed.path});
            if (renamed.renamed) {
                ++_renamed;
                chd = renamed.path;
                if (_verified)
                    _verified->moved(path, chd, before);
            }
        }
    }
    // From here on the new name counts, so audit and reports show the file where it now is.
    if (_index)
        _audit.add(chd, verdict, _currentReadNs);
    _lastPath = chd;
    // A single CHD gets its reports at once; those of several are gathered and published together
    // by finish.
    if (_oneChd) {
        lines << publishedLines(_check.saveReports(chd, *result.record, verdict, reportLines));
    } else {
        _report.add(HashCheck::report(chd, *result.record, verdict, reportLines));
    }
    return lines;
}

QList<LogLine> HashCollection::finish(const QString& firstInput) {
    QList<LogLine> lines;
    if (_verified) {
        _verified->flush();
        if (_remembered > 0)
            lines << LogLine::jobWithPath(QStringLiteral("Digests of %1 unchanged %2 taken from ")
                                              .arg(NumberText::grouped(_remembered), _remembered == 1 ? "CHD" : "CHDs"),
                                          _verified->path());
    }
    // The same stem names the audit files and lets publishedLines pick them out of the published
    // ones.
    const QString auditStem = HashJobReport::stem(QStringLiteral("audit"), _startedAt, _jobId);
    QList<HashReportWriter::Part> parts;
    if (!_oneChd)
        parts << _report.parts(HashJobReport::stem(QStringLiteral("hash"), _startedAt, _jobId), _startedAt);
    std::optional<DatAudit::Summary> summary;
    // A dry run still logs the audit's summary but adds no audit files.
    if (_index) {
        summary = _audit.summary(*_index, VerifiedFiles::nowNs());
        for (const QString& line : summary->lines())
            lines << LogLine::job(line);
        if (!_options.dryRun)
            parts << DatAuditReport::parts(_audit, *summary, auditStem, _startedAt);
    }
    // The audit's counts first, then where the job's files went.
    return lines << publishedLines(HashReportWriter::publish(_options.reportsTo.resolve(firstInput), parts), auditStem);
}
