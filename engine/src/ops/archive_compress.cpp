/*
 * Turns the discs in an archive into CHDs and returns one JSON record for the whole call. run()
 * first picks one of two ways to reach the sheets: unpack a lone sheet together with its tracks in
 * one pass, or read the sheets alone and leave the tracks to each disc's source. It then reserves
 * the output names, writes the discs in turn through one shared member reader, adds playlists and
 * commits at the end. Outputs are addressed by index, so the order in which names are added
 * matters.
 */
#include "ops/archive_compress.h"

#include "archive/archive_disc_source.h"
#include "archive/archive_discs.h"
#include "archive/disc_archive.h"
#include "archive/member_reader.h"
#include "archive/scratch_files.h"
#include "media/media_source.h"
#include "media/source_files.h"
#include "ops/compress_operation.h"
#include "ops/disc_set_playlist.h"
#include "ops/operation_context.h"
#include "ops/output_files.h"
#include "ops/output_folder.h"
#include "ops/progress_slice.h"
#include "ops/summary_lines.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace tessaly {

namespace {

// Progress units of the whole call; each disc gets an equal share, a fifth of it for unpacking.
constexpr uint64_t progressUnits = 1'000'000;

} // namespace

nlohmann::json ArchiveCompress::run(const std::filesystem::path& archivePath, const CompressOptions& options,
                                    OperationContext& context) {
    const DiscArchive archive(archivePath, context);
    const std::filesystem::path single = CompressOperation::targetPath(archivePath, options.output, archivePath.stem());
    OutputFolder folder(single.parent_path());
    OutputFiles outputs(folder.path(), context);
    context.setTotal(progressUnits);

    // A 7z whose lone sheet comes after its tracks (7-Zip stores files by name: "Game (Track 1).bin" before
    // "Game.cue"): reading the sheet decompresses the tracks, so one pass unpacks them with it. Any other sheet
    // is read on its own first, and then its tracks straight from the archive where that pays.
    const std::set<size_t> sheets = ArchiveDiscs::sheets(archive);
    uint64_t likelyBytes = 0;
    std::map<size_t, std::filesystem::path> likely = ArchiveDiscs::likelyTracks(archive, likelyBytes);
    // An .iso among the likely tracks rules out the single pass below.
    const bool noIso = std::none_of(likely.begin(), likely.end(), [](const auto& member) {
        return SheetText::lowerExtension(member.second) == ".iso";
    });
    // Both containers are ordered by member index, so this compares the first likely track's place
    // in the archive with the sheet's. Tracks at 0 and 1 with the sheet at 2 qualify; a sheet at 0
    // does not.
    const bool sheetAfterTracks = sheets.size() == 1 && !likely.empty() && likely.begin()->first < *sheets.begin();
    std::optional<ScratchFiles> shared;
    std::map<size_t, std::filesystem::path> sharedFiles; // member -> the path that opens its unpacked file
    std::map<size_t, std::string> texts;
    std::vector<ArchiveDisc> discs;
    std::vector<std::string> names;
    if (!archive.reachesMembersDirectly() && sheetAfterTracks && noIso &&
        likelyBytes <= ArchiveDiscs::maxSheetDiscBytes) {
        // The name is reserved before the sheet is read, since this branch takes a single output
        // named after the target path.
        names.push_back(SheetText::utf8FromPath(single.filename()));
        outputs.add(names.back());
        shared.emplace(folder.path());
        const std::string& sheetName = archive.members()[*sheets.begin()].name;
        shared->requireSpace(likelyBytes, sheetName);
        context.log(TESSALY_LOG_INFO, "\"" + sheetName + "\": unpacking " + std::to_string(likely.size()) + " files (" +
                                          SummaryLines::grouped(likelyBytes) + " bytes) into temporary files");
        // Makes one temporary file per member and hands them all to a single extract() call, so
        // the archive is gone through once per call of this lambda and not once per member.
        const auto unpack = [&](const std::set<size_t>& members, JobControl& job) {
            std::map<size_t, int> targets;
            for (const size_t member : members) {
                const int fd = shared->create(archive.members()[member].name);
                targets.emplace(member, fd);
                sharedFiles.emplace(member, ScratchFiles::pathOf(fd));
            }
            archive.extract(targets, job);
        };
        // Unpacking takes the first fifth of the progress, the same 200,000 units that the disc
        // loop below skips for this branch.
        ProgressSlice unpacking(context, progressUnits, 0, progressUnits / 5);
        std::set<size_t> members;
        for (const auto& [member, path] : likely)
            members.insert(member);
        unpack(members, unpacking);
        // Needs the sheet itself to be among the likely members just unpacked, because at() throws
        // for a missing key.
        texts.emplace(*sheets.begin(), SheetText::load(sharedFiles.at(*sheets.begin())));
        discs = ArchiveDiscs::find(archive, texts, context);
        // A sheet may name tracks by other extensions than the likely ones.
        std::set<size_t> rest;
        for (const auto& [member, path] : discs[0].members)
            if (!sharedFiles.count(member))
                rest.insert(member);
        if (!rest.empty())
            unpack(rest, unpacking);
    } else {
        texts = archive.readTexts(sheets, context);
        discs = ArchiveDiscs::find(archive, texts, context);
        // Several discs are named after their sheets, so a target file name of the caller's own
        // could not serve them all. For an archive set.7z with two discs, a target of set.chd
        // passes and one of other.chd is refused.
        if (discs.size() > 1 && single.filename() != SheetText::pathFromUtf8(archivePath.stem().string() + ".chd"))
            throw Error(ErrorCode::InvalidArgument, "holds " + std::to_string(discs.size()) +
                                                        " discs: give a folder to write them to, not a file name");
        for (const ArchiveDisc& disc : discs) {
            names.push_back(discs.size() == 1 ? SheetText::utf8FromPath(single.filename()) : disc.stem + ".chd");
            outputs.add(names.back());
        }
    }
    // Playlists are added after the discs, which keeps output i the file of disc i; add() returns
    // the index used to write the text later.
    std::vector<std::pair<size_t, std::string>> playlists;
    for (const DiscSetPlaylist& playlist : DiscSetPlaylist::fromFileNames(names)) {
        std::error_code error;
        // The link itself is looked at and not what it points to, so a dangling link also counts
        // as existing. A status that cannot be read counts as absent.
        if (std::filesystem::exists(std::filesystem::symlink_status(folder.path() / playlist.name, error))) {
            context.log(TESSALY_LOG_WARNING, "\"" + playlist.name + "\" already exists; it was left as it is");
            continue;
        }
        playlists.emplace_back(outputs.add(playlist.name), playlist.text());
    }

    ArchiveMemberReader reader(archive, context);
    nlohmann::json files = nlohmann::json::array();
    std::string formatted;
    double firstRatio = 0;
    std::string firstCodecs;
    nlohmann::json firstFields;
    for (size_t i = 0; i < discs.size(); ++i) {
        const auto started = std::chrono::steady_clock::now();
        const ArchiveDisc& disc = discs[i];
        // Integer shares that meet without gaps: with three discs the second runs from 333,333 to
        // 666,666 and its unpacking ends at 333,333 + 66,666 = 399,999. The last disc ends exactly
        // at progressUnits.
        const uint64_t from = progressUnits * i / discs.size();
        const uint64_t to = progressUnits * (i + 1) / discs.size();
        const uint64_t unpacked = from + (to - from) / 5;
        // Only this disc's unpacked members, if any, are on disk while its CHD is written.
        ProgressSlice unpacking(context, progressUnits, from, unpacked);
        // A disc whose input has no text in the map gets an empty string.
        const auto text = texts.find(disc.input);
        ArchiveDiscSource discSource(archive, disc, text == texts.end() ? std::string() : text->second, reader,
                                     folder.path(), unpacking, context,
                                     options.unitBytes > 0 ? uint32_t(options.unitBytes) : 0, sharedFiles);
        MediaSource& source = discSource.media();
        // Made after the disc source, because only then is it known whether members were unpacked.
        // If none were, writing gets the disc's whole share, from its very start.
        ProgressSlice writing(context, progressUnits, shared || discSource.unpacked() ? unpacked : from, to);
        const ChdCreation created = ChdCreation::write(source, outputs.descriptor(i), options, writing);
        reader.finish();
        // Stops between discs as well, before the next one is begun and before anything is
        // committed.
        context.checkCancelled();
        const std::string outputPath = SheetText::utf8FromPath(outputs.targetPath(i));
        files.push_back(outputPath);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        formatted += (i ? "\n\n" : "") + created.summary(outputPath, seconds);
        // The record has one ratio, codec list and set of creation fields, and they are the first
        // disc's; the other discs show up in the formatted text and the list of outputs.
        if (i == 0) {
            firstRatio = created.ratio();
            firstCodecs = created.codecList();
            firstFields = created.recordFields();
        }
    }
    for (const auto& [index, text] : playlists) {
        outputs.write(index, std::string_view(text));
        files.push_back(SheetText::utf8FromPath(outputs.targetPath(index)));
        formatted += "\n\nPlaylist: " + SheetText::utf8FromPath(outputs.targetPath(index));
    }
    // Reached only after every disc and playlist was written: an exception earlier in run() skips
    // both commit() and keep().
    outputs.commit();
    folder.keep();
    context.complete();
    // Here output_path is the first disc's CHD, as discs enter the list before playlists.
    nlohmann::json record = {{"success", true},
                             {"skipped", false},
                             {"output_path", files[0]},
                             {"outputs", files},
                             {"compression_ratio", firstRatio},
                             {"codec_used", firstCodecs},
                             {"formatted", formatted}};
    record.update(firstFields);
    // The archive is the input: never the members unpacked from it.
    SourceFiles archiveFile;
    archiveFile.add(archivePath);
    record.update(CompressOperation::sourceFields(archiveFile));
    return record;
}

} // namespace tessaly
