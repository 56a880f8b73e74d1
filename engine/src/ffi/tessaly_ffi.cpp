#include "tessaly_ffi.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace {

char* toRecord(const nlohmann::json& record) {
    const std::string text = record.dump();
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char* notYet() { return toRecord({{"success", false}, {"error", "Not implemented yet"}}); }

} // namespace

extern "C" {

TESSALY_API char* tessaly_read(const char*) { return notYet(); }
TESSALY_API char* tessaly_hash(const char*, const char*) { return notYet(); }
TESSALY_API char* tessaly_extract(const char*, const char*, int32_t, int32_t) { return notYet(); }
TESSALY_API char* tessaly_compress(const char*, const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return notYet();
}
TESSALY_API void tessaly_free(char* record) { std::free(record); }
TESSALY_API void tessaly_cancel(void) {}
TESSALY_API const char* tessaly_version(void) { return TESSALY_VERSION; }
TESSALY_API void tessaly_set_progress_callback(tessaly_progress_callback) {}
TESSALY_API void tessaly_set_log_callback(tessaly_log_callback) {}
}
