#pragma once

#include "engine/include/tessaly_ffi.h"

// The options a job takes from a fixed set. Their keys in the settings file, their labels on the settings screen and
// their order live in the settings table (SettingsTable::choices); a new choice is one enumerator here and one row
// there.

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
