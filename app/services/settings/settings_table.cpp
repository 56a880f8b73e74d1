/*
 * Holds one table that ties each setting to its key and defaults, and answers lookups from it. The
 * store is built from the rows that have a start-up value. Readers then go through the typed
 * helpers, which find the row, take its default and hand key and default to the store, so a stored
 * value wins over the table. The table is built on first use and never changes afterwards.
 */
#include "services/settings/settings_table.h"

#include <algorithm>
#include <optional>

namespace {

using Value = SettingsStore::Value;

// The two defaults are independent: output.hash_output_dir is stored at start-up but has no reader
// default, while output.log_output_dir has a reader default and is not stored.
struct Row {
    Setting setting;
    const char* key;
    std::optional<Value> atStartup;                  // stored by load() when there is no file
    std::optional<Value> fallback;                   // passed by readers when the key is absent; none: nobody reads it
    std::optional<Value> jobFallback = std::nullopt; // where a job passes another default than the screen
};

// Makes the cell a QString explicitly, so that which alternative of Value it takes does not rest
// on the conversions of a char pointer.
QString text(const char* value) {
    return QString::fromUtf8(value);
}

const std::vector<Row>& rows() {
    // A local static is built at the first call, so the table is ready even when instance() is
    // first reached from another file's static initialisation.
    static const std::vector<Row> table = {
        {Setting::appMode, "app.mode", text("install"), std::nullopt},
        {Setting::logLevel, "app.log_level", text("info"), text("info")},
        {Setting::parentFolders, "app.parent_dirs", std::nullopt, QStringList{}},
        {Setting::extractOutputDir, "output.extract_output_dir", text(""), text("")},
        {Setting::compressOutputDir, "output.compress_output_dir", text(""), text("")},
        {Setting::hashOutputDir, "output.hash_output_dir", text("desktop"), std::nullopt},
        {Setting::logOutputDir, "output.log_output_dir", std::nullopt, text("desktop")},
        {Setting::hashAlgorithms, "hash.algorithms", QStringList{"sha1"}, QStringList{"sha1"}},
        {Setting::hashOutputFormat, "hash.output_format", text("text"), std::nullopt},
        {Setting::hashLogSvg, "hash.log_svg", std::nullopt, false},
        {Setting::hashLogLog, "hash.log_log", std::nullopt, true},
        {Setting::hashLogJson, "hash.log_json", std::nullopt, false},
        {Setting::hashDatPath, "hash.dat_path", std::nullopt, text("")},
        {Setting::hashRenameToDat, "hash.rename_to_dat", std::nullopt, false},
        {Setting::hashRehash, "hash.rehash", std::nullopt, false},
        {Setting::hashRereadDays, "hash.reread_days", std::nullopt, text("0")},
        {Setting::compressCodec, "compress.codec", text("zstd"), std::nullopt},
        {Setting::compCodec, "compress.comp_codec", std::nullopt, text("best")},
        {Setting::liteCodec, "compress.lite_codec", std::nullopt, text("auto")},
        // The screen offers a starting list; a job that finds no saved list passes no codec at all.
        {Setting::liteCodecList, "compress.lite_codec_list", std::nullopt, text("zstd,lzma,zlib,huff"), text("")},
        {Setting::compressTarget, "compress.target", std::nullopt, text("")},
        {Setting::compressVerify, "compress.verify", std::nullopt, true},
        {Setting::compressTrashSources, "compress.trash_sources", std::nullopt, false},
        {Setting::compressParent, "compress.parent", std::nullopt, text("")},
        {Setting::hunkSize, "compress.hunk_size", text("0"), text("0")},
        {Setting::unitSize, "compress.unit_size", text("0"), text("0")},
        {Setting::threads, "compress.threads", text("0"), text("0")},
        {Setting::splitBin, "extract.split_bin", true, true},
        {Setting::cueStyle, "extract.cue_style", text("chdman"), text("chdman")},
        {Setting::extractSalvage, "extract.salvage", std::nullopt, false},
        {Setting::extractSbi, "extract.sbi", std::nullopt, false},
        {Setting::mountCacheMb, "mount.cache_mb", std::nullopt, text("64")},
        {Setting::logRead, "log.read", std::nullopt, true},
        {Setting::logHash, "log.hash", std::nullopt, true},
        {Setting::logCompress, "log.compress", std::nullopt, true},
        {Setting::resultFormat, "result.format", text("text"), std::nullopt},
    };
    return table;
}

// Searches by enumerator, so the row order need not follow the enum. The result is dereferenced
// without a test for the end, so each Setting passed in must have a row.
const Row& row(Setting setting) {
    const std::vector<Row>& table = rows();
    return *std::find_if(table.begin(), table.end(), [setting](const Row& r) { return r.setting == setting; });
}

} // namespace

QString SettingsTable::key(Setting setting) {
    return QString::fromUtf8(row(setting).key);
}

SettingsStore::Value SettingsTable::fallback(Setting setting, Reader reader) {
    const Row& r = row(setting);
    // Tests whether a job default is present, not what it holds. For liteCodecList the screen gets
    // "zstd,lzma,zlib,huff" and a job gets the empty text.
    if (reader == Reader::job && r.jobFallback)
        return *r.jobFallback;
    return r.fallback.value_or(QString());
}

// Table order becomes the order of the stored entries: app.mode, then app.log_level, and so on.
// Rows without a start-up value are passed over.
SettingsStore::Defaults SettingsTable::storeDefaults() {
    SettingsStore::Defaults defaults{{}, key(Setting::appMode)};
    for (const Row& r : rows())
        if (r.atStartup)
            defaults.atStartup.emplace_back(QString::fromUtf8(r.key), *r.atStartup);
    return defaults;
}

// The process's one store, given the table's defaults: the store itself knows no key.
SettingsStore& SettingsStore::instance() {
    // Constructed once, on the first call, and not loaded here: load() is a separate step.
    static SettingsStore store(SettingsTable::storeDefaults());
    return store;
}

// The store's getter wants a text default, so textForm() converts the fallback whatever type the
// row holds.
QString SettingsTable::text(const SettingsStore& store, Setting setting, Reader reader) {
    return store.get(key(setting), SettingsStore::textForm(fallback(setting, reader)));
}

bool SettingsTable::flag(const SettingsStore& store, Setting setting) {
    const Value value = fallback(setting);
    // Gives null when the fallback is no bool, and the default is then false. The pointer refers
    // into the local value, which must outlive it.
    const bool* defaultFlag = std::get_if<bool>(&value);
    return store.getBool(key(setting), defaultFlag && *defaultFlag);
}

// The setting's fallback must be a string list, or std::get throws, even when the key is stored.
// Entries that survive the filter keep their surrounding blanks.
QStringList SettingsTable::list(const SettingsStore& store, Setting setting) {
    QStringList entries = store.getList(key(setting), std::get<QStringList>(fallback(setting)));
    entries.removeIf([](const QString& entry) { return entry.trimmed().isEmpty(); });
    return entries;
}

QList<HashAlgorithm> SettingsTable::algorithms(const SettingsStore& store) {
    // The local name hides the member function key(), hence the qualified call.
    const QString key = SettingsTable::key(Setting::hashAlgorithms);
    return JobChoices::algorithmsNamed(store.getList(key, std::get<QStringList>(fallback(Setting::hashAlgorithms))));
}
