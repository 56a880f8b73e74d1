#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/include/tessaly_ffi.h"
#include "services/engine/engine_records.h"
#include "services/model/engine_options.h"

// The program's only door to the native engine: opens the library, binds its nine entry points, owns the
// memory on the program's side of every call, reads each result record once into its typed value and registers
// the progress and log callbacks.
//
// Each thread uses its own binding through instance(); all bindings open the same library file, so the
// engine's state (its callbacks, its cancel request) is shared by the whole process. The worker makes every
// engine call; the UI thread's binding only cancels.
class EngineBinding {
public:
    // Runs on the binding's own thread, inside an engine call. An exception stops here and the engine is
    // answered with 0.
    using ProgressHandler = std::function<void(qint64 done, qint64 total)>;
    // Runs on whatever thread the engine logs from, at once; must be safe on any thread, must not wait on
    // the worker and must not install or clear callbacks.
    using LogHandler = std::function<void(int level, const QString& message)>;

    EngineBinding();
    ~EngineBinding();
    EngineBinding(const EngineBinding&) = delete;
    EngineBinding& operator=(const EngineBinding&) = delete;

    // The calling thread's binding, created on first use (not loaded, no callbacks).
    static EngineBinding& instance();

    // The library file that the next load opens instead of searching; empty (the default) searches
    // libtessaly_ffi.so (tessaly_ffi.dll) beside the running executable, then by the platform's plain name.
    // Has no effect once loaded. Tests point bindings at a test double with it.
    void setLibraryPath(const QString& libraryPath);

    // Opens the library and binds all nine entry points; true when the binding is usable. A loaded binding
    // answers true at once; after a failure a later call tries again.
    bool load();
    bool isLoaded() const { return _loaded; }

    // The four operations give the typed result; its status is `missing` when the engine gave no record or the
    // binding is not loaded. An empty algorithm list means SHA-1. A child CHD's parents are looked for as `parents`
    // says (the engine always looks in the child's own folder).
    ReadResult read(const QString& inputPath, const ParentSearch& parents = {});
    HashResult hash(const QString& inputPath, const QList<HashAlgorithm>& algorithms, const ParentSearch& parents = {});
    ExtractResult extract(const QString& inputPath, const ExtractOptions& options, const ParentSearch& parents = {});
    CreateResult compress(const QString& inputPath, const CreateOptions& options, const ParentSearch& parents = {});
    std::optional<QString> version();
    // Asks the engine to end the operation in progress (from any thread's binding).
    void cancel();

    // Install replaces an earlier handler of the same kind; clear tells the engine before the handler goes.
    void installProgressCallback(ProgressHandler onProgress);
    void clearProgressCallback();
    void installLogCallback(LogHandler onLog);
    void clearLogCallback();

    // An installed handler as the engine's trampolines find it; defined with the binding.
    struct ProgressCallable;
    struct LogCallable;

private:
    using ReadEntry = char* (*)(const char*);
    using HashEntry = char* (*)(const char*, const char*);
    using ExtractEntry = char* (*)(const char*, const char*, int32_t, int32_t);
    using CompressEntry = char* (*)(const char*, const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t);
    using FreeEntry = void (*)(char*);
    using CancelEntry = void (*)();
    using VersionEntry = const char* (*)();
    using SetProgressEntry = void (*)(tessaly_progress_callback);
    using SetLogEntry = void (*)(tessaly_log_callback);

    bool _openLibrary();
    template <typename Entry> bool _bind(Entry& entry, const char* name);
    std::optional<QString> _takeRecord(char* record);
    void _closeProgressCallable();
    void _closeLogCallable();

    QLibrary _lib;
    bool _loaded = false;
    ReadEntry _read = nullptr;
    HashEntry _hash = nullptr;
    ExtractEntry _extract = nullptr;
    CompressEntry _compress = nullptr;
    FreeEntry _free = nullptr;
    CancelEntry _cancel = nullptr;
    VersionEntry _version = nullptr;
    SetProgressEntry _setProgress = nullptr;
    SetLogEntry _setLog = nullptr;
    std::unique_ptr<ProgressCallable> _progressCallable;
    std::unique_ptr<LogCallable> _logCallable;
    QString _libraryPath;
};
