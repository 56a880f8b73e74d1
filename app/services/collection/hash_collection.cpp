#include "services/collection/hash_collection.h"

#include "services/util/number_text.h"

#include "services/collection/verified_files.h"
#include "services/dat/dat_loader.h"
#include "services/engine/engine_binding.h"
#include "services/engine/engine_record_reader.h"
#include "services/files/dat_audit_report.h"
#include "services/files/dat_rename.h"

namespace {

VerifiedFiles::Verdict storedVerdict(const DatVerdict& verdict) {
    return {verdict.outcome, verdict.entry, verdict.database};
}

// "Report: <file>" per file written, then a warning per file that could not be.
QList<LogLine> publishedLines(const QString& label, const HashReportWriter::Published& published) {
    QList<LogLine> lines;
    for (const QString& file : published.files)
        lines << LogLine::jobWithPath(label, file);
    for (const QString& warning : published.warnings)
        lines << LogLine::job(warning);
    return lines;
}

} // namespace

HashCollection::HashCollection(const JobOptions& options, std::shared_ptr<const DatIndex> index, qsizetype chds)
    : _options(options), _check(options, index), _index(std::move(index)), _oneChd(chds <= 1), _report(options.reports),
      _startedAt(QDateTime::currentDateTime()) {
    if (_index)
        _datKey = VerifiedFiles::datKey(DatLoader::files(options.datPath.trimmed()));
}

HashCollection::~HashCollection() = default;

QList<LogLine> HashCollection::open() {
    if (_options.verifiedFilesPath.isEmpty())
        return {};
    _verified = std::make_unique<VerifiedFiles>(_options.verifiedFilesPath);
    const QString warning = _verified->open();
    return warning.isEmpty() ? QList<LogLine>{} : QList<LogLine>{LogLine::job(warning)};
}

HashResult HashCollection::hash(EngineBinding& engine, const QString& path, const ParentSearch& parents) {
    const QList<HashAlgorithm> algorithms = _check.algorithms();
    if (!_verified)
        return engine.hash(path, algorithms, parents);
    // Stamped before hashing: a file that changes meanwhile is not remembered as hashed.
    const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
    if (before)
        if (std::optional<HashRecord> record = _verified->lookup(path, algorithms)) {
            ++_remembered;
            return EngineRecordReader::hash(EngineRecordReader::hashText(*record));
        }
    HashResult result = engine.hash(path, algorithms, parents);
    if (result.succeeded() && before)
        _verified->remember(path, *before, *result.record);
    return result;
}

QList<LogLine> HashCollection::add(const QString& path, const HashResult& result,
                                   const std::optional<DatVerdict>& verdict, const QStringList& reportLines) {
    QList<LogLine> lines;
    if (!result.succeeded()) {
        _audit.addFailure(path, result.error);
        return lines;
    }
    QString chd = path;
    if (verdict) {
        if (_verified)
            _verified->rememberVerdict(path, _datKey, storedVerdict(*verdict));
        if (_options.renameToDat) {
            const DatRename::Result renamed = DatRename().rename(path, *verdict);
            for (const QString& line : renamed.lines)
                lines << LogLine::resultNaming(line, {path, renamed.path});
            if (renamed.renamed) {
                ++_renamed;
                chd = renamed.path;
                if (_verified)
                    _verified->moved(path, chd);
            }
        }
    }
    if (_index)
        _audit.add(chd, verdict);
    if (_oneChd) {
        lines << publishedLines(QStringLiteral("Report: "),
                                _check.saveReports(chd, *result.record, verdict, reportLines));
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
    // The audit's counts first, then where the job's files went.
    const QString folder = _options.reportsTo.resolve(firstInput);
    QList<LogLine> files;
    if (!_oneChd)
        files << publishedLines(QStringLiteral("Report: "), _report.write(folder, _startedAt));
    if (_index) {
        const DatAudit::Summary summary = _audit.summary(*_index);
        for (const QString& line : summary.lines())
            lines << LogLine::job(line);
        files << publishedLines(QStringLiteral("Audit: "), DatAuditReport::write(_audit, summary, folder, _startedAt));
    }
    return lines << files;
}
