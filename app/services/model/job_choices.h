#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <span>

#include "engine/include/tessaly_ffi.h"

// The options a job takes from a fixed set, each with one table of its values: the key (the word the settings
// file, the terminal and, for targets, codec modes and algorithms, the engine take) and the label the settings
// screen shows. A new choice is one enumerator and one row.

// The style of the sheets an extract writes; the values are the engine's own codes.
enum class CueStyle {
    chdman = TESSALY_CUE_CHDMAN,
    redump = TESSALY_CUE_REDUMP,
    redumpCatalog = TESSALY_CUE_REDUMP_CATALOG,
    cloneCd = TESSALY_CUE_CLONECD,
};

// How create picks its codecs: "best" tries every codec per hunk, "chdman" takes chdman's defaults, "automatic"
// lets the engine choose by the disc, "custom" passes the user's list.
enum class CodecMode { best, chdman, automatic, custom };

// The player a new CHD is made for; the engine then picks codecs, hunk size and media kind. "none" keeps the codec
// mode's choice.
enum class CompressTarget { none, pc, chdman, psp, ps2, ps2Android, fpga, noZstd };

// The lowest engine log level the output log shows; "none" shows no engine message.
enum class LogLevel { debug, info, warning, error, critical, none };

// The digests a hash job computes, in the order lines and reports show them.
enum class HashAlgorithm { sha1, md5, crc32, sha256, xxh3 };

// One value of an option with a fixed set of values: its key, its label on the screen, and for a target what it sets.
template <typename Enum> struct Choice {
    Enum value;
    const char* key;
    const char* label;
    const char* detail = "";
};

namespace JobChoices {

// The values of an option in the screen's order.
template <typename Enum> std::span<const Choice<Enum>> all();

template <typename Enum> QString keyOf(Enum value) {
    for (const Choice<Enum>& c : all<Enum>())
        if (c.value == value)
            return QLatin1String(c.key);
    return {};
}

// The choice of `key`, blanks around it and letter case aside; none for a key of no choice.
template <typename Enum> std::optional<Enum> ofKey(const QString& key) {
    const QString trimmed = key.trimmed();
    for (const Choice<Enum>& c : all<Enum>())
        if (trimmed.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0)
            return c.value;
    return std::nullopt;
}

// Every key of the option that has one, then `extra`, as "a, b, c" for help and error texts.
template <typename Enum> QString keyList(std::initializer_list<QString> extra = {}) {
    QStringList keys;
    for (const Choice<Enum>& c : all<Enum>())
        if (*c.key)
            keys << QLatin1String(c.key);
    keys << QStringList(extra);
    return keys.join(QStringLiteral(", "));
}

// What a target sets, in one line for the settings screen.
QString detailOf(CompressTarget target);

// Algorithms named in `names` (names of none left out, each once), and back.
QList<HashAlgorithm> algorithmsNamed(const QStringList& names);
QStringList algorithmKeys(const QList<HashAlgorithm>& algorithms);

} // namespace JobChoices

template <> std::span<const Choice<CueStyle>> JobChoices::all<CueStyle>();
template <> std::span<const Choice<CodecMode>> JobChoices::all<CodecMode>();
template <> std::span<const Choice<CompressTarget>> JobChoices::all<CompressTarget>();
template <> std::span<const Choice<LogLevel>> JobChoices::all<LogLevel>();
template <> std::span<const Choice<HashAlgorithm>> JobChoices::all<HashAlgorithm>();
