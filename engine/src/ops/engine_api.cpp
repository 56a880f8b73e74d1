#include "ops/engine_api.h"

#include "media/source_files.h"
#include "ops/compress_operation.h"
#include "ops/extract_operation.h"
#include "ops/hash_operation.h"
#include "ops/input_address.h"
#include "ops/operation_context.h"
#include "ops/read_operation.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <new>
#include <system_error>

namespace tessaly {

namespace {

constexpr const char* outOfMemory = "Not enough system resources: out of memory";

std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

// Paths may hold bytes that are not UTF-8; they are replaced rather than failing the record.
std::string dumpRecord(const nlohmann::json& record) {
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `fields`: what the operation had found out before it failed (a create's sources), put beside the error.
std::string failure(const std::string& message, nlohmann::json fields = nlohmann::json::object()) {
    fields["success"] = false;
    fields["error"] = message;
    return dumpRecord(fields);
}

nlohmann::json noFields() {
    return nlohmann::json::object();
}

bool isResourceShortage(const std::error_code& code) {
    return code == std::errc::resource_unavailable_try_again || code == std::errc::not_enough_memory ||
           code == std::errc::too_many_files_open || code == std::errc::too_many_files_open_in_system;
}

// Runs one operation with its context and turns every way it can fail into a record, with `fields()` beside the
// error.
template <typename Body, typename Fields> std::string guardedOrThrow(const char* input, Body body, Fields fields) {
    std::string name = text(input);
    try {
        const InputAddress address = InputAddress::parse(text(input));
        name = SheetText::utf8FromPath(address.path.filename());
        if (name.empty())
            name = SheetText::utf8FromPath(address.path);
        if (address.path.empty())
            return failure("No input file was given", fields());
        OperationContext context(name);
        try {
            return dumpRecord(body(address, context));
        } catch (...) {
            if (context.cancelled())
                return failure("Cancelled", fields());
            throw;
        }
    } catch (const Error& error) {
        if (error.code() == ErrorCode::Cancelled)
            return failure("Cancelled", fields());
        return failure(name + ": " + error.message(), fields());
    } catch (const std::bad_alloc&) {
        return failure(name + ": " + outOfMemory, fields());
    } catch (const std::filesystem::filesystem_error& error) {
        return failure(name + ": " + error.code().message(), fields());
    } catch (const std::system_error& error) {
        if (isResourceShortage(error.code()))
            return failure(name + ": Not enough system resources: " + error.code().message(), fields());
        return failure(name + ": " + error.what(), fields());
    } catch (const std::exception& error) {
        return failure(name + ": " + error.what(), fields());
    } catch (...) {
        return failure(name + ": Unexpected internal failure", fields());
    }
}

// The same, for the C boundary: when even the failure record cannot be built (memory is gone), a fixed one,
// and as a last resort the empty text, which the entry points turn into "no record".
template <typename Body, typename Fields = decltype(&noFields)>
std::string guarded(const char* input, Body body, Fields fields = &noFields) noexcept {
    try {
        return guardedOrThrow(input, body, fields);
    } catch (...) {
    }
    try {
        return failure(outOfMemory);
    } catch (...) {
        return {};
    }
}

CueStyle cueStyle(int32_t value) {
    switch (value) {
    case 1:
        return CueStyle::Redump;
    case 2:
        return CueStyle::RedumpCatalog;
    case TESSALY_CUE_CLONECD:
        return CueStyle::CloneCd;
    default:
        return CueStyle::Chdman;
    }
}

} // namespace

std::string EngineApi::read(const char* input) noexcept {
    return guarded(input, [](const InputAddress& address, OperationContext& context) {
        return ReadOperation::run(address.path, address.parents, context);
    });
}

std::string EngineApi::hash(const char* input, const char* algorithms) noexcept {
    return guarded(input, [algorithms](const InputAddress& address, OperationContext& context) {
        return HashOperation::run(address.path, text(algorithms), address.parents, context);
    });
}

std::string EngineApi::extract(const char* input, const char* outputFolder, int32_t splitBin, int32_t style) noexcept {
    return guarded(input, [=](const InputAddress& address, OperationContext& context) {
        ExtractExtras extras{(splitBin & TESSALY_EXTRACT_SALVAGE) != 0, (splitBin & TESSALY_EXTRACT_SBI) != 0,
                             address.parents};
        return ExtractOperation::run(address.path, SheetText::pathFromUtf8(text(outputFolder)),
                                     (splitBin & TESSALY_EXTRACT_SPLIT) != 0, cueStyle(style), context, extras);
    });
}

std::string EngineApi::compress(const char* input, const char* output, const char* codec, int32_t hunkSize,
                                int32_t unitSize, int32_t threads) noexcept {
    // Kept outside the operation: a failed create still names the files it had found, which the caller must not
    // take away while another disc of the job reads them.
    SourceFiles files;
    const auto sources = [&files] {
        return CompressOperation::sourceFields(files);
    };
    return guarded(
        input,
        [=, &files](const InputAddress& address, OperationContext& context) {
            CompressOptions options;
            options.parents = address.parents;
            options.output = SheetText::pathFromUtf8(text(output));
            options.setCodecText(text(codec));
            options.hunkBytes = hunkSize;
            options.unitBytes = unitSize;
            options.threads = threads;
            return CompressOperation::run(address.path, options, context, files);
        },
        sources);
}

} // namespace tessaly
