/*
 * Extracts a CHD's image into files, in one pass over its hunks. The input is opened, classified
 * and planned before the output objects are made; hunks then flow through a sink either to the
 * track splitter and the subchannel outputs or straight into one file. The sheet is written after
 * the read because it needs the catalog number and controls gathered on the way. In salvage mode a
 * DamageMap records failing hunks, and files that are not whole are discarded before the commit.
 */
#include "ops/extract_operation.h"

#include "cd/cd_track_splitter.h"
#include "container/chd_reader.h"
#include "container/parent_finder.h"
#include "media/chd_input.h"
#include "media/chd_media.h"
#include "ops/damage_map.h"
#include "ops/extract_plan.h"
#include "ops/operation_context.h"
#include "ops/output_files.h"
#include "ops/output_folder.h"
#include "ops/output_names.h"
#include "ops/subchannel_outputs.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <algorithm>

namespace tessaly {

namespace {

// Turns the success record into a failure that still names the files that were kept. `success` is
// false even when most tracks were written, so callers must look at `files` and `left_out`.
nlohmann::json salvaged(nlohmann::json record, const DamageMap& damage, nlohmann::json leftOut,
                        const nlohmann::json& files, uint64_t bytes, const std::string& fileName) {
    // Track numbers arrive in track order of the plan; sorting makes the text and the array
    // ascending in any case.
    std::sort(leftOut.begin(), leftOut.end());
    std::string tracks;
    for (size_t i = 0; i < leftOut.size(); ++i)
        tracks += (i == 0 ? "" : ", ") + std::to_string(leftOut[i].get<int>());
    record["success"] = false;
    record["error"] = fileName + ": " + damage.error() + "; " +
                      (files.empty() ? std::string("nothing was written")
                                     : "left out: " + std::string(leftOut.size() == 1 ? "track " : "tracks ") + tracks +
                                           " and the sheet");
    record["left_out"] = leftOut;
    record["files"] = files;
    record["bytes_written"] = bytes;
    record["damage"] = damage.record();
    return record;
}

} // namespace

nlohmann::json ExtractOperation::run(const std::filesystem::path& input, const std::filesystem::path& outputFolder,
                                     bool splitBin, CueStyle style, OperationContext& context, ExtractExtras extras) {
    const bool salvage = extras.salvage;
    ParentFinder finder(extras.parents);
    const auto reader = ChdInput::openForData(input, context, finder);
    const ChdMedia media = ChdMedia::classify(*reader);
    media.requireImage();
    // Made absolute before parent_path, since a bare name such as "game.chd" has an empty parent.
    const std::filesystem::path folder =
        outputFolder.empty() ? std::filesystem::absolute(input).parent_path() : std::filesystem::absolute(outputFolder);
    OutputNames::requireUtf8(folder);
    const ExtractPlan plan(media, input, splitBin, style, context);
    context.setTotal(reader->info().logicalBytes);

    // Declared before `outputs`, so it is destroyed after it on every way out; keep() is reached
    // only once the commit has returned.
    OutputFolder outputFolderGuard(folder);
    OutputFiles outputs(folder, context);
    size_t mainFile = 0;
    nlohmann::json record = {
        {"success", true}, {"detected_type", mediaKindName(media.kind())}, {"parents", ChdInput::parentFiles(*reader)}};
    // Keeps pointers to the reader and to the table of contents inside `media`; both are declared
    // earlier and so outlive it.
    DamageMap damage(*reader, media.toc() ? &*media.toc() : nullptr, DamageMap::wholeImageType(media.kind()));
    // Both branches below read through this. Without salvage the map stays empty and the verified
    // read is used. With salvage a failing hunk is noted and its data still goes to the sink, so
    // that later data keeps its place in the files.
    const auto read = [&](const ChdReader::HunkSink& sink) {
        if (!salvage)
            return reader->readAllVerified(sink, context);
        const ChdReader::CheckedRead checked = reader->readAllChecked(
            [&](uint32_t hunk, std::span<const uint8_t> data, bool intact) {
                damage.add(hunk, intact);
                sink(hunk, data);
            },
            context);
        // When hunks did fail they already tell where the damage lies; the SHA-1 is blamed only
        // when none of them did.
        if (!checked.sha1Matches && checked.failedHunks == 0)
            damage.setSha1Failed();
    };
    std::vector<size_t> trackHandles; // the file each track goes to

    if (media.toc()) {
        const CdToc& toc = *media.toc();
        for (const ExtractPlan::TrackFile& file : plan.trackFiles()) {
            // An extract killed while it published left track files, but never the sheet, which comes last:
            // tracks holding exactly what this one writes are taken as they are, and the set is completed.
            const size_t handle = outputs.add(file.name, file.bytes, OutputFiles::Existing::AcceptIdentical);
            // One entry per track, so that the splitter's track index leads to a file: a file
            // holding tracks 0 to 2 has `endTrack` 3 and adds its handle three times.
            trackHandles.insert(trackHandles.end(), file.endTrack - file.firstTrack, handle);
        }
        SubchannelOutputs subchannel(toc, outputs, plan.base(), extras.writeSbi, context);
        mainFile = outputs.add(plan.mainName());

        CdTrackSplitter splitter(
            toc, [&](size_t track, std::span<const uint8_t> data) { outputs.write(trackHandles[track], data); });
        read([&](uint32_t, std::span<const uint8_t> data) {
            splitter.feed(data);
            subchannel.feed(data);
        });
        // Both must be finished after the last hunk and before the sheet, which takes the catalog
        // number from the one and the controls from the other.
        splitter.flush();
        subchannel.finish();
        const auto& catalog = splitter.mediaCatalogNumber();
        if (style == CueStyle::RedumpCatalog && !toc.isGdrom() && !plan.cloneCd() && !catalog)
            context.log(TESSALY_LOG_INFO, "The disc carries no media catalog number; the sheet has no CATALOG");
        outputs.write(mainFile, plan.sheet(catalog, subchannel.controls()));
    } else {
        mainFile = outputs.add(plan.mainName());
        read([&](uint32_t, std::span<const uint8_t> data) { outputs.write(mainFile, data); });
        // The whole image counts as one track, so the damage step below works the same without a
        // table of contents.
        trackHandles = {mainFile};
    }
    // The last cancel check made here before files are published.
    context.checkCancelled();
    nlohmann::json leftOut = nlohmann::json::array();
    if (damage.damaged()) {
        // Only whole track files are kept: a file shared by several tracks is whole only when all of them are, and
        // the sheet, .sub and .sbi describe the whole disc.
        std::vector<bool> keep(outputs.count(), false);
        // All track files are marked first and the damaged ones cleared in a second pass. In a
        // single pass an intact track could mark a shared file again after a damaged one had
        // cleared it.
        for (size_t handle : trackHandles)
            keep[handle] = true;
        for (size_t track = 0; track < trackHandles.size(); ++track)
            if (!damage.trackIntact(track))
                keep[trackHandles[track]] = false;
        for (size_t i = 0; i < outputs.count(); ++i)
            if (!keep[i])
                outputs.discard(i);
        // Goes by file, not by damage: with tracks 1 to 3 in one file and only track 2 damaged,
        // all three are left out.
        for (size_t track = 0; track < trackHandles.size(); ++track)
            if (!keep[trackHandles[track]])
                leftOut.push_back(damage.trackNumber(track));
    }
    outputs.commit();
    outputFolderGuard.keep();
    context.complete();

    nlohmann::json files = nlohmann::json::array();
    // Discarded files keep their index, so handles stay valid and have to be skipped here.
    for (size_t i = 0; i < outputs.count(); ++i)
        if (!outputs.discarded(i))
            files.push_back(SheetText::utf8FromPath(outputs.targetPath(i)));
    // Only an undamaged extract gets an `output_path`, since salvaging damaged data drops the
    // sheet.
    if (damage.damaged())
        return salvaged(record, damage, leftOut, files, outputs.bytesWritten(), context.fileName());
    record["output_path"] = SheetText::utf8FromPath(outputs.targetPath(mainFile));
    record["bytes_written"] = outputs.bytesWritten();
    record["files"] = files;
    return record;
}

} // namespace tessaly
