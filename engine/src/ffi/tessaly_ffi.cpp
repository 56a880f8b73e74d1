#include "tessaly_ffi.h"

#include "ops/callback_slots.h"
#include "ops/engine_api.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Records cross the boundary as malloc'ed copies so that tessaly_free can release them with no C++ involved. An
// empty record (no memory left to build one) becomes null: failure without a record.
char* toRecord(const std::string& record) noexcept {
    if (record.empty())
        return nullptr;
    char* out = static_cast<char*>(std::malloc(record.size() + 1));
    if (out)
        std::memcpy(out, record.c_str(), record.size() + 1);
    return out;
}

} // namespace

extern "C" {

TESSALY_API char* tessaly_read(const char* input_path) {
    return toRecord(tessaly::EngineApi::read(input_path));
}

TESSALY_API char* tessaly_hash(const char* input_path, const char* algorithms) {
    return toRecord(tessaly::EngineApi::hash(input_path, algorithms));
}

TESSALY_API char* tessaly_extract(const char* input_path, const char* output_dir, int32_t split_bin,
                                  int32_t cue_style) {
    return toRecord(tessaly::EngineApi::extract(input_path, output_dir, split_bin, cue_style));
}

// cue_style and split_bin shape extracted sheets only; creation has no use for them.
TESSALY_API char* tessaly_compress(const char* input_path, const char* output_path, const char* codec,
                                   int32_t hunk_size, int32_t unit_size, int32_t threads, int32_t /*cue_style*/,
                                   int32_t /*split_bin*/) {
    return toRecord(tessaly::EngineApi::compress(input_path, output_path, codec, hunk_size, unit_size, threads));
}

TESSALY_API void tessaly_free(char* record) {
    std::free(record);
}

TESSALY_API void tessaly_cancel(void) {
    tessaly::CallbackSlots::cancelAll();
}

TESSALY_API const char* tessaly_version(void) {
    return TESSALY_VERSION;
}

TESSALY_API void tessaly_set_progress_callback(tessaly_progress_callback callback) {
    tessaly::CallbackSlots::setProgress(callback);
}

TESSALY_API void tessaly_set_log_callback(tessaly_log_callback callback) {
    tessaly::CallbackSlots::setLog(callback);
}
}
