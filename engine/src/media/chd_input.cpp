/*
 * Turns a path into an open ChdReader. Each open goes through requireFile, then either reads the
 * path directly or unpacks the single .chd of an archive and opens that copy; openForData adds the
 * step of attaching parents.
 */
#include "media/chd_input.h"

#include "archive/disc_archive.h"
#include "archive/scratch_files.h"
#include "container/chd_reader.h"
#include "container/parent_finder.h"
#include "ops/operation_context.h"
#include "sheets/sheet_text.h"
#include "util/ascii.h"
#include "util/error.h"
#include "util/null_job_control.h"

#include <algorithm>

namespace tessaly {

namespace {

std::unique_ptr<ChdReader> openFromArchive(const std::filesystem::path& path, JobControl& job) {
    const DiscArchive archive(path, job);
    std::vector<size_t> chds;
    std::string names;
    for (size_t i = 0; i < archive.members().size(); ++i) {
        const std::string name = asciiLower(archive.members()[i].name);
        // The name is lowercased first, so "GAME.CHD" counts; a member called just ".chd" does
        // not.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".chd") == 0) {
            chds.push_back(i);
            names += (names.empty() ? "\"" : ", \"") + archive.members()[i].name + "\"";
        }
    }
    if (chds.size() != 1)
        throw Error(ErrorCode::InvalidArgument,
                    chds.empty() ? "holds no .chd file; Read, Extract and Hash take an archive holding one"
                                 : "holds " + std::to_string(chds.size()) + " .chd files (" + names +
                                       "); Read, Extract and Hash take an archive holding one");
    // Must live until the reader below has opened the unpacked file by its path.
    ScratchFiles scratch(std::filesystem::temp_directory_path());
    const int file = scratch.create(archive.members()[chds[0]].name);
    // The unpacking's progress is not the operation's: its total would stick.
    QuietJobControl quiet(job);
    archive.extract({{chds[0], file}}, quiet);
    // The reader opens the file again, which keeps it after the scratch's descriptor is closed.
    return std::make_unique<ChdReader>(ScratchFiles::pathOf(file));
}

} // namespace

// The error_code overload of status() reports a missing path without throwing, so it ends in the
// first error here. status() follows links: a link to a regular file passes and a dangling one is
// not found.
void ChdInput::requireFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw Error(ErrorCode::Io, "File not found");
    if (std::filesystem::is_directory(status))
        throw Error(ErrorCode::InvalidArgument, "Is a folder, not a file");
    // Looked at before opening: a FIFO, socket or terminal is refused here, and the open itself never blocks.
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_block_file(status))
        throw Error(ErrorCode::InvalidArgument, "Not a regular file");
}

std::unique_ptr<ChdReader> ChdInput::open(const std::filesystem::path& path, JobControl& job) {
    // Runs before the archive test, so that test is given nothing but a regular file or block
    // device.
    requireFile(path);
    if (DiscArchive::isArchive(path))
        return openFromArchive(path, job);
    return std::make_unique<ChdReader>(path);
}

std::unique_ptr<ChdReader> ChdInput::open(const std::filesystem::path& path) {
    NullJobControl job;
    return open(path, job);
}

// Keeps the order chainOf gives; an empty chain gives an empty list.
std::vector<std::string> ChdInput::parentFiles(const ChdReader& reader) {
    std::vector<std::string> files;
    for (const std::filesystem::path& file : ParentFinder::chainOf(reader))
        files.push_back(SheetText::utf8FromPath(file));
    return files;
}

std::unique_ptr<ChdReader> ChdInput::openForData(const std::filesystem::path& path, JobControl& job,
                                                 ParentFinder& parents) {
    auto reader = open(path, job);
    // Gets the path the user named, which for an archive is the archive and not the unpacked copy.
    // If attach throws, the reader is closed on the way out.
    parents.attach(*reader, job, path);
    return reader;
}

} // namespace tessaly
