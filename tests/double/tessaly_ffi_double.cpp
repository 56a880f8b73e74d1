#include "tessaly_ffi.h"

#include <cstdlib>

extern "C" {
TESSALY_API char* tessaly_read(const char*) { return nullptr; }
TESSALY_API char* tessaly_hash(const char*, const char*) { return nullptr; }
TESSALY_API char* tessaly_extract(const char*, const char*, int32_t, int32_t) { return nullptr; }
TESSALY_API char* tessaly_compress(const char*, const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return nullptr;
}
TESSALY_API void tessaly_free(char* record) { std::free(record); }
TESSALY_API void tessaly_cancel(void) {}
TESSALY_API const char* tessaly_version(void) { return "double"; }
TESSALY_API void tessaly_set_progress_callback(tessaly_progress_callback) {}
TESSALY_API void tessaly_set_log_callback(tessaly_log_callback) {}
}
