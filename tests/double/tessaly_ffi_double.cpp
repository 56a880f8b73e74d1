// A stand-in engine whose behaviour the input path scripts, so that the binding and job-runner tests
// can produce every kind of result, progress and log traffic without CHD files.
//
// The input path is a list of steps separated by "|", run in order:
//   progress:D/T,D/T,...  report each done/total pair on the calling thread
//   flood:N               report 1/N, 2/N, ... N/N
//   log:TEXT              log TEXT (level 1) on the calling thread
//   log-at:L:TEXT         log TEXT at level L (0 debug .. 3 error) on the calling thread
//   lognull               log a null message
//   logs:N                log "line 1" ... "line N" on the calling thread
//   log-foreign:TEXT      log TEXT from another thread (joined before the next step)
//   slow                  block until tessaly_cancel is called, then end with the record of a cancelled run
//   null                  return a null result
//   echo                  return a success record that shows the entry point and its arguments
//   text:REST             return REST verbatim (REST may contain "|")
// Without a result step the record is {"success":true}. An input given as a file URI (which says where parents
// are) scripts with its file name, percent-decoded; the call it echoes shows the whole URI.
//
// It keeps the engine's callback rules: a setter returns only when no call of the previous callback is
// still running, and progress is reported only on the thread of the operation call.
#include "tessaly_ffi_double.h"
#include "engine/include/tessaly_ffi.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

std::shared_mutex callbackMutex;
tessaly_progress_callback progressCallback = nullptr;
tessaly_log_callback logCallback = nullptr;

std::mutex stateMutex;
std::condition_variable stateChanged;
std::map<std::string, int> counters;
std::set<char*> liveRecords;
unsigned cancelGeneration = 0;
int blockedCalls = 0;

const char* const defaultVersion = "double-1";
std::atomic<const char*> versionText{defaultVersion};

void count(const std::string& name) {
    std::lock_guard lock(stateMutex);
    ++counters[name];
}

void report(uint64_t done, uint64_t total) {
    std::shared_lock lock(callbackMutex);
    if (progressCallback && progressCallback(done, total) == 0)
        count("progress_refused");
}

void log(const char* message, int level = 1) {
    std::shared_lock lock(callbackMutex);
    if (logCallback)
        logCallback(level, message);
}

char* newRecord(const std::string& text) {
    char* record = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(record, text.c_str(), text.size() + 1);
    std::lock_guard lock(stateMutex);
    liveRecords.insert(record);
    return record;
}

void waitForCancel() {
    std::unique_lock lock(stateMutex);
    const unsigned generation = cancelGeneration;
    ++blockedCalls;
    stateChanged.notify_all();
    stateChanged.wait(lock, [&] { return cancelGeneration != generation; });
    --blockedCalls;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The script of an input: its text, or the decoded file name of a file URI.
std::string scriptOf(const std::string& input) {
    if (!input.starts_with("file://"))
        return input;
    const std::string path = input.substr(0, input.find('?'));
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size()) {
            out += char(std::stoi(name.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

uint64_t number(std::string_view text) {
    return std::stoull(std::string(text));
}

// The record an `echo` step returns: every operation's formatter shows the call in its first line.
std::string echoRecord(const std::string& call) {
    return nlohmann::json{{"success", true},     {"formatted", call},  {"tracks", {{{"track", 1}, {"type", call}}}},
                          {"output_path", call}, {"bytes_written", 0}, {"detected_type", "echo"}}
        .dump();
}

char* run(const char* operation, std::vector<std::string> args) {
    count("calls");
    const std::string script = scriptOf(args.front());
    std::string call = operation;
    for (const std::string& arg : args)
        call += "[" + arg + "]";

    std::optional<std::string> result = std::string(R"({"success":true})");
    std::string_view rest = script;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        std::string_view step = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        if (step.starts_with("text:")) {
            const size_t offset = static_cast<size_t>(step.data() - script.data()) + 5;
            result = script.substr(offset);
            break;
        }
        if (step.starts_with("progress:")) {
            for (std::string_view pair : split(step.substr(9), ',')) {
                const size_t slash = pair.find('/');
                report(number(pair.substr(0, slash)), number(pair.substr(slash + 1)));
            }
        } else if (step.starts_with("flood:")) {
            const uint64_t total = number(step.substr(6));
            for (uint64_t done = 1; done <= total; ++done)
                report(done, total);
        } else if (step.starts_with("log:")) {
            log(std::string(step.substr(4)).c_str());
        } else if (step.starts_with("log-at:")) {
            log(std::string(step.substr(9)).c_str(), int(number(step.substr(7, 1))));
        } else if (step == "lognull") {
            log(nullptr);
        } else if (step.starts_with("logs:")) {
            const uint64_t lines = number(step.substr(5));
            for (uint64_t i = 1; i <= lines; ++i)
                log(("line " + std::to_string(i)).c_str());
        } else if (step.starts_with("log-foreign:")) {
            const std::string text(step.substr(12));
            std::thread([&text] { log(text.c_str()); }).join();
        } else if (step == "slow") {
            waitForCancel();
            result = R"({"success":false,"error":"Cancelled"})";
        } else if (step == "null") {
            result.reset();
        } else if (step == "echo") {
            result = echoRecord(call);
        } else {
            result = nlohmann::json{{"success", false}, {"error", "unknown step " + std::string(step)}}.dump();
        }
    }
    return result ? newRecord(*result) : nullptr;
}

} // namespace

extern "C" {

TESSALY_API char* tessaly_read(const char* input_path) {
    return run("read", {input_path});
}

TESSALY_API char* tessaly_hash(const char* input_path, const char* algorithms) {
    return run("hash", {input_path, algorithms});
}

TESSALY_API char* tessaly_extract(const char* input_path, const char* output_dir, int32_t split_bin,
                                  int32_t cue_style) {
    return run("extract", {input_path, output_dir, std::to_string(split_bin), std::to_string(cue_style)});
}

TESSALY_API char* tessaly_compress(const char* input_path, const char* output_path, const char* codec,
                                   int32_t hunk_size, int32_t unit_size, int32_t threads, int32_t cue_style,
                                   int32_t split_bin) {
    return run("compress", {input_path, output_path, codec, std::to_string(hunk_size), std::to_string(unit_size),
                            std::to_string(threads), std::to_string(cue_style), std::to_string(split_bin)});
}

TESSALY_API void tessaly_free(char* record) {
    if (!record)
        return;
    {
        std::lock_guard lock(stateMutex);
        if (liveRecords.erase(record) == 0) {
            ++counters["bad_free"];
            return;
        }
        ++counters["free"];
    }
    // A caller that reads the record after handing it back sees this instead of its text.
    std::memset(record, 'X', std::strlen(record));
    std::free(record);
}

TESSALY_API void tessaly_cancel(void) {
    std::lock_guard lock(stateMutex);
    ++counters["cancel"];
    ++cancelGeneration;
    stateChanged.notify_all();
}

TESSALY_API const char* tessaly_version(void) {
    count("version");
    return versionText.load();
}

TESSALY_API void tessaly_set_progress_callback(tessaly_progress_callback callback) {
    std::unique_lock lock(callbackMutex);
    progressCallback = callback;
    count(callback ? "set_progress" : "set_progress_null");
}

TESSALY_API void tessaly_set_log_callback(tessaly_log_callback callback) {
    std::unique_lock lock(callbackMutex);
    logCallback = callback;
    count(callback ? "set_log" : "set_log_null");
}

TESSALY_API int tessaly_double_count(const char* name) {
    std::lock_guard lock(stateMutex);
    const auto found = counters.find(name);
    return found == counters.end() ? 0 : found->second;
}

TESSALY_API void tessaly_double_reset(void) {
    std::lock_guard lock(stateMutex);
    counters.clear();
    versionText = defaultVersion;
}

TESSALY_API void tessaly_double_set_version(const char* version) {
    versionText = version;
}

TESSALY_API void tessaly_double_wait_until_blocked(void) {
    std::unique_lock lock(stateMutex);
    stateChanged.wait(lock, [] { return blockedCalls > 0; });
}

TESSALY_API int tessaly_double_blocked_calls(void) {
    std::lock_guard lock(stateMutex);
    return blockedCalls;
}
}
