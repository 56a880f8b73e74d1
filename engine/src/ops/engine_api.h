#pragma once

#include <cstdint>
#include <string>

namespace tessaly {

// The four operations behind the C entry points. Each returns its result record as JSON text and never throws:
// failures become {"success": false, "error": "<file name>: <reason>"} ("Cancelled" alone after
// tessaly_cancel), a create's with the sources it had found. Null texts count as empty.
class EngineApi {
public:
    static std::string read(const char* input) noexcept;
    static std::string hash(const char* input, const char* algorithms) noexcept;
    static std::string extract(const char* input, const char* outputFolder, int32_t splitBin,
                               int32_t cueStyle) noexcept;
    static std::string compress(const char* input, const char* output, const char* codec, int32_t hunkSize,
                                int32_t unitSize, int32_t threads) noexcept;
};

} // namespace tessaly
