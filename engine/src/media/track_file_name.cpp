/*
 * Looks beside a path that names nothing for an entry whose name reads as the same text. The
 * opener runs this lookup on each path and hands the result to the opener it wraps. When the
 * lookup finds nothing, the path is passed on as written.
 */
#include "media/track_file_name.h"

#include "common/name_readings.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <optional>

namespace tessaly {

std::filesystem::path TrackFileName::resolve(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and is returned
    // as it is.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)) || path.filename().empty())
        return path;
    const std::vector<std::string> wanted = NameReadings::readings(path.filename().native());
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::optional<std::filesystem::path> found;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().native();
        // Directory order is unspecified; keeping the smallest matching name gives the same answer
        // whatever the order.
        if ((!found || name < found->filename().native()) && NameReadings::readsAs(name, wanted))
            found = it->path();
    }
    // A listing that broke off may have missed a smaller name, so its match is dropped.
    return found && !error ? path.parent_path() / found->filename() : path;
}

TrackFileOpener TrackFileName::opener(JobControl& job, TrackFileOpener base) {
    // `job` is captured by reference and must outlive the returned opener.
    return [&job, base = std::move(base)](const std::filesystem::path& path, const std::string& name, bool audio) {
        const std::filesystem::path resolved = resolve(path);
        if (resolved != path)
            job.log(TESSALY_LOG_INFO, "Track file \"" + name + "\" is read from \"" +
                                          NameReadings::readings(resolved.filename().native()).front() +
                                          "\", the same name in another encoding");
        return base(resolved, name, audio);
    };
}

} // namespace tessaly
