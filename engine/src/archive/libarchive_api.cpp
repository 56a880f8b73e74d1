/*
 * Binds libarchive at run time. The first call of get() opens the library, looks up each function
 * of the header's list by name and keeps the filled table for the rest of the process. A missing
 * library or function becomes an Error, so a table that get() returns has no null pointer.
 */
#include "archive/libarchive_api.h"

#include "util/error.h"

#include <dlfcn.h>

#include <string>

namespace tessaly {

namespace {

constexpr const char* libraryName = "libarchive.so.13";

LibArchive load() {
    // Never unloaded: the handle lives as long as the process, like a linked library.
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Error(ErrorCode::Unsupported,
                    std::string("Archives need libarchive (") + libraryName + "), which could not be loaded");
    LibArchive api;
#define TESSALY_LIBARCHIVE_BIND(name)                                                                                  \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));                                             \
    if (!api.name)                                                                                                     \
        throw Error(ErrorCode::Unsupported, std::string(libraryName) + " lacks " + #name);
    TESSALY_LIBARCHIVE_FUNCTIONS(TESSALY_LIBARCHIVE_BIND)
#undef TESSALY_LIBARCHIVE_BIND
    return api;
}

} // namespace

const LibArchive& LibArchive::get() {
    // A static whose initializer throws stays uninitialized, so the next call runs load() again.
    static const LibArchive api = load();
    return api;
}

} // namespace tessaly
