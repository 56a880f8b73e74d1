// The shared library as the application sees it: loaded at run time, nine C entry points, records as text.
#include "tessaly_ffi.h"

#include "../support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>

namespace tessaly {
namespace {

class FfiLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
        // and not in the middle of a test. RTLD_LOCAL keeps its symbols out of later lookups by
        // other libraries.
        _handle = dlopen(TESSALY_FFI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(_handle, nullptr) << dlerror();
    }
    // gtest calls this even when SetUp failed, so the handle may be null.
    void TearDown() override {
        if (_handle)
            dlclose(_handle);
    }
    template <typename T> T symbol(const char* name) {
        void* address = dlsym(_handle, name);
        EXPECT_NE(address, nullptr) << name;
        // Nothing checks T against the real function: it must repeat the signature exactly.
        return reinterpret_cast<T>(address);
    }
    // Takes over the text: the JSON is a copy, and the text goes back to the library's own free
    // function. The caller must not use the pointer afterwards.
    nlohmann::json record(char* text) {
        EXPECT_NE(text, nullptr);
        const auto json = nlohmann::json::parse(text);
        symbol<void (*)(char*)>("tessaly_free")(text);
        return json;
    }

    void* _handle = nullptr;
};

std::vector<std::string> logged;
void collectLog(int32_t, const char* message) {
    logged.emplace_back(message ? message : "");
}

TEST_F(FfiLibrary, AnswersThroughTheNineEntryPoints) {
    const char* version = symbol<const char* (*)()>("tessaly_version")();
    EXPECT_STREQ(version, TESSALY_VERSION);
    symbol<void (*)(char*)>("tessaly_free")(nullptr);
    // Nothing is running yet. The compress further down must still succeed, so this cancel may not
    // carry over.
    symbol<void (*)()>("tessaly_cancel")();
    symbol<void (*)(tessaly_progress_callback)>("tessaly_set_progress_callback")(nullptr);
    symbol<void (*)(tessaly_log_callback)>("tessaly_set_log_callback")(collectLog);

    fixture::TempDir dir("ffi");
    const std::string missing = (dir / "missing.chd").string();
    const auto read = record(symbol<char* (*)(const char*)>("tessaly_read")(missing.c_str()));
    EXPECT_EQ(read, nlohmann::json({{"success", false}, {"error", "missing.chd: File not found"}}));
    const auto hash = record(symbol<char* (*)(const char*, const char*)>("tessaly_hash")(nullptr, nullptr));
    EXPECT_FALSE(hash["success"]);
    const auto extract = record(
        symbol<char* (*)(const char*, const char*, int32_t, int32_t)>("tessaly_extract")(missing.c_str(), "", 1, 2));
    EXPECT_FALSE(extract["success"]);

    // Eight whole sectors of 2048 bytes, 16384 in all, which the engine takes for a DVD.
    fixture::writeFile(dir / "empty.iso", std::vector<uint8_t>(8 * 2048, 0x20));
    using Compress = char* (*)(const char*, const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t);
    const auto compress =
        record(symbol<Compress>("tessaly_compress")((dir / "empty.iso").c_str(), "", "zlib", 0, 0, 1, 0, 1));
    EXPECT_TRUE(compress["success"]) << compress.dump();
    EXPECT_EQ(compress["output_path"], (dir / "empty.chd").string());
    symbol<void (*)(tessaly_log_callback)>("tessaly_set_log_callback")(nullptr);
    ASSERT_FALSE(logged.empty());
    // The callback was set before the failing calls above, so this also shows that they logged
    // nothing.
    EXPECT_EQ(logged.front().rfind("empty.iso: Detected DVD", 0), 0u) << logged.front();
}

} // namespace
} // namespace tessaly
