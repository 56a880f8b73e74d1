#pragma once

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>
#include <QTest>

#include <functional>
#include <mutex>
#include <new>
#include <optional>

#include <gtest/gtest.h>

#include "services/jobs/job_runner.h"
#include "services/jobs/job_worker.h"
#include "tessaly_ffi_double.h"

// The test controls of the engine double, from the same library file the bindings under test open.
class EngineDouble {
public:
    EngineDouble() : _lib(QStringLiteral(TESSALY_DOUBLE_PATH)) {
        _lib.load();
        _count = reinterpret_cast<tessaly_double_count_fn>(_lib.resolve("tessaly_double_count"));
        _reset = reinterpret_cast<tessaly_double_reset_fn>(_lib.resolve("tessaly_double_reset"));
        _setVersion = reinterpret_cast<tessaly_double_set_version_fn>(_lib.resolve("tessaly_double_set_version"));
        _waitUntilBlocked =
            reinterpret_cast<tessaly_double_wait_until_blocked_fn>(_lib.resolve("tessaly_double_wait_until_blocked"));
        _blockedCalls = reinterpret_cast<tessaly_double_blocked_calls_fn>(_lib.resolve("tessaly_double_blocked_calls"));
    }

    int count(const char* name) const { return _count(name); }
    void reset() const { _reset(); }
    void setVersion(const char* version) const { _setVersion(version); }
    // Blocks until a `slow` step waits for tessaly_cancel.
    void waitUntilBlocked() const { _waitUntilBlocked(); }
    int blockedCalls() const { return _blockedCalls(); }

private:
    QLibrary _lib;
    tessaly_double_count_fn _count;
    tessaly_double_reset_fn _reset;
    tessaly_double_set_version_fn _setVersion;
    tessaly_double_wait_until_blocked_fn _waitUntilBlocked;
    tessaly_double_blocked_calls_fn _blockedCalls;
};

// A clock for the progress throttle that moves on by `step` milliseconds at each reading.
inline MillisecondClock steppingClock(qint64 step) {
    return [now = qint64(1'700'000'000'000), step]() mutable {
        return now += step;
    };
}

// Job options with some fields changed from their defaults.
inline JobOptions optionsWith(const std::function<void(JobOptions&)>& change) {
    JobOptions options;
    change(options);
    return options;
}

// The operation of one of its names, "read", "compress", "extract" or "hash", so that tables of cases can name it.
inline ChdOperation operationNamed(const QString& name) {
    for (ChdOperation op : {ChdOperation::read, ChdOperation::compress, ChdOperation::extract, ChdOperation::hash})
        if (operationName(op) == name)
            return op;
    ADD_FAILURE() << "no operation is called " << name.toStdString();
    return ChdOperation::read;
}

// Everything a job delivers to the UI, in delivery order: lines as they are, progress as
// "[progress 0.25]", the completion as "[complete false, bad header]" or "[complete true, none]".
class JobRecorder {
public:
    QStringList events;
    bool completed = false;

    JobRunner::LineHandler onLine() {
        return [this](const LogLine& line) {
            events << line.text;
        };
    }
    JobRunner::ProgressHandler onProgress() {
        return [this](const ProgressMessage& message) {
            events << QStringLiteral("[progress %1]").arg(message.progress);
        };
    }
    JobRunner::CompleteHandler onComplete() {
        return [this](const CompletedMessage& message) {
            events << QStringLiteral("[complete %1, %2]")
                          .arg(message.succeeded ? QStringLiteral("true") : QStringLiteral("false"),
                               message.lastError.value_or(QStringLiteral("none")));
            completed = true;
        };
    }
};

// Waits, running the event loop, until `done` holds; false after a generous limit so a broken test fails
// instead of hanging.
inline bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 20000);
}

// An JobRunner on the engine double, with a clock that lets every progress report through unless
// the test says otherwise.
class JobHarness {
public:
    explicit JobHarness(qint64 clockStep = 1000, const QString& libraryPath = QStringLiteral(TESSALY_DOUBLE_PATH))
        : handler(libraryPath, steppingClock(clockStep)) {}

    QFuture<void> start(const QString& operation, const QStringList& inputs, const JobOptions& options = {}) {
        recorder = JobRecorder();
        return handler.start(JobRequest{operationNamed(operation), inputs, options}, recorder.onLine(),
                             recorder.onProgress(), recorder.onComplete());
    }

    // Starts a job and returns its events once it has completed (empty when it never did).
    QStringList run(const QString& operation, const QStringList& inputs, const JobOptions& options = {}) {
        start(operation, inputs, options);
        if (!waitFor([this] { return recorder.completed; }))
            return {};
        return recorder.events;
    }

    JobRunner handler;
    JobRecorder recorder;
};

// Collects what a worker sends, from any thread; can fail the sending of one line to inject a fault.
class Outbox {
public:
    QStringList lines;
    QList<LogLine::Kind> kinds;
    QStringList stopReport;
    std::optional<CompletedMessage> completed;
    QString failOn;

    JobWorker::Send send() {
        return [this](const OperationMessage& message) {
            std::lock_guard lock(_mutex);
            if (const auto* line = std::get_if<LogLine>(&message)) {
                if (!failOn.isEmpty() && line->text.startsWith(failOn))
                    throw std::bad_alloc();
                lines << line->text;
                kinds << line->kind;
            } else if (const auto* report = std::get_if<StopReport>(&message)) {
                for (const LogLine& reported : report->lines)
                    stopReport << reported.text;
            } else if (const auto* done = std::get_if<CompletedMessage>(&message)) {
                completed = *done;
            }
        };
    }

private:
    std::mutex _mutex;
};
