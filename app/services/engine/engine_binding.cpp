#include "services/engine/engine_binding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "services/engine/engine_record_reader.h"
#include "services/model/job_choices.h"

#include <mutex>
#include <shared_mutex>

struct EngineBinding::ProgressCallable {
    ProgressHandler onProgress;
};

struct EngineBinding::LogCallable {
    LogHandler onLog;
};

namespace {

// The engine's callbacks carry no user data, so the trampolines find their handler here. Progress runs only
// on the thread that made the engine call, so each thread has its own slot.
thread_local EngineBinding::ProgressCallable* threadProgressCallable = nullptr;

// Log may arrive on any engine thread at any time: one slot for the process, and replacing or clearing it
// waits until calls already inside the handler have left.
struct LogSlot {
    std::shared_mutex mutex;
    EngineBinding::LogCallable* callable = nullptr;
};

LogSlot& logSlot() {
    // Never destroyed: an engine thread may still log while the process exits.
    static LogSlot* const slot = new LogSlot;
    return *slot;
}

// A path as the engine's file URIs carry it: absolute, every byte but the unreserved ones and "/" escaped.
QByteArray uriText(const QString& path) {
    return QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
}

// The engine's input text: the path, or, when parents are to be looked for, a file URI that says where.
QByteArray inputText(const QString& path, const ParentSearch& parents) {
    if (parents.isEmpty())
        return path.toUtf8();
    QByteArray text = "file://" + uriText(path);
    char separator = '?';
    const auto add = [&text, &separator](const char* key, const QStringList& paths) {
        for (const QString& item : paths) {
            text += separator + QByteArray(key) + '=' + uriText(item);
            separator = '&';
        }
    };
    add("parent", parents.found);
    add("parent-dir", parents.folders);
    return text;
}

int32_t progressTrampoline(uint64_t done, uint64_t total) {
    EngineBinding::ProgressCallable* const callable = threadProgressCallable;
    if (!callable)
        return 0;
    try {
        callable->onProgress(static_cast<qint64>(done), static_cast<qint64>(total));
        return 1;
    } catch (...) {
        return 0;
    }
}

void logTrampoline(int32_t level, const char* msg) {
    // msg is valid only during this call.
    const QString text = msg ? QString::fromUtf8(msg) : QString();
    LogSlot& slot = logSlot();
    std::shared_lock lock(slot.mutex);
    if (!slot.callable)
        return;
    try {
        slot.callable->onLog(level, text);
    } catch (...) {
        // Nothing may unwind into the engine.
    }
}

QString executableDirectory() {
    // Read without QCoreApplication where possible: its cached path is not safe to fill from several threads.
    static const QString directory = [] {
#if defined(Q_OS_LINUX)
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        if (!executable.isEmpty())
            return QFileInfo(executable).absolutePath();
#endif
        return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    }();
    return directory;
}

} // namespace

EngineBinding::EngineBinding() = default;

EngineBinding::~EngineBinding() {
    if (_progressCallable)
        clearProgressCallback();
    if (_logCallable)
        clearLogCallback();
}

EngineBinding& EngineBinding::instance() {
    thread_local EngineBinding binding;
    return binding;
}

void EngineBinding::setLibraryPath(const QString& libraryPath) {
    if (!_loaded)
        _libraryPath = libraryPath;
}

bool EngineBinding::load() {
    if (_loaded)
        return true;
    if (!_openLibrary())
        return false;
    _loaded = _bind(_read, "tessaly_read") && _bind(_hash, "tessaly_hash") && _bind(_extract, "tessaly_extract") &&
              _bind(_compress, "tessaly_compress") && _bind(_free, "tessaly_free") &&
              _bind(_cancel, "tessaly_cancel") && _bind(_version, "tessaly_version") &&
              _bind(_setProgress, "tessaly_set_progress_callback") && _bind(_setLog, "tessaly_set_log_callback");
    if (!_loaded)
        _lib.unload();
    return _loaded;
}

bool EngineBinding::_openLibrary() {
    QStringList candidates;
    if (!_libraryPath.isEmpty()) {
        candidates << _libraryPath;
    } else {
        // QLibrary adds the platform's prefix and suffix: libtessaly_ffi.so, tessaly_ffi.dll.
        const QString besideExecutable = executableDirectory();
        if (!besideExecutable.isEmpty())
            candidates << QDir(besideExecutable).filePath(QStringLiteral("tessaly_ffi"));
        candidates << QStringLiteral("tessaly_ffi");
    }
    for (const QString& candidate : candidates) {
        _lib.setFileName(candidate);
        if (_lib.load())
            return true;
    }
    return false;
}

template <typename Entry> bool EngineBinding::_bind(Entry& entry, const char* name) {
    entry = reinterpret_cast<Entry>(_lib.resolve(name));
    return entry != nullptr;
}

std::optional<QString> EngineBinding::_takeRecord(char* record) {
    if (!record)
        return std::nullopt;
    QString text = QString::fromUtf8(record);
    _free(record);
    return text;
}

ReadResult EngineBinding::read(const QString& inputPath, const ParentSearch& parents) {
    if (!_loaded)
        return {};
    char* record;
    {
        const QByteArray path = inputText(inputPath, parents);
        record = _read(path.constData());
    }
    return EngineRecordReader::read(_takeRecord(record));
}

HashResult EngineBinding::hash(const QString& inputPath, const QList<HashAlgorithm>& algorithms,
                               const ParentSearch& parents) {
    if (!_loaded)
        return {};
    char* record;
    {
        const QByteArray path = inputText(inputPath, parents);
        const QByteArray names = JobChoices::algorithmKeys(algorithms).join(QLatin1Char(',')).toUtf8();
        record = _hash(path.constData(), names.constData());
    }
    return EngineRecordReader::hash(_takeRecord(record));
}

ExtractResult EngineBinding::extract(const QString& inputPath, const ExtractOptions& options,
                                     const ParentSearch& parents) {
    if (!_loaded)
        return {};
    char* record;
    {
        const QByteArray path = inputText(inputPath, parents);
        const QByteArray folder = options.outputFolder.toUtf8();
        const int32_t flags = (options.splitBin ? TESSALY_EXTRACT_SPLIT : 0) |
                              (options.salvage ? TESSALY_EXTRACT_SALVAGE : 0) | (options.sbi ? TESSALY_EXTRACT_SBI : 0);
        record = _extract(path.constData(), folder.constData(), flags, int32_t(options.cueStyle));
    }
    return EngineRecordReader::extract(_takeRecord(record));
}

CreateResult EngineBinding::compress(const QString& inputPath, const CreateOptions& options,
                                     const ParentSearch& parents) {
    if (!_loaded)
        return {};
    // The engine's codec text: a target's key, a mode's name, or the user's list (empty: its own choice); then
    // its options. A target sets the hunk size itself.
    const bool targeted = options.target != CompressTarget::none;
    QString codec = targeted                                 ? JobChoices::keyOf(options.target)
                    : options.codecMode == CodecMode::custom ? options.codecList
                                                             : JobChoices::keyOf(options.codecMode);
    if (!options.verify)
        codec += QStringLiteral(";verify=0");
    QByteArray codecText = codec.toUtf8();
    if (!options.parent.isEmpty())
        codecText += ";parent=" + uriText(options.parent);
    char* record;
    {
        const QByteArray path = inputText(inputPath, parents);
        const QByteArray folder = options.outputFolder.toUtf8();
        // Creation has no use for the sheet style and split arguments; they get the engine's defaults.
        record = _compress(path.constData(), folder.constData(), codecText.constData(), targeted ? 0 : options.hunkSize,
                           options.unitSize, options.threads, TESSALY_CUE_CHDMAN, TESSALY_EXTRACT_SPLIT);
    }
    return EngineRecordReader::create(_takeRecord(record));
}

std::optional<QString> EngineBinding::version() {
    if (!_loaded)
        return std::nullopt;
    // The engine's own static text: copied, never handed back.
    const char* text = _version();
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

void EngineBinding::cancel() {
    if (_loaded)
        _cancel();
}

void EngineBinding::installProgressCallback(ProgressHandler onProgress) {
    if (!_loaded)
        return;
    _closeProgressCallable();
    _progressCallable = std::make_unique<ProgressCallable>(ProgressCallable{std::move(onProgress)});
    threadProgressCallable = _progressCallable.get();
    _setProgress(&progressTrampoline);
}

void EngineBinding::clearProgressCallback() {
    if (!_loaded)
        return;
    _setProgress(nullptr);
    _closeProgressCallable();
}

void EngineBinding::_closeProgressCallable() {
    if (!_progressCallable)
        return;
    if (threadProgressCallable == _progressCallable.get())
        threadProgressCallable = nullptr;
    _progressCallable.reset();
}

void EngineBinding::installLogCallback(LogHandler onLog) {
    if (!_loaded)
        return;
    _closeLogCallable();
    _logCallable = std::make_unique<LogCallable>(LogCallable{std::move(onLog)});
    {
        LogSlot& slot = logSlot();
        std::unique_lock lock(slot.mutex);
        slot.callable = _logCallable.get();
    }
    // Not under the slot's lock: the engine's setter waits for log calls that may be waiting for that lock.
    _setLog(&logTrampoline);
}

void EngineBinding::clearLogCallback() {
    if (!_loaded)
        return;
    _setLog(nullptr);
    _closeLogCallable();
}

void EngineBinding::_closeLogCallable() {
    if (!_logCallable)
        return;
    {
        LogSlot& slot = logSlot();
        std::unique_lock lock(slot.mutex);
        if (slot.callable == _logCallable.get())
            slot.callable = nullptr;
    }
    _logCallable.reset();
}
