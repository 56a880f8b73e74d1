/*
 * Holds one constant table per option and hands each out as a span through all<Enum>(), which the
 * header's keyOf(), ofKey() and keyList() walk. These lookups take the first row that matches, so
 * a value or key must not occur twice in a table, not even in different letter case. Row order is
 * what callers iterate in, so moving a row changes the lists built from it.
 */
#include "services/model/job_choices.h"

namespace {

// A key cannot be derived from its enumerator: redumpCatalog is written "redump_catalog". A value
// without a row gets an empty key from keyOf().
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

// The keys are the engine's own target keys, the labels the players users know, as the engine's Read names them too;
// the empty key keeps the Comp/Lite choice. Media a target is not made for get the reference defaults.
constexpr Choice<CompressTarget> kCompressTargets[] = {
    {CompressTarget::none, "", "None: use the Comp/Lite choice"},
    {CompressTarget::pc, "pc", "Emulators on a computer \u2014 RetroArch, DuckStation",
     "Sets every codec tried per hunk, 32-frame CD hunks and 16 KiB DVD hunks: the smallest files"},
    {CompressTarget::chdman, "chdman", "chdman defaults (MAME)",
     "Sets chdman's own codecs, 8-frame CD hunks and 4 KiB DVD hunks: what every reader opens"},
    {CompressTarget::psp, "psp", "PSP \u2014 PPSSPP", "Sets LZMA and Deflate in 2 KiB hunks for UMD images"},
    {CompressTarget::ps2, "ps2", "PS2 \u2014 PCSX2",
     "Sets CD Zstandard and CD FLAC in 8-frame CD hunks, Zstandard in 2 KiB DVD hunks, and PS2 DVDs as DVD CHDs"},
    {CompressTarget::ps2Android, "ps2-android", "PS2 on Android \u2014 NetherSX2/AetherSX2",
     "Sets CD Deflate and CD FLAC in 8-frame CD hunks, Deflate in 4 KiB DVD hunks, and PS2 DVDs as DVD CHDs"},
    {CompressTarget::fpga, "fpga", "FPGA \u2014 MiSTer", "Sets CD Zstandard and CD FLAC in 4-frame CD hunks"},
    {CompressTarget::noZstd, "no-zstd", "no Zstandard \u2014 older cores",
     "Sets every codec but Zstandard tried per hunk, 8-frame CD hunks and 4 KiB DVD hunks"},
};

constexpr Choice<LogLevel> kLogLevels[] = {
    {LogLevel::debug, "debug", "Debug"},          {LogLevel::info, "info", "Info"},
    {LogLevel::warning, "warning", "Warning"},    {LogLevel::error, "error", "Error"},
    {LogLevel::critical, "critical", "Critical"}, {LogLevel::none, "none", "None"},
};

// Only the first string is matched by ofKey(): " SHA1 " finds the first row, but the label "SHA-1"
// finds none.
constexpr Choice<HashAlgorithm> kHashAlgorithms[] = {
    {HashAlgorithm::sha1, "sha1", "SHA-1"},   {HashAlgorithm::md5, "md5", "MD5"},
    {HashAlgorithm::crc32, "crc32", "CRC32"}, {HashAlgorithm::sha256, "sha256", "SHA-256"},
    {HashAlgorithm::xxh3, "xxh3", "XXH3"},
};

} // namespace

// The tables are local to this file, so the specialisations are defined here and declared in the
// header for other files to link to. The spans point at static arrays and stay valid for the whole
// run; callers own nothing.
template <> std::span<const Choice<CueStyle>> JobChoices::all<CueStyle>() {
    return kCueStyles;
}

template <> std::span<const Choice<CodecMode>> JobChoices::all<CodecMode>() {
    return kCodecModes;
}

// The row with the empty key takes part in lookups: ofKey() on an empty or blank text gives
// CompressTarget::none, while keyList() leaves that row out.
template <> std::span<const Choice<CompressTarget>> JobChoices::all<CompressTarget>() {
    return kCompressTargets;
}

template <> std::span<const Choice<LogLevel>> JobChoices::all<LogLevel>() {
    return kLogLevels;
}

template <> std::span<const Choice<HashAlgorithm>> JobChoices::all<HashAlgorithm>() {
    return kHashAlgorithms;
}

QString JobChoices::detailOf(CompressTarget target) {
    // A row that gives no detail, such as none, has the empty default of Choice, so the result is
    // empty for it just as for a value without a row.
    for (const Choice<CompressTarget>& c : kCompressTargets)
        if (c.value == target)
            return QString::fromUtf8(c.detail);
    return {};
}

QList<HashAlgorithm> JobChoices::algorithmsNamed(const QStringList& names) {
    QList<HashAlgorithm> out;
    // The result follows the order of `names`, not of the table, and keeps the first of any
    // repeats: "md5", "SHA1", "foo", "md5" gives md5, sha1. If no name is known the list is empty.
    for (const QString& name : names)
        if (const std::optional<HashAlgorithm> algorithm = ofKey<HashAlgorithm>(name);
            algorithm && !out.contains(*algorithm))
            out.append(*algorithm);
    return out;
}

QStringList JobChoices::algorithmKeys(const QList<HashAlgorithm>& algorithms) {
    QStringList keys;
    // Order and repeats are kept as given; only algorithmsNamed() removes duplicates.
    for (HashAlgorithm algorithm : algorithms)
        keys.append(keyOf(algorithm));
    return keys;
}
