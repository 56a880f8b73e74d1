#include "services/model/job_choices.h"

namespace {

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

constexpr Choice<LogLevel> kLogLevels[] = {
    {LogLevel::debug, "debug", "Debug"},          {LogLevel::info, "info", "Info"},
    {LogLevel::warning, "warning", "Warning"},    {LogLevel::error, "error", "Error"},
    {LogLevel::critical, "critical", "Critical"}, {LogLevel::none, "none", "None"},
};

constexpr Choice<HashAlgorithm> kHashAlgorithms[] = {
    {HashAlgorithm::sha1, "sha1", "SHA-1"},   {HashAlgorithm::md5, "md5", "MD5"},
    {HashAlgorithm::crc32, "crc32", "CRC32"}, {HashAlgorithm::sha256, "sha256", "SHA-256"},
    {HashAlgorithm::xxh3, "xxh3", "XXH3"},
};

} // namespace

template <> std::span<const Choice<CueStyle>> JobChoices::all<CueStyle>() {
    return kCueStyles;
}

template <> std::span<const Choice<CodecMode>> JobChoices::all<CodecMode>() {
    return kCodecModes;
}

template <> std::span<const Choice<CompressTarget>> JobChoices::all<CompressTarget>() {
    return kCompressTargets;
}

template <> std::span<const Choice<LogLevel>> JobChoices::all<LogLevel>() {
    return kLogLevels;
}

template <> std::span<const Choice<HashAlgorithm>> JobChoices::all<HashAlgorithm>() {
    return kHashAlgorithms;
}

QList<HashAlgorithm> JobChoices::algorithmsNamed(const QStringList& names) {
    QList<HashAlgorithm> out;
    for (const QString& name : names)
        if (const std::optional<HashAlgorithm> algorithm = ofKey<HashAlgorithm>(name);
            algorithm && !out.contains(*algorithm))
            out.append(*algorithm);
    return out;
}

QStringList JobChoices::algorithmKeys(const QList<HashAlgorithm>& algorithms) {
    QStringList keys;
    for (HashAlgorithm algorithm : algorithms)
        keys.append(keyOf(algorithm));
    return keys;
}
