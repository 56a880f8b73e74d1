#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "services/collection/source_trash.h"
#include "services/jobs/batch_summary.h"
#include "services/jobs/operation_message.h"
#include "services/jobs/progress_throttle.h"
#include "services/jobs/result_lines.h"
#include "services/model/job_request.h"

class DatCache;
class DatIndex;
class HashCollection;
class JobTranscript;
class EngineBinding;

// The body of one job, run on the job's own thread with that thread's own engine binding.
//
// It sends a header line, then per input "Processing: <path>", the operation's working line ("Hashing...",
// "Extracting...", "Compressing..."; none for read) and the result's lines (see ResultLines); engine log lines
// at or above the job's log level and throttled progress lines (each carrying its figures) come in between. A hash job
// with a disc database first reads it (its warnings are lines), then follows each CHD's digests with the verdict, and
// ends with its reports and audit (see HashCollection); a create job ends with the playlists of the disc sets it made
// and, when asked, moves the sources of verified discs to the trash. A job of several inputs then sums them up
// (BatchSummary). It ends with "Done." or "Completed with errors." and the completion. Without the engine library it
// sends two lines and a failed completion instead. The engine's callbacks are installed for the inputs and removed on
// every way out. However the job ends, even cancelled, its whole log is saved if the options ask.
class JobWorker {
public:
    // Delivers one message; called from the worker's thread and, for engine log lines, from any engine thread.
    using Send = std::function<void(const OperationMessage& message)>;
    // True once the job is to stop: no further engine call starts and nothing more is sent.
    using StopRequested = std::function<bool()>;

    // libraryPath: the engine library the binding opens (empty searches the usual places); clock: for the
    // progress throttle (empty: the system clock); dats: the disc databases kept between jobs (none: read anew).
    JobWorker(JobRequest request, Send send, StopRequested stopRequested, QString libraryPath = {},
              MillisecondClock clock = {}, std::shared_ptr<DatCache> dats = {});
    JobWorker(JobWorker&&);
    ~JobWorker();

    void run();

private:
    std::optional<CompletedMessage> _run();
    std::shared_ptr<const DatIndex> _readDats();
    void _runInput(EngineBinding& engine, const QString& path, HashCollection& hashes);
    void _hash(EngineBinding& engine, const QString& path, HashCollection& hashes, qsizetype firstLine);
    void _create(EngineBinding& engine, const QString& path);
    void _extract(EngineBinding& engine, const QString& path);
    // A dry run's create: what would be done, with no engine call.
    void _plan(const QString& path);
    // Shows an input's result and counts it for the summary (a success only when `counted`).
    void _show(const QString& path, const ResultOutcome& outcome, bool counted = true);
    bool _keepOrTrash(EngineBinding& engine, const QString& path, const CreateResult& result);
    // Counts an input as failed, with the reason the summary gives.
    void _fail(const QString& path, const QString& error);
    void _reportStop(int renamed);
    void _sendListingProblems();
    void _sendSummary();
    // Keeps the record's text for the input's InputRecord, and the parents the engine found for it.
    template <typename Result> Result _keepRecord(Result result) {
        _record = result.text;
        for (const QString& parent : result.parents)
            if (!_foundParents.contains(parent))
                _foundParents << parent;
        return result;
    }
    // Where the engine looks for a child's parents: those found for earlier inputs (and the parent of the CHDs a
    // create makes, which they need to be read back) first, then the folders of the options.
    ParentSearch _parentSearch() const;
    void _writePlaylists();
    void _saveLog(bool cancelled);
    void _onProgress(qint64 done, qint64 total);
    void _sendLine(const LogLine& line);
    void _sendJobLine(const QString& text) { _sendLine(LogLine::job(text)); }

    const JobRequest _request;
    const Send _send;
    const StopRequested _stopRequested;
    const QString _libraryPath;
    ProgressThrottle _throttle;
    std::shared_ptr<DatCache> _dats;
    std::unique_ptr<JobTranscript> _transcript; // none when no file is made from the job's lines

    // The job's state, shared by the loop and the progress handler, which runs on this thread.
    int _fileIndex = 0;
    int _fileCount = 1;
    bool _succeeded = true;
    std::optional<QString> _lastError;
    QStringList _created;         // CHDs a create job made
    QStringList _enginePlaylists; // playlists its engine calls wrote for the discs of an archive
    QString _record;              // the input's record as the engine wrote it
    QString _recordPath;          // where the input is after its steps, when it moved
    std::optional<DatVerdict> _recordVerdict;
    std::optional<LogLine> _endLine; // "Done." or "Completed with errors.", once the job got that far
    QStringList _foundParents;       // the parent CHDs the engine found so far: a job's children often share them
    BatchSummary _summary;
    qint64 _startedMs = 0;
    SourceTrash _trash; // create: the sources of verified discs, moved once every disc is done
};
