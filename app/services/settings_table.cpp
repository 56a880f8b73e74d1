/*
 * Keeps the settings' keys and defaults in one table and, beside it, the fixed choices of the
 * options that have them. Lookups find a setting's row, pick the default for the reader and pass
 * it to the store, whose own value takes precedence. The choice arrays pair an enum value with the
 * key used in settings and a text to show, and are handed out as spans. Hash algorithm names from
 * the store are turned into enum values by matching them against such an array.
 */
#include "services/settings_table.h"

#include <algorithm>
#include <optional>

namespace {

using Value = SettingsStore::Value;

// A row may fill either default alone: compress.codec is stored at start-up with no reader
// default, and compress.comp_codec is the reverse.
struct Row {
    Setting setting;
    const char* key;
    std::optional<Value> atStartup;                  // stored by load() when there is no file
    std::optional<Value> fallback;                   // passed by readers when the key is absent; none: nobody reads it
    // The initialiser lets a row leave this cell out, which means that a job gets the same default
    // as the screen.
    std::optional<Value> jobFallback = std::nullopt; // where a job passes another default than the screen
};

// Wraps a literal for a table cell, so that the cell holds text and the bare true and false cells
// hold a bool.
QString text(const char* value) {
    return QString::fromUtf8(value);
}

// Returns a reference to the one table, so rows found in it stay valid for as long as the program
// runs.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {Setting::appMode, "app.mode", text("install"), std::nullopt},
        {Setting::logLevel, "app.log_level", text("info"), text("info")},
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
        {Setting::compressCodec, "compress.codec", text("zstd"), std::nullopt},
        {Setting::compCodec, "compress.comp_codec", std::nullopt, text("best")},
        {Setting::liteCodec, "compress.lite_codec", std::nullopt, text("auto")},
        // The screen offers a starting list; a job that finds no saved list passes no codec at all.
        {Setting::liteCodecList, "compress.lite_codec_list", std::nullopt, text("zstd,lzma,zlib,huff"), text("")},
        {Setting::compressTarget, "compress.target", std::nullopt, text("")},
        {Setting::compressVerify, "compress.verify", std::nullopt, true},
        {Setting::compressTrashSources, "compress.trash_sources", std::nullopt, false},
        {Setting::hunkSize, "compress.hunk_size", text("0"), text("0")},
        {Setting::unitSize, "compress.unit_size", text("0"), text("0")},
        {Setting::threads, "compress.threads", text("0"), text("0")},
        {Setting::splitBin, "extract.split_bin", true, true},
        {Setting::cueStyle, "extract.cue_style", text("chdman"), text("chdman")},
        {Setting::extractSalvage, "extract.salvage", std::nullopt, false},
        {Setting::extractSbi, "extract.sbi", std::nullopt, false},
        {Setting::logRead, "log.read", std::nullopt, true},
        {Setting::logHash, "log.hash", std::nullopt, true},
        {Setting::logCompress, "log.compress", std::nullopt, true},
        {Setting::resultFormat, "result.format", text("text"), std::nullopt},
    };
    return table;
}

// A linear search for the first row with this enumerator. A new setting must get its row together
// with its enumerator, because a failed search is not caught before the dereference.
const Row& row(Setting setting) {
    const std::vector<Row>& table = rows();
    return *std::find_if(table.begin(), table.end(), [setting](const Row& r) { return r.setting == setting; });
}

} // namespace

QString SettingsTable::key(Setting setting) {
    return QString::fromUtf8(row(setting).key);
}

// A job's own default comes first, then the common one, then an empty text. For cueStyle both
// readers get "chdman", as the row names no job default.
SettingsStore::Value SettingsTable::fallback(Setting setting, Reader reader) {
    const Row& r = row(setting);
    if (reader == Reader::job && r.jobFallback)
        return *r.jobFallback;
    // With no fallback the result is a QString, so a caller that takes another type out of it with
    // std::get would throw.
    return r.fallback.value_or(QString());
}

// Walks the table from top to bottom, so moving a row also moves its entry in the result. A
// setting with only a reader default, such as log.read, gives no entry.
std::vector<SettingsStore::Entry> SettingsTable::startupDefaults() {
    std::vector<SettingsStore::Entry> entries;
    for (const Row& r : rows())
        if (r.atStartup)
            entries.emplace_back(QString::fromUtf8(r.key), *r.atStartup);
    return entries;
}

// Key and default come from the same row. A bool or list default is turned into text first,
// because it is passed to a text getter.
QString SettingsTable::text(const SettingsStore& store, Setting setting, Reader reader) {
    return store.get(key(setting), SettingsStore::textForm(fallback(setting, reader)));
}

// Asks for the screen's default, so a job default given to a bool row would have no effect here.
// With the key absent, compress.verify reads as true and extract.sbi as false.
bool SettingsTable::flag(const SettingsStore& store, Setting setting) {
    const Value value = fallback(setting);
    const bool* defaultFlag = std::get_if<bool>(&value);
    return store.getBool(key(setting), defaultFlag && *defaultFlag);
}

namespace {

// The middle text is the key kept in settings. Changing one would leave values already saved under
// the old key without a match, while the last text can be reworded freely.
constexpr Choice<CueStyle> kCueStyles[] = {
    {CueStyle::chdman, "chdman", "chdman (default)"},
    {CueStyle::redump, "redump", "redump"},
    {CueStyle::redumpCatalog, "redump_catalog", "redump + catalog"},
    {CueStyle::cloneCd, "clonecd", "CloneCD"},
};

// Comp offers the first two, Lite the last two.
constexpr Choice<CodecMode> kCodecModes[] = {
    {CodecMode::best, "best", "Max compression (--best)"},
    {CodecMode::chdman, "chdman", "chdman-compatible defaults (--chdman)"},
    {CodecMode::automatic, "auto", "Auto (detect media/platform and choose codecs)"},
    {CodecMode::custom, "custom", "Custom codec list"},
};

// The keys are the engine's own target keys; the empty key keeps the Comp/Lite choice.
constexpr Choice<CompressTarget> kCompressTargets[] = {
    {CompressTarget::none, "", "None: use the Comp/Lite choice"},
    {CompressTarget::pc, "pc", "Emulators on a computer"},
    {CompressTarget::chdman, "chdman", "The reference tool's defaults"},
    {CompressTarget::psp, "psp", "PSP emulators"},
    {CompressTarget::ps2, "ps2", "PS2 emulators on a computer"},
    {CompressTarget::ps2Android, "ps2-android", "PS2 emulators on Android"},
    {CompressTarget::fpga, "fpga", "FPGA and low-power CD players"},
    {CompressTarget::noZstd, "no-zstd", "Any reader (no Zstandard)"},
};

// The levels rise from debug to critical, and none stands last.
constexpr Choice<LogLevel> kLogLevels[] = {
    {LogLevel::debug, "debug", "Debug"},          {LogLevel::info, "info", "Info"},
    {LogLevel::warning, "warning", "Warning"},    {LogLevel::error, "error", "Error"},
    {LogLevel::critical, "critical", "Critical"}, {LogLevel::none, "none", "None"},
};

// These keys are what algorithms() compares stored names with. The comparison ignores case, so two
// keys must differ in more than case.
constexpr Choice<HashAlgorithm> kHashAlgorithms[] = {
    {HashAlgorithm::sha1, "sha1", "SHA-1"},   {HashAlgorithm::md5, "md5", "MD5"},
    {HashAlgorithm::crc32, "crc32", "CRC32"}, {HashAlgorithm::sha256, "sha256", "SHA-256"},
    {HashAlgorithm::xxh3, "xxh3", "XXH3"},
};

} // namespace

// The span refers to the constant array and copies nothing, and the array lives as long as the
// program. A new option type needs its own array and a specialisation like this one.
template <> std::span<const Choice<CueStyle>> SettingsTable::choices<CueStyle>() {
    return kCueStyles;
}

// Returns the modes of Comp and Lite together. Which part to offer is left to the caller and goes
// by position, so the order of the array matters.
template <> std::span<const Choice<CodecMode>> SettingsTable::choices<CodecMode>() {
    return kCodecModes;
}

template <> std::span<const Choice<CompressTarget>> SettingsTable::choices<CompressTarget>() {
    return kCompressTargets;
}

template <> std::span<const Choice<LogLevel>> SettingsTable::choices<LogLevel>() {
    return kLogLevels;
}

template <> std::span<const Choice<HashAlgorithm>> SettingsTable::choices<HashAlgorithm>() {
    return kHashAlgorithms;
}

// The result follows the order of the stored names, not that of the choices. Blanks and case are
// ignored, and unknown or repeated names are dropped: " SHA256 ", "md5", "foo", "sha256" gives
// sha256, md5. If no name matches, the list is empty.
QList<HashAlgorithm> SettingsTable::algorithms(const SettingsStore& store) {
    QList<HashAlgorithm> out;
    for (const QString& name : store.getList(std::get<QStringList>(fallback(Setting::hashAlgorithms))))
        for (const Choice<HashAlgorithm>& c : kHashAlgorithms)
            if (name.trimmed().compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0 && !out.contains(c.value))
                out.append(c.value);
    return out;
}

// The way back from algorithms(): one key for each entry, in the same order. Repeated entries are
// kept, since only the reading side removes them.
QStringList SettingsTable::algorithmKeys(const QList<HashAlgorithm>& algorithms) {
    QStringList keys;
    for (HashAlgorithm algorithm : algorithms)
        keys.append(keyOf(algorithm));
    return keys;
}
