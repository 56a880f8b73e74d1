#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The process-wide settings store: one insertion-ordered map from dotted keys ("compress.hunk_size")
// to values, loaded once at start-up from tessaly.toml (or filled with defaults) and written back by
// save(). Readers always pass their own default; the store validates nothing. UI thread only.
class SettingsStore {
public:
    using Value = std::variant<QString, bool, QStringList>;
    using Entry = std::pair<QString, Value>;

    // Where the settings file may live. load() takes these from the running process; tests pass their own.
    struct Locations {
        QString executableDir;
        std::optional<QString> appData; // the APPDATA variable, when set
        QString appSupportDir;          // the per-user configuration directory of the application
    };

    // What the store knows of its keys, given by whoever makes it: the entries a start without a settings file
    // stores, in order, and the key that records a portable start.
    struct Defaults {
        std::vector<Entry> atStartup;
        QString modeKey;
    };

    // The process's store, made with the settings table's defaults (defined beside that table).
    static SettingsStore& instance();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Resolves the file location and reads the file, or stores the defaults when there is none.
    // Synchronous: it runs once, before the first window exists.
    void load();
    void load(const Locations& locations);
    // Reads the given file, or stores the defaults when there is none; never the portable one.
    void loadFile(const QString& path);

    // Writes every entry to the settings file atomically, in a background thread; saves run one
    // after another in call order. The future's result is empty on success, else the reason it failed.
    QFuture<QString> save();

    QString get(const QString& key, const QString& defaultValue) const;
    bool getBool(const QString& key, bool defaultValue) const;
    QStringList getList(const QString& key, const QStringList& defaultValue) const;
    void set(const QString& key, const Value& value);
    void setList(const QString& key, const QStringList& value);

    std::optional<QString> configPath() const { return _configPath; }
    // True when the settings file in use is the one beside the executable.
    bool isPortable() const { return _portable; }
    const std::vector<Entry>& entries() const { return _values; }

    // The file format, exposed for tests.
    static std::vector<Entry> parseText(const QString& content);
    static QString composeText(const std::vector<Entry>& entries);
    static QString textForm(const Value& value);

private:
    explicit SettingsStore(Defaults defaults) : _defaults(std::move(defaults)) {}

    QString _resolveConfigPath(const Locations& locations);
    void _readConfig();
    void _parseSimpleConfig(const QString& content);
    void _storeDefaults();

    const Defaults _defaults;
    std::vector<Entry> _values;
    QHash<QString, qsizetype> _index; // key -> position in _values
    std::optional<QString> _configPath;
    bool _portable = false;

    struct WriteState {
        std::mutex mutex;
        quint64 lastWritten = 0;
    };
    quint64 _saveSequence = 0;
    std::shared_ptr<WriteState> _writeState = std::make_shared<WriteState>();
};
