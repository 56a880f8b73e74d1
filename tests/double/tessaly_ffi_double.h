/* Test controls of the stand-in engine, beside its nine engine entry points. Tests resolve them from
 * the same library file that the binding under test opens, so both see one state. */
#ifndef TESSALY_FFI_DOUBLE_H
#define TESSALY_FFI_DOUBLE_H

#include "engine/include/tessaly_ffi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How often something happened since the last reset: "calls" (operation entry points), "free", "bad_free"
 * (a pointer that is not a live record), "cancel", "version", "set_progress", "set_progress_null",
 * "set_log", "set_log_null", "progress_refused" (the progress callback returned 0). */
TESSALY_API int tessaly_double_count(const char* name);
typedef int (*tessaly_double_count_fn)(const char*);

/* Zeroes the counts and restores the version text. */
TESSALY_API void tessaly_double_reset(void);
typedef void (*tessaly_double_reset_fn)(void);

/* The text tessaly_version returns from now on (null allowed); must stay valid. */
TESSALY_API void tessaly_double_set_version(const char* version);
typedef void (*tessaly_double_set_version_fn)(const char*);

/* Returns once some `slow` step is waiting for tessaly_cancel. */
TESSALY_API void tessaly_double_wait_until_blocked(void);
typedef void (*tessaly_double_wait_until_blocked_fn)(void);

/* The number of `slow` steps waiting for tessaly_cancel now. */
TESSALY_API int tessaly_double_blocked_calls(void);
typedef int (*tessaly_double_blocked_calls_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* TESSALY_FFI_DOUBLE_H */
