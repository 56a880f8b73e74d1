#include "ops/archive_compress.h"

#include "archive/archive_discs.h"
#include "archive/disc_archive.h"
#include "archive/scratch_folder.h"
#include "media/media_source.h"
#include "ops/compress_operation.h"
#include "ops/disc_set_playlist.h"
#include "ops/operation_context.h"
#include "ops/output_files.h"
#include "ops/output_folder.h"
#include "ops/progress_slice.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <chrono>
#include <sys/statvfs.h>

namespace tessaly {

namespace {

// Progress units of the whole call; each disc gets an equal share, a fifth of it for unpacking.
constexpr uint64_t progressUnits = 1'000'000;

void requireSpace(const std::filesystem::path& folder, uint64_t bytes, const std::string& disc) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return;
    const uint64_t available = uint64_t(info.f_bavail) * info.f_frsize;
    if (bytes > available)
        throw Error(ErrorCode::Io, "not enough free space in \"" + SheetText::utf8FromPath(folder) + "\" to unpack \"" +
                                       disc + "\" (" + std::to_string(bytes) + " bytes needed)");
}

} // namespace

nlohmann::json ArchiveCompress::run(const std::filesystem::path& archivePath, const CompressOptions& options,
                                    OperationContext& context) {
    const DiscArchive archive(archivePath, {".cue", ".gdi"}, context);
    const std::vector<ArchiveDisc> discs = ArchiveDiscs::find(archive, context);
    const bool oneDisc = discs.size() == 1;
    const std::filesystem::path first = CompressOperation::targetPath(
        archivePath, options.output, oneDisc ? archivePath.stem() : SheetText::pathFromUtf8(discs[0].stem));
    if (!oneDisc && first.filename() != SheetText::pathFromUtf8(discs[0].stem + ".chd"))
        throw Error(ErrorCode::InvalidArgument, "holds " + std::to_string(discs.size()) +
                                                    " discs: give a folder to write them to, not a file name");

    OutputFolder folder(first.parent_path());
    OutputFiles outputs(folder.path());
    std::vector<std::string> names;
    for (const ArchiveDisc& disc : discs) {
        names.push_back(
            SheetText::utf8FromPath(oneDisc ? first.filename() : SheetText::pathFromUtf8(disc.stem + ".chd")));
        outputs.add(names.back());
    }
    std::vector<std::pair<size_t, std::string>> playlists;
    for (const DiscSetPlaylist& playlist : DiscSetPlaylist::fromFileNames(names)) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(folder.path() / playlist.name, error))) {
            context.log(TESSALY_LOG_WARNING, "\"" + playlist.name + "\" already exists; it was left as it is");
            continue;
        }
        playlists.emplace_back(outputs.add(playlist.name), playlist.text());
    }

    context.setTotal(progressUnits);
    nlohmann::json files = nlohmann::json::array();
    std::string formatted;
    double firstRatio = 0;
    std::string firstCodecs;
    for (size_t i = 0; i < discs.size(); ++i) {
        const auto started = std::chrono::steady_clock::now();
        const ArchiveDisc& disc = discs[i];
        const uint64_t from = progressUnits * i / discs.size();
        const uint64_t to = progressUnits * (i + 1) / discs.size();
        const uint64_t unpacked = from + (to - from) / 5;
        const std::string inputName = archive.members()[disc.input].name;
        std::unique_ptr<MediaSource> source;
        // Only this disc's members are on disk while its CHD is written; the folder goes with this scope.
        ScratchFolder scratch(folder.path());
        requireSpace(scratch.path(), disc.bytes, inputName);
        std::map<size_t, std::filesystem::path> targets;
        for (const auto& [member, path] : disc.members) {
            std::filesystem::create_directories(scratch.path() / path.parent_path());
            targets.emplace(member, scratch.path() / path);
        }
        ProgressSlice unpacking(context, progressUnits, from, unpacked);
        archive.extract(targets, unpacking);
        try {
            source = CompressOperation::openSource(scratch.path() / disc.inputPath, context);
        } catch (const Error& error) {
            throw Error(error.code(), "\"" + inputName + "\": " + error.message());
        }
        ProgressSlice writing(context, progressUnits, unpacked, to);
        const ChdCreation created = ChdCreation::write(*source, outputs.reserveTemporary(i), options, writing);
        context.checkCancelled();
        const std::string outputPath = SheetText::utf8FromPath(outputs.targetPath(i));
        files.push_back(outputPath);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        formatted += (i ? "\n\n" : "") + created.summary(outputPath, seconds);
        if (i == 0) {
            firstRatio = created.ratio();
            firstCodecs = created.codecList();
        }
    }
    for (const auto& [index, text] : playlists) {
        outputs.write(index, std::string_view(text));
        files.push_back(SheetText::utf8FromPath(outputs.targetPath(index)));
        formatted += "\n\nPlaylist: " + SheetText::utf8FromPath(outputs.targetPath(index));
    }
    outputs.commit();
    folder.keep();
    context.complete();
    return {{"success", true},           {"output_path", files[0]},
            {"outputs", files},          {"compression_ratio", firstRatio},
            {"codec_used", firstCodecs}, {"formatted", formatted}};
}

} // namespace tessaly
