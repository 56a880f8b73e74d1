/* Tessaly engine: CHD reading, creating, extracting and hashing behind a C interface.
 *
 * Texts are NUL-terminated UTF-8. Every operation returns a JSON object text (the result record)
 * that the caller releases with tessaly_free; null means failure without a record. Operations are
 * synchronous and may run on any thread, several at once.
 *
 * Parents. A child (delta) CHD takes part of its data from a parent CHD, which may be a child itself. The
 * input_path of every operation is a plain path, or a file URI whose query says where parents may be:
 *     file:///games/child.chd?parent-dir=/games/parents&parent-dir=/more&parent=/games/base.chd
 * The path and the values are percent-decoded ("%", "?" and "&" in them must be escaped as %25, %3F, %26).
 * parent (a file) and parent-dir (a folder, searched with its subfolders two levels down) may repeat: the files
 * are looked at first, then the child's own folder, then the folders in order. A candidate is taken only when the
 * overall SHA-1 in its header equals the one the child names, and chains are followed up to 16 parents. The records of
 * all four operations carry parents: the files of the input's parents, nearest first ([] for a CHD that holds all its
 * data); a caller may pass them as parent=... for the next inputs of the same job, to spare the search. A child whose
 * parent is not found fails with "<file>: Needs its parent CHD (SHA-1 ...); looked in <folders>" (tessaly_read instead
 * says so on its Parent line); a chain that loops names the files. */
#ifndef TESSALY_FFI_H
#define TESSALY_FFI_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(TESSALY_FFI_BUILD)
#define TESSALY_API __declspec(dllexport)
#else
#define TESSALY_API __declspec(dllimport)
#endif
#else
#define TESSALY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Levels passed to the log callback. */
#define TESSALY_LOG_DEBUG 0
#define TESSALY_LOG_INFO 1
#define TESSALY_LOG_WARNING 2
#define TESSALY_LOG_ERROR 3

/* Cue styles for tessaly_extract and tessaly_compress. */
#define TESSALY_CUE_CHDMAN 0
#define TESSALY_CUE_REDUMP 1
#define TESSALY_CUE_REDUMP_CATALOG 2
/* Extract only: a CloneCD set (.ccd, .img, .sub) in place of CUE/BIN for a CD. */
#define TESSALY_CUE_CLONECD 3

/* Flags of tessaly_extract's split_bin argument. */
#define TESSALY_EXTRACT_SPLIT 1 /* one BIN per track */
/* A damaged CHD: write the intact tracks' files (no sheet), fail naming the tracks left out. */
#define TESSALY_EXTRACT_SALVAGE 2
#define TESSALY_EXTRACT_SBI 4 /* also a .sbi of the sectors whose Q CRC fails, when the CHD keeps a subchannel */

/* Called only on the thread that made the operation call, during that call, with byte counts of
 * the operation's work. Returns 1, or 0 when the caller failed to handle the report. */
typedef int32_t (*tessaly_progress_callback)(uint64_t done, uint64_t total);

/* May be called from any thread at any time; msg is valid only during the call and may be null. */
typedef void (*tessaly_log_callback)(int32_t level, const char* msg);

/* Record: success, error, formatted (a readable summary, ending with compatibility lines), compatibility
 * [{target, title, suits, reason}] for the targets made for the CHD's media, parents, metadata [{tag, index, flags,
 * bytes, text | hex}]: every metadata entry in the CHD's order; tag is its four characters ("0x4142FF44" when one is
 * not printable), index its place among entries of that tag, bytes its length; text the whole value when it is
 * printable UTF-8 (a stored NUL dropped), else hex of its first 256 bytes. A CHD without media metadata is "Raw";
 * a laserdisc is "A/V (laserdisc)", with its frames, frame rate, size and audio in formatted. */
TESSALY_API char* tessaly_read(const char* input_path);

/* algorithms: names joined by "," from sha1, md5, crc32, sha256, xxh3; empty means sha1. A laserdisc A/V CHD is
 * refused, as by tessaly_extract and tessaly_compress: its data is video, not a disc or disk image.
 * Record: success, error, detected_type, parents, tracks [{track, type, size, sha1?, md5?, crc32?, sha256?, xxh3?}],
 * redump_cue (CD only: the sheet a split redump-style extract writes; its k-th FILE line names track k).
 * A damaged CHD: success false, error, damage {hunks, total_hunks, placed, tracks [{track, type, intact,
 * ranges [{start, end, hunks}], more_ranges?}], lines}; damaged tracks give "damaged" for each digest. Damage a
 * child reads from its parent is counted in the error, which names the parent. */
TESSALY_API char* tessaly_hash(const char* input_path, const char* algorithms);

/* output_dir empty: the CHD's folder. split_bin: TESSALY_EXTRACT_* flags (1 or 0 as before). cue_style:
 * TESSALY_CUE_*. A CD whose CHD keeps a subchannel also gets a CloneCD .sub beside its tracks. A DVD is written
 * as .iso, a hard disk as .img, raw data (a CHD without media metadata) as .bin.
 * Record: success, error, output_path, bytes_written, detected_type, parents, files (the .sub and .sbi included); on a
 * damaged CHD with TESSALY_EXTRACT_SALVAGE, left_out [track numbers] and damage (as tessaly_hash) in place of
 * output_path. */
TESSALY_API char* tessaly_extract(const char* input_path, const char* output_dir, int32_t split_bin, int32_t cue_style);

/* output_path empty, codec empty, hunk_size/unit_size/threads 0: the engine chooses. unit_size is a hard-disk
 * image's sector size; given for any file that is no image this engine knows (a .bin or .raw without its sheet
 * included), it stores the file as raw data in units of that size (at most 1 MiB), with no metadata.
 * codec: "<choice>[;option...]". choice: "chdman", "best", "auto", a list such as "zstd,lzma,flac", or a target
 * key, which sets codecs, hunk size (hunk_size is then ignored) and media kind for the player that will read
 * the CHD: pc (emulators on a computer), chdman (the reference tool's defaults), psp, ps2 (PS2 emulators on a
 * computer), ps2-android, fpga (FPGA and low-power CD players), no-zstd (any reader). Media a target is not made
 * for get the reference defaults. Options: "verify=0" skips reading the new CHD back (a CHD made from a CHD is
 * always read back); "parent=<file>" (percent-encoded as in input_path) makes the new CHDs children of that CHD:
 * every hunk it holds at any unit is stored as a reference to it, and the new CHD is read back through it. The
 * media's unit size must be the parent's. Unless one is given or a target sets one, the hunk size is the parent's, or
 * for changes scattered thinly a half, a quarter... of it down to one unit, when that stores half the bytes or less. An
 * input .chd is re-encoded losslessly; a child input is read through its parents and, without "parent=", becomes a CHD
 * that holds all its data. When the output CHD exists and its data SHA-1 equals the input's, nothing is written and the
 * record says skipped; any other existing file is an error and is left alone. Record: success, error, output_path,
 * compression_ratio, codec_used, formatted, skipped, verified, data_sha1, reencoded, target (when one was used), parent
 * (the new CHD's, for a child), sources (absolute UTF-8 paths of the files the input consists of, in the order opened,
 * the sheet first: track files, the .sub and .sbi read, the source CHD, or the archive itself, never its unpacked
 * members nor a child's parents), input_bytes (their total size), parents (an input child's). A failed create's record
 * also carries sources and input_bytes: the files found before the failure, which belong to the input. */
TESSALY_API char* tessaly_compress(const char* input_path, const char* output_path, const char* codec,
                                   int32_t hunk_size, int32_t unit_size, int32_t threads, int32_t cue_style,
                                   int32_t split_bin);

/* Releases a result record returned by one of the four operations; null is allowed. */
TESSALY_API void tessaly_free(char* record);

/* Ends every operation running now with the error "Cancelled"; later operations are not affected. */
TESSALY_API void tessaly_cancel(void);

/* The engine's version text, in static storage; never freed. */
TESSALY_API const char* tessaly_version(void);

/* Replace or remove (null) the callbacks. Each returns only when no call of the previous callback
 * is still running, so the caller may then release whatever that callback uses. Called from inside
 * a callback (either one, on the thread running it), a setter does not wait: it replaces the
 * callback and returns at once, while calls of the previous one, the caller's own included, may
 * still be running. */
TESSALY_API void tessaly_set_progress_callback(tessaly_progress_callback callback);
TESSALY_API void tessaly_set_log_callback(tessaly_log_callback callback);

#ifdef __cplusplus
}
#endif

#endif /* TESSALY_FFI_H */
