#include "services/jobs/job_transcript.h"

#include "services/lines/output_log.h"

JobTranscript::JobTranscript() : _log(std::make_unique<OutputLog>()) {}

JobTranscript::~JobTranscript() = default;

void JobTranscript::add(const LogLine& line) {
    std::lock_guard lock(_mutex);
    _log->add(line);
}

qsizetype JobTranscript::size() const {
    std::lock_guard lock(_mutex);
    return _log->size();
}

QStringList JobTranscript::lines() const {
    std::lock_guard lock(_mutex);
    return _log->texts();
}

QStringList JobTranscript::linesFrom(qsizetype first) const {
    std::lock_guard lock(_mutex);
    // Only the lines asked for: a job asks once per input, so copying every line would cost the square of them.
    QStringList out;
    out.reserve(std::max<qsizetype>(0, _log->size() - first));
    for (qsizetype n = std::max<qsizetype>(0, first); n < _log->size(); ++n)
        out.append(_log->at(n).text);
    return out;
}

void JobTranscript::finish() {
    std::lock_guard lock(_mutex);
    _log->completeProgress();
}
