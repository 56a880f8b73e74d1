#include "services/operation_handler.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "services/operation_message.h"
#include "services/reply_port.h"
#include "services/tessaly_ffi.h"
#include "services/worker_thread.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The one kind of event the handler receives: a port has messages or a worker has ended.
constexpr QEvent::Type wakeUpEvent = QEvent::User;

constexpr qint64 progressIntervalMs = 300;

qint64 systemClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A record value of another kind than the formatter needs.
class WrongKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T> const T* option(const JobOptions& options, const char* key) {
    const auto found = options.find(QLatin1String(key));
    return found == options.end() ? nullptr : std::get_if<T>(&found->second);
}

QString textOption(const JobOptions& options, const char* key) {
    const QString* value = option<QString>(options, key);
    return value ? *value : QString();
}

bool flagOption(const JobOptions& options, const char* key, bool fallback) {
    const bool* value = option<bool>(options, key);
    return value ? *value : fallback;
}

int32_t integerOption(const JobOptions& options, const char* key, int32_t fallback) {
    const qint64* value = option<qint64>(options, key);
    if (!value)
        return fallback;
    return static_cast<int32_t>(
        std::clamp<qint64>(*value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

QStringList listOption(const JobOptions& options, const char* key, const QStringList& fallback) {
    const QStringList* value = option<QStringList>(options, key);
    return value ? *value : fallback;
}

std::optional<QString> callEngine(TessalyFfi& ffi, const QString& operation, const QString& path,
                                  const JobOptions& options) {
    if (operation == u"read")
        return ffi.read(path);
    if (operation == u"hash")
        return ffi.hash(path, listOption(options, "algorithms", {QStringLiteral("sha1")}));
    if (operation == u"extract")
        return ffi.extract(path, textOption(options, "output_dir"), flagOption(options, "split_bin", true),
                           integerOption(options, "cue_style", 0));
    if (operation == u"compress")
        return ffi.compress(path, textOption(options, "output_path"), textOption(options, "codec"),
                            integerOption(options, "hunk_size", 0), integerOption(options, "unit_size", 0),
                            integerOption(options, "threads", 0), integerOption(options, "cue_style", 0),
                            flagOption(options, "split_bin", true));
    return std::nullopt;
}

QString operationLine(const QString& operation) {
    if (operation == u"hash")
        return QStringLiteral("Hashing...");
    if (operation == u"extract")
        return QStringLiteral("Extracting...");
    if (operation == u"compress")
        return QStringLiteral("Compressing...");
    return {};
}

// Percent with one decimal, halves rounded up (6.25 gives "6.3", which printf would round to even).
QString percentText(double fraction) {
    const double tenths = std::floor(fraction * 100.0 * 10.0 + 0.5);
    return QString::number(tenths / 10.0, 'f', 1);
}

// Shortest digits that read back to the same double, laid out in positional form for decimal exponents
// -7 < e < 21 (whole values keep ".0") and in exponent form otherwise: 2.0, 0.1, 1e-7, 1e+300. The
// library's own output pads exponents ("1e-05") and drops ".0" from whole values from 1e15 on.
QString floatText(double value) {
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
    const size_t e = text.find('e');
    if (e == std::string_view::npos) // inf, nan
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));

    std::string_view mantissa = text.substr(0, e);
    std::string sign;
    if (mantissa.starts_with('-')) {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    int exponent = 0;
    const std::string_view exponentText = text.substr(e + 1);
    std::from_chars(exponentText.data() + (exponentText.starts_with('+') ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);

    const int count = static_cast<int>(digits.size());
    const int point = exponent + 1; // digits before the decimal point
    std::string out;
    if (exponent >= -6 && exponent < 21) {
        if (point >= count)
            out = digits + std::string(static_cast<size_t>(point - count), '0') + ".0";
        else if (point > 0)
            out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
        else
            out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (count > 1)
            out += "." + digits.substr(1);
        out += (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(sign + out);
}

const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

QString valueText(const json* value) {
    if (!value)
        return QStringLiteral("null");
    switch (value->type()) {
    case json::value_t::null:
        return QStringLiteral("null");
    case json::value_t::string:
        return QString::fromStdString(value->get_ref<const std::string&>());
    case json::value_t::boolean:
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case json::value_t::number_integer:
        return QString::number(value->get<qint64>());
    case json::value_t::number_unsigned:
        return QString::number(value->get<quint64>());
    case json::value_t::number_float:
        return floatText(value->get<double>());
    default:
        return QString::fromStdString(value->dump());
    }
}

QString valueText(const json& object, const char* key) {
    return valueText(member(object, key));
}

// A text member that may be missing or null (the empty text).
QString textMember(const json& record, const char* key) {
    const json* value = member(record, key);
    if (!value || value->is_null())
        return {};
    if (!value->is_string())
        throw WrongKindError(std::string(key) + " is not a string");
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// An array member that may be missing or null (no elements).
const json& arrayMember(const json& record, const char* key) {
    static const json empty = json::array();
    const json* value = member(record, key);
    if (!value || value->is_null())
        return empty;
    if (!value->is_array())
        throw WrongKindError(std::string(key) + " is not an array");
    return *value;
}

void sendLine(ReplyPort& port, const QString& line) {
    port.post(std::make_unique<OutputLineMessage>(line));
}

// Each non-empty piece between line feeds, untrimmed.
void sendFormattedLines(ReplyPort& port, const QString& text) {
    for (const QString& piece : text.split(QLatin1Char('\n')))
        if (!piece.isEmpty())
            sendLine(port, piece);
}

struct JobState {
    int fileIndex = 0;
    int fileCount = 1;
    qint64 lastEmitMs = 0;
    bool succeeded = true;
    std::optional<QString> lastError;
};

} // namespace

OperationHandler::OperationHandler(QObject* parent) : OperationHandler(QString(), MillisecondClock(), parent) {}

OperationHandler::OperationHandler(QString libraryPath, MillisecondClock clock, QObject* parent)
    : QObject(parent), _libraryPath(std::move(libraryPath)), _clock(std::move(clock)) {
    _cancelRepeat.setInterval(100);
    connect(&_cancelRepeat, &QTimer::timeout, this, [this] { _cancelEngine(); });
}

OperationHandler::~OperationHandler() {
    // Waiting calls end cancelled.
    _idleActions.clear();
    _cleanup();
    if (!_lastWorker)
        return;
    _lastWorker->detachReceiver();
    // The engine ends a cancelled call soon; asking again covers a call the worker entered just after
    // the previous request. A worker that still has not left is let go rather than hang the exit.
    for (int attempt = 0; attempt < 50 && !_lastWorker->isFinished(); ++attempt) {
        _cancelEngine();
        _lastWorker->waitFinished(100ms);
    }
    if (_lastWorker->isFinished())
        _lastWorker->join();
}

QFuture<void> OperationHandler::start(const QString& operation, const QStringList& inputs, const JobOptions& options,
                                      LineHandler onLine, ProgressHandler onProgress, CompleteHandler onComplete) {
    cancel();
    const quint64 generation = _generation;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    IsolateRequest request{operation, inputs, options, nullptr, _libraryPath, _clock, {}};
    auto subscription = std::make_shared<const Subscription>(
        Subscription{std::move(onLine), std::move(onProgress), std::move(onComplete)});
    _whenIdle([this, generation, promise, request = std::move(request), subscription]() mutable {
        if (generation != _generation) {
            promise->future().cancel();
            promise->finish();
            return;
        }
        _launch(std::move(request), std::move(subscription), *promise);
    });
    return future;
}

QFuture<void> OperationHandler::cancel() {
    ++_generation;
    // The worker is stopped before the engine is asked, so that it starts no further call once the current
    // one ends.
    _cleanup();
    _cancelEngine();
    // A worker that entered the engine just after that request would run its whole call; asking again
    // until it has left closes that gap. No later job runs meanwhile: start waits for this worker.
    if (_lastWorker && !_cancelRepeat.isActive())
        _cancelRepeat.start();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    _whenIdle([promise] { promise->finish(); });
    return future;
}

void OperationHandler::_launch(IsolateRequest request, std::shared_ptr<const Subscription> subscription,
                               QPromise<void>& promise) {
    _replyPort = std::make_shared<ReplyPort>(this, wakeUpEvent);
    _subscription = std::move(subscription);
    auto worker = std::make_shared<WorkerThread>(this, wakeUpEvent);
    request.replyPort = _replyPort;
    request.stopToken = worker->stopToken();
    try {
        worker->start([request = std::move(request)]() mutable { _isolateEntry(std::move(request)); });
    } catch (const std::system_error&) {
        _cleanup();
        promise.setException(std::current_exception());
        promise.finish();
        return;
    }
    _worker = worker;
    _lastWorker = std::move(worker);
    promise.finish();
}

void OperationHandler::_whenIdle(std::function<void()> action) {
    if (_lastWorker)
        _idleActions.push_back(std::move(action));
    else
        action();
}

void OperationHandler::customEvent(QEvent*) {
    // The event carries nothing: the port and the worker hold the news under their own locks.
    QPointer<OperationHandler> self(this);
    _deliver();
    if (self)
        _reapWorker();
}

void OperationHandler::_deliver() {
    QPointer<OperationHandler> self(this);
    while (self && _replyPort) {
        const std::shared_ptr<ReplyPort> port = _replyPort;
        const std::unique_ptr<OperationMessage> message = port->take();
        if (!message)
            return;
        // A handler may cancel, start another job or destroy this one.
        const std::shared_ptr<const Subscription> subscription = _subscription;
        if (const auto* line = dynamic_cast<const OutputLineMessage*>(message.get())) {
            if (subscription->onLine)
                subscription->onLine(line->line);
        } else if (const auto* progress = dynamic_cast<const ProgressMessage*>(message.get())) {
            if (subscription->onProgress)
                subscription->onProgress(progress->progress);
        } else if (const auto* completed = dynamic_cast<const CompletedMessage*>(message.get())) {
            if (subscription->onComplete)
                subscription->onComplete(completed->succeeded, completed->lastError);
            if (self && _replyPort == port)
                _cleanup();
        }
    }
}

void OperationHandler::_reapWorker() {
    if (!_lastWorker || !_lastWorker->isFinished())
        return;
    _lastWorker->join();
    _lastWorker.reset();
    _cancelRepeat.stop();
    QPointer<OperationHandler> self(this);
    std::vector<std::function<void()>> actions;
    actions.swap(_idleActions);
    for (std::function<void()>& action : actions) {
        if (!self)
            return;
        action();
    }
}

void OperationHandler::_cancelEngine() {
    TessalyFfi& ffi = TessalyFfi::instance();
    ffi.setLibraryPath(_libraryPath);
    if (ffi.load())
        ffi.cancel();
}

void OperationHandler::_cleanup() {
    _subscription.reset();
    if (_replyPort) {
        _replyPort->close();
        _replyPort.reset();
    }
    if (_worker) {
        _worker->stop();
        _worker.reset();
    }
}

QString OperationHandler::_displayOperationName(const QString& operation) {
    return operation == u"compress" ? QStringLiteral("create") : operation;
}

void OperationHandler::_isolateEntry(IsolateRequest request) {
    ReplyPort& port = *request.replyPort;
    TessalyFfi& ffi = TessalyFfi::instance();
    ffi.setLibraryPath(request.libraryPath);
    if (!ffi.load()) {
        sendLine(port, QStringLiteral("Native library not found."));
        sendLine(port, QStringLiteral("Build tessaly_ffi first: cmake --build build --target tessaly_ffi"));
        port.post(std::make_unique<CompletedMessage>(false, QStringLiteral("Native library not loaded")));
        return;
    }
    sendLine(port, QStringLiteral("Tessaly ") + ffi.version().value_or(QStringLiteral("?")) +
                       QStringLiteral(" \u2014 ") + _displayOperationName(request.operation));

    JobState state;
    state.fileCount = std::max(1, static_cast<int>(request.inputs.size()));
    const MillisecondClock clock = request.clock ? request.clock : MillisecondClock(systemClockMs);

    // Runs on any engine thread: it touches nothing but the port.
    ffi.installLogCallback([replyPort = request.replyPort](int, const QString& text) {
        if (!text.trimmed().isEmpty())
            replyPort->post(std::make_unique<OutputLineMessage>(text));
    });
    // Runs on this thread inside an engine call, so it may use the job state without locks.
    ffi.installProgressCallback([&state, &port, &clock](qint64 done, qint64 total) {
        if (total <= 0)
            return;
        const qint64 now = clock();
        if (now - state.lastEmitMs < progressIntervalMs && done < total)
            return;
        state.lastEmitMs = now;
        const double fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
        const double progress = std::clamp((state.fileIndex - 1 + fraction) / state.fileCount, 0.0, 1.0);
        port.post(std::make_unique<ProgressMessage>(progress));
        sendLine(port,
                 QStringLiteral("Progress: %1%  File %2/%3")
                     .arg(percentText(fraction), QString::number(state.fileIndex), QString::number(state.fileCount)));
    });

    for (const QString& path : std::as_const(request.inputs)) {
        if (request.stopToken.stop_requested())
            break;
        ++state.fileIndex;
        sendLine(port, QStringLiteral("Processing: ") + path);
        const QString opLine = operationLine(request.operation);
        if (!opLine.isEmpty())
            sendLine(port, opLine);

        const std::optional<QString> result = callEngine(ffi, request.operation, path, request.options);
        if (!result) {
            sendLine(port, QStringLiteral("Error: null result for ") + path);
            state.succeeded = false;
            continue;
        }
        try {
            const json record = json::parse(result->toStdString());
            if (!record.is_object())
                throw WrongKindError("not an object");
            const json* success = member(record, "success");
            if (success && !success->is_null() && !success->is_boolean())
                throw WrongKindError("success is not a boolean");
            if (success && success->is_boolean() && success->get<bool>()) {
                _formatResult(port, request.operation, record);
            } else {
                const json* error = member(record, "error");
                if (error && !error->is_null() && !error->is_string())
                    throw WrongKindError("error is not a string");
                const QString message = error && error->is_string()
                                            ? QString::fromStdString(error->get_ref<const std::string&>())
                                            : QStringLiteral("Unknown error");
                sendLine(port, QStringLiteral("Error: ") + message);
                state.succeeded = false;
                state.lastError = message;
            }
        } catch (const json::exception&) {
            sendLine(port, *result);
        } catch (const WrongKindError&) {
            sendLine(port, *result);
        }
    }

    ffi.clearProgressCallback();
    ffi.clearLogCallback();
    if (request.stopToken.stop_requested())
        return;
    sendLine(port, state.succeeded ? QStringLiteral("Done.") : QStringLiteral("Completed with errors."));
    port.post(std::make_unique<CompletedMessage>(state.succeeded, state.lastError));
}

void OperationHandler::_formatResult(ReplyPort& replyPort, const QString& operation, const json& record) {
    if (operation == u"read") {
        sendFormattedLines(replyPort, textMember(record, "formatted"));
    } else if (operation == u"hash") {
        static const std::pair<const char*, const char*> digests[] = {{"sha1", "  SHA1: "},
                                                                      {"md5", "  MD5: "},
                                                                      {"crc32", "  CRC32: "},
                                                                      {"sha256", "  SHA256: "},
                                                                      {"xxh3", "  XXH3: "}};
        for (const json& track : arrayMember(record, "tracks")) {
            if (!track.is_object())
                throw WrongKindError("a track is not an object");
            QString line = QStringLiteral("Track ") + valueText(track, "track") + QStringLiteral(" (") +
                           valueText(track, "type") + QLatin1Char(')');
            for (const auto& [key, label] : digests) {
                const json* digest = member(track, key);
                if (digest && !digest->is_null())
                    line += QLatin1String(label) + valueText(digest);
            }
            sendLine(replyPort, line);
        }
    } else if (operation == u"extract") {
        sendLine(replyPort, QStringLiteral("Output: ") + valueText(record, "output_path"));
        sendLine(replyPort, QStringLiteral("Written: ") + valueText(record, "bytes_written") +
                                QStringLiteral(" bytes  Type: ") + valueText(record, "detected_type"));
        for (const json& file : arrayMember(record, "files"))
            sendLine(replyPort, QStringLiteral("  ") + valueText(&file));
    } else if (operation == u"compress") {
        const QString formatted = textMember(record, "formatted");
        if (!formatted.isEmpty()) {
            sendFormattedLines(replyPort, formatted);
            return;
        }
        sendLine(replyPort, QStringLiteral("Output: ") + valueText(record, "output_path"));
        sendLine(replyPort, QStringLiteral("Ratio: ") + valueText(record, "compression_ratio") +
                                QStringLiteral("  Codec: ") + valueText(record, "codec_used"));
    }
}
