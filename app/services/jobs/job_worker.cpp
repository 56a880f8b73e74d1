/*
 * Carries out one job from its header line to its completion message, on the thread that calls
 * run(). _run() loads the engine, installs the callbacks, passes each input to the method for its
 * operation, then does the work that needs the whole batch: playlists, the end of a hash
 * collection, the trash and the summary. Lines go through _sendLine(), which keeps them in the
 * transcript, if there is one, before sending them. A stop is polled between steps and makes
 * _run() return nothing, so that run() sends no completion.
 */
#include "services/jobs/job_worker.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <utility>

#include "services/collection/hash_collection.h"
#include "services/dat/dat_cache.h"
#include "services/engine/engine_binding.h"
#include "services/engine/engine_log_filter.h"
#include "services/files/disc_set_playlist.h"
#include "services/files/job_log.h"
#include "services/jobs/create_plan.h"
#include "services/jobs/job_transcript.h"
#include "services/model/file_kind.h"
#include "services/util/number_text.h"

namespace {

// Empty for a read, which makes _runInput() leave the line out.
QString workingLine(ChdOperation operation) {
    switch (operation) {
    case ChdOperation::read:
        return {};
    case ChdOperation::compress:
        return QStringLiteral("Compressing...");
    case ChdOperation::extract:
        return QStringLiteral("Extracting...");
    case ChdOperation::hash:
        return QStringLiteral("Hashing...");
    }
    return {};
}

} // namespace

JobWorker::JobWorker(JobRequest request, Send send, StopRequested stopRequested, QString libraryPath,
                     MillisecondClock clock, std::shared_ptr<DatCache> dats)
    : _request(std::move(request)), _send(std::move(send)), _stopRequested(std::move(stopRequested)),
      _libraryPath(std::move(libraryPath)), _throttle(std::move(clock)),
      _dats(dats ? std::move(dats) : std::make_shared<DatCache>()), _summary(_request.operation) {
    _startedMs = _throttle.now();
    // Kept only for the files made from it.
    const bool textReports = _request.operation == ChdOperation::hash && _request.options.reports.text;
    // Stays null when no file needs it, so each use of the transcript tests for that.
    if (_request.options.saveLog || textReports)
        _transcript = std::make_unique<JobTranscript>();
}

// Moving is for the time before run(): the progress callback installed there captures this, and
// would still point at the old object after a move.
JobWorker::JobWorker(JobWorker&&) = default;
JobWorker::~JobWorker() = default;

void JobWorker::run() {
    std::optional<CompletedMessage> completion;
    // Nothing may leave the thread as an exception: a fault of the job's own ends it as a failed job.
    try {
        completion = _run();
    } catch (const std::exception& fault) {
        const QString reason = QString::fromLocal8Bit(fault.what());
        _sendJobLine(QStringLiteral("Error: ") + reason);
        // Being set, this also tells _saveLog() that the job failed and was not cancelled.
        completion = CompletedMessage{false, reason};
    }
    try {
        _saveLog(!completion);
    } catch (const std::exception& fault) {
        _sendJobLine(QStringLiteral("Warning: the job log was not saved: ") + QString::fromLocal8Bit(fault.what()));
    }
    // Sent directly, as _saveLog() has already put this line in the transcript and _sendLine()
    // would add it twice.
    if (_endLine)
        _send(*_endLine);
    if (completion)
        _send(*completion);
}

// Returns the completion, or nothing when the job was stopped.
std::optional<CompletedMessage> JobWorker::_run() {
    EngineBinding& engine = EngineBinding::instance();
    engine.setLibraryPath(_libraryPath);
    if (!engine.load()) {
        _sendJobLine(QStringLiteral("Native library not found."));
        _sendJobLine(QStringLiteral("Build tessaly_ffi first: cmake --build build --target tessaly_ffi"));
        return CompletedMessage{false, QStringLiteral("Native library not loaded")};
    }
    _sendJobLine(QStringLiteral("Tessaly ") + engine.version().value_or(QStringLiteral("?")) +
                 QStringLiteral(" \u2014 ") + operationDisplayName(_request.operation));
    if (const CreateOptions& create = _request.options.create;
        _request.operation == ChdOperation::compress && create.target != CompressTarget::none && create.hunkSize > 0)
        _sendJobLine(QStringLiteral("Hunk Size (%1 bytes) is ignored: the target %2 sets its own hunk size.")
                         .arg(QString::number(create.hunkSize), JobChoices::keyOf(create.target)));
    _sendListingProblems();
    // At least 1, so a job without inputs does not give the progress figures a file count of zero.
    _fileCount = std::max(1, static_cast<int>(_request.inputs.size()));
    // Built for every operation because _runInput() takes it by reference, but opened and finished
    // for a hash job alone.
    HashCollection hashes(_request.options, _readDats(), _request.inputs);
    if (_request.operation == ChdOperation::hash)
        for (const LogLine& line : hashes.open())
            _sendLine(line);

    {
        // The callbacks hold this and a bare pointer to the transcript, so they are removed
        // however the block is left, an exception included.
        const auto removeCallbacks = qScopeGuard([&engine] {
            engine.clearProgressCallback();
            engine.clearLogCallback();
        });
        // Runs on any engine thread: it touches nothing but the sender and the transcript (if any), both safe there.
        engine.installLogCallback(
            [send = _send, transcript = _transcript.get(),
             filter = EngineLogFilter(_request.options.logLevel)](int level, const QString& text) {
                if (text.trimmed().isEmpty() || !filter.shows(level))
                    return;
                const LogLine line = LogLine::engine(text, level);
                if (transcript)
                    transcript->add(line);
                send(line);
            });
        engine.installProgressCallback([this](qint64 done, qint64 total) { _onProgress(done, total); });
        for (const QString& path : _request.inputs) {
            // Keeps the next input from starting; an input already inside the engine is ended by
            // the cancel request the runner sends.
            if (_stopRequested())
                break;
            _runInput(engine, path, hashes);
        }
    }

    // Tested before the closing steps, so a job stopped among its inputs writes no playlist and
    // moves no source to the trash.
    if (_stopRequested()) {
        _reportStop(hashes.renamed());
        return std::nullopt;
    }
    _writePlaylists();
    if (_request.operation == ChdOperation::hash && !_request.inputs.isEmpty())
        for (const LogLine& line : hashes.finish(_request.inputs.first()))
            _sendLine(line);
    if (_request.options.trashSources && !_request.options.dryRun)
        for (const LogLine& line : _trash.run(_stopRequested))
            _sendLine(line);
    // The trash run can itself be cut short by a stop, so this second test is needed to report the
    // discs already moved instead of a completion.
    if (_stopRequested()) {
        _reportStop(hashes.renamed());
        return std::nullopt;
    }
    _sendSummary();
    if (_request.options.dryRun)
        _sendJobLine(QStringLiteral("Dry run: nothing was written, moved or renamed."));
    // Sent by run(), after the log that ends with it is saved and named.
    _endLine = LogLine::end(_succeeded);
    return CompletedMessage{_succeeded, _lastError};
}

// The disc databases of a hash job; read once the header is out, so their warnings follow it.
std::shared_ptr<const DatIndex> JobWorker::_readDats() {
    // A path of blanks counts as none, and the hash job then runs without a database.
    const QString path = _request.options.datPath.trimmed();
    if (_request.operation != ChdOperation::hash || path.isEmpty())
        return nullptr;
    const DatSet set = _dats->get(path, _stopRequested);
    for (const QString& warning : set.warnings)
        _sendJobLine(warning);
    return set.index;
}

void JobWorker::_runInput(EngineBinding& engine, const QString& path, HashCollection& hashes) {
    ++_fileIndex;
    // Taken before the input line is added, so the slice that _hash() cuts for the text report
    // begins with that line.
    const qsizetype firstLine = _transcript ? _transcript->size() : 0;
    _sendLine(LogLine::input(path));
    if (const QString line = workingLine(_request.operation); !line.isEmpty())
        _sendJobLine(line);
    switch (_request.operation) {
    case ChdOperation::read:
        _show(path, ResultLines::forRead(path, _keepRecord(engine.read(path, _parentSearch()))));
        break;
    case ChdOperation::hash:
        _hash(engine, path, hashes, firstLine);
        break;
    case ChdOperation::extract:
        _extract(engine, path);
        break;
    case ChdOperation::compress:
        if (_request.options.dryRun)
            _plan(path);
        else
            _create(engine, path);
        break;
    }
    // The exchanges hand over what this input left and clear the members, so the next input cannot
    // inherit a record, path or verdict. A planned input sends them empty.
    _send(InputRecord{path, std::exchange(_record, {}), std::exchange(_recordPath, {}),
                      std::exchange(_recordVerdict, std::nullopt)});
}

// The digests, then the verdict, then the reports, which hold the lines of both. A CHD its database entry does not
// match is a failure; one that no database lists is only reported.
void JobWorker::_hash(EngineBinding& engine, const QString& path, HashCollection& hashes, qsizetype firstLine) {
    HashResult result = _keepRecord(hashes.hash(engine, path, _parentSearch()));
    // Checked before anything is shown, because a mismatch decides whether _show() may count the
    // input as a success.
    const std::optional<DatVerdict> verdict = hashes.check().check(path, result);
    const ResultOutcome outcome = ResultLines::forHash(path, result);
    const bool mismatch = verdict && verdict->outcome == DatVerdict::Outcome::Mismatch;
    // A mismatch is not counted here, since _fail() adds it below. Otherwise one CHD would be both
    // a success and a failure, and the summary's inputs() would give 2 for it.
    _show(path, outcome, !mismatch);
    if (verdict)
        for (const QString& line : verdict->lines())
            _sendLine(LogLine::result(line));
    // An outcome that failed was already recorded by _show(); a second entry would list the input
    // twice in the summary.
    if (mismatch && !outcome.failed)
        _fail(path, QStringLiteral("does not match its database entry ") + verdict->entry);
    const QStringList reportLines = _transcript ? _transcript->linesFrom(firstLine) : QStringList();
    for (const LogLine& line : hashes.add(path, result, verdict, reportLines))
        _sendLine(line);
    // Adding the result may have changed the file's path, as a rename to its database name does;
    // the record then carries the new path.
    if (hashes.lastPath() != path)
        _recordPath = hashes.lastPath();
    _recordVerdict = verdict;
}

void JobWorker::_plan(const QString& path) {
    for (const LogLine& line : CreatePlan::lines(path, _request.options))
        _sendLine(line);
    // Nothing is made, so each planned input counts as a plain success, without sizes.
    _summary.succeeded();
}

void JobWorker::_extract(EngineBinding& engine, const QString& path) {
    ExtractOptions options = _request.options.extract;
    // Resolved for each input, since the output place can depend on where the input lies.
    options.outputFolder = _request.options.extractTo.forEngine(path);
    _show(path, ResultLines::forExtract(path, _keepRecord(engine.extract(path, options, _parentSearch()))));
}

// Every CHD made counts for the playlists, also those of an archive whose engine call wrote its own playlist.
void JobWorker::_create(EngineBinding& engine, const QString& path) {
    CreateOptions options = _request.options.create;
    options.outputFolder = _request.options.createTo.forEngine(path);
    const CreateResult result = _keepRecord(engine.compress(path, options, _parentSearch()));
    // Not counted yet: a success is entered below as created or skipped, once _keepOrTrash() has
    // had its say.
    _show(path, ResultLines::forCreate(path, result), false);
    // _keepOrTrash() stands first so that it also runs for a failed create and notes its sources
    // as kept. Both kinds of failure are in the summary by now, so returning loses nothing.
    if (!_keepOrTrash(engine, path, result) || !result.succeeded())
        return;
    qint64 bytesOut = 0;
    // Runs before the test for a skip, so CHDs listed by a skipped result count for the playlists
    // too. The sizes are added up: an archive that gives CHDs of 300 and 200 MB is one created
    // input with 500 MB written.
    for (const QString& output : result.record->outputs) {
        if (FileKind::isPlaylist(output)) {
            _enginePlaylists << output;
        } else if (FileKind::isChd(output)) {
            _created << output;
            bytesOut += QFileInfo(output).size();
        }
    }
    // When the record has no input size, the size of the input file itself stands in for it.
    if (result.record->skipped)
        _summary.skipped();
    else
        _summary.created(result.record->inputBytes.value_or(QFileInfo(path).size()), bytesOut);
}

// Only a disc whose CHD was read back against it gives up its files; any other keeps every file it reads. A CHD
// skipped as holding the disc (its stored data SHA-1 is the source's) is read whole first, so that a batch resumed
// after a stop still clears the discs done before it; one that fails that reading is a failed input. False when the
// input failed here.
bool JobWorker::_keepOrTrash(EngineBinding& engine, const QString& path, const CreateResult& result) {
    if (!_request.options.trashSources)
        return true;
    // A failed create may have no record; the sources then come from the result itself.
    const QStringList sources = result.record ? result.record->sources : result.sources;
    bool verified = result.succeeded() && result.record->verified;
    bool failed = false;
    // A new CHD relies on the record's verified flag, so one made without verification keeps its
    // sources. Only a skipped one is read here, and not after a stop.
    if (result.succeeded() && result.record->skipped && result.record->outputPath && !_stopRequested()) {
        const QString& chd = *result.record->outputPath;
        const HashResult readBack = engine.hash(chd, {HashAlgorithm::sha1}, _parentSearch());
        verified = readBack.succeeded();
        if (verified) {
            _sendLine(LogLine::result(QStringLiteral("Verified: data matches the source")));
        } else if (!_stopRequested()) {
            // Reached only when no stop was asked for: a reading broken off by a stop proves
            // nothing about the CHD, so the input is not failed, and verified stays false so that
            // its sources are kept.
            const QString reason = readBack.error.isEmpty() ? QStringLiteral("it cannot be read") : readBack.error;
            _sendLine(LogLine::resultWithPath(QStringLiteral("Error: "), chd,
                                              QStringLiteral(" holds this disc but fails its reading: ") + reason));
            // _show() has treated this input as a success but not counted it, so this is its only
            // entry in the summary; returning false keeps _create() from adding a skip.
            _fail(path, QStringLiteral("its CHD fails its reading: ") + reason);
            failed = true;
        }
    }
    // Both a verified disc and known sources are needed; with an empty list the disc is noted as
    // kept.
    if (verified && !sources.isEmpty())
        _trash.verified(path, sources);
    else
        _trash.kept(path, sources);
    return !failed;
}

ParentSearch JobWorker::_parentSearch() const {
    ParentSearch search{_foundParents, _request.options.parentFolders};
    // The parent chosen for a create joins the found ones in this copy alone, and only if it is
    // not there yet; _foundParents is unchanged.
    if (const QString& parent = _request.options.create.parent;
        _request.operation == ChdOperation::compress && !parent.isEmpty() && !search.found.contains(parent))
        search.found << parent;
    return search;
}

// With counted false a success is left for the caller to enter, while a failure is recorded either
// way.
void JobWorker::_show(const QString& path, const ResultOutcome& outcome, bool counted) {
    for (const LogLine& line : outcome.lines)
        _sendLine(line);
    if (outcome.failed) {
        _succeeded = false;
        _summary.failed(path, outcome.error.value_or(QStringLiteral("no result")));
    } else if (counted) {
        _summary.succeeded();
    }
    // An outcome may carry an error without having failed. Later inputs without one leave it in
    // place, so the completion holds the last error seen.
    if (outcome.error)
        _lastError = outcome.error;
}

// What the listing could not take: a note for a link it did not follow, a failure of the job for anything that may
// have left files out of it.
void JobWorker::_sendListingProblems() {
    for (const ListingProblem& problem : _request.listingProblems) {
        _sendLine(LogLine::jobWithPath(problem.failed ? QStringLiteral("Warning: ") : QStringLiteral("Skipped: "),
                                       problem.path, QStringLiteral(": ") + problem.reason));
        // Enters the path in the summary as a failed input, though it is not among the request's
        // inputs.
        if (problem.failed)
            _fail(problem.path, problem.reason);
    }
}

// For failures found outside a ResultOutcome. It sends no line, so the caller shows the reason
// itself.
void JobWorker::_fail(const QString& path, const QString& error) {
    _succeeded = false;
    _lastError = error;
    _summary.failed(path, error);
}

// The changes a stopped job made to files other than its outputs, which the runner still shows after Cancel.
void JobWorker::_reportStop(int renamed) {
    StopReport report;
    if (renamed > 0)
        report.lines << LogLine::job(
            QStringLiteral("Before the stop: %1 renamed to %2 database %3")
                .arg(NumberText::grouped(renamed), renamed == 1 ? "CHD" : "CHDs", renamed == 1 ? "name" : "names"));
    // Both counts are given because a stop can fall between discs: with 3 of 10 done, the sources
    // of the other 7 are still in place.
    if (_trash.discsDone() > 0)
        report.lines << LogLine::job(
            QStringLiteral("Before the stop: the sources of %1 of %2 discs moved to the trash; the others stay")
                .arg(NumberText::grouped(_trash.discsDone()), NumberText::grouped(_trash.discsGiven())));
    if (report.lines.isEmpty())
        return;
    // Added line by line here because the report bypasses _sendLine(). It goes out as one
    // StopReport, the only message a discarding channel still accepts.
    if (_transcript)
        for (const LogLine& line : std::as_const(report.lines))
            _transcript->add(line);
    _send(report);
}

void JobWorker::_sendSummary() {
    const QList<ListingProblem>& problems = _request.listingProblems;
    const bool listingFailed =
        std::any_of(problems.cbegin(), problems.cend(), [](const ListingProblem& problem) { return problem.failed; });
    // A single input needs no summary unless the listing failed, as that failure is then worth
    // repeating at the end.
    if (_request.inputs.size() < 2 && !listingFailed)
        return;
    // The listing is part of the job's time: a large folder takes a while before the first disc.
    for (const LogLine& line : _summary.lines(_throttle.now() - _startedMs + _request.listingMs))
        _sendLine(line);
}

void JobWorker::_writePlaylists() {
    using Kind = DiscSetPlaylist::Outcome::Kind;
    // Playlists the engine wrote are passed along with the CHDs made, and an unchanged playlist
    // gets no line.
    for (const DiscSetPlaylist::Outcome& playlist : DiscSetPlaylist::write(_created, _enginePlaylists))
        if (playlist.kind != Kind::unchanged)
            _sendLine(playlist.kind == Kind::failed
                          ? LogLine::jobWithPath(QStringLiteral("Warning: playlist "), playlist.path,
                                                 QStringLiteral(" not written: ") + playlist.error)
                          : LogLine::jobWithPath(playlist.kind == Kind::written ? QStringLiteral("Playlist: ")
                                                                                : QStringLiteral("Updated playlist: "),
                                                 playlist.path));
}

void JobWorker::_saveLog(bool cancelled) {
    const JobOptions& o = _request.options;
    // A transcript may exist for the text reports alone, so saveLog is tested as well.
    if (!o.saveLog || !_transcript)
        return;
    if (cancelled)
        _transcript->add(LogLine::cancelled());
    if (_endLine)
        _transcript->add(*_endLine);
    // Comes after the last line is added and before lines() is read, so that the saved text holds
    // no progress line still counted as live.
    _transcript->finish();
    const QString input = _request.inputs.isEmpty() ? QString() : _request.inputs.first();
    const FilePublisher::Result saved = JobLog::save(o.logTo.resolve(input), operationName(_request.operation),
                                                     QDateTime::currentDateTime(), _transcript->lines());
    // After a cancel the file is saved but not announced, since the runner's channel would drop
    // the line.
    if (cancelled)
        return;
    // Sent after the file is written, so the log does not hold its own line.
    _send(saved.ok() ? LogLine::jobWithPath(QStringLiteral("Log: "), saved.path) : LogLine::job(saved.warning()));
}

void JobWorker::_onProgress(qint64 done, qint64 total) {
    // The throttle decides which reports pass. _fileIndex was raised when the input began, so the
    // second of five inputs is reported as file 2 of 5.
    const std::optional<ProgressMessage> message = _throttle.pass(done, total, _fileIndex, _fileCount);
    if (!message)
        return;
    _sendLine(LogLine::progressOf(*message));
}

void JobWorker::_sendLine(const LogLine& line) {
    // Kept before it is sent, so the transcript already holds any line the receiver sees through
    // here.
    if (_transcript)
        _transcript->add(line);
    _send(line);
}
