/*
 * Gathers from a CHD's subchannel the facts that a cue or similar sheet may need, each only when
 * the plan asks for it. The catalog number is sought by reading the hunks in order through a track
 * splitter until it turns up. The Control nibbles are sought track by track through a cursor,
 * stopping at the first usable record. Damage in the CHD costs a fact at most, not the whole
 * result.
 */
#include "mount/sheet_facts.h"

#include "cd/cd_disc_map.h"
#include "cd/cd_track_splitter.h"
#include "cd/subchannel.h"
#include "cd/subcode_splitter.h"
#include "container/chd_reader.h"
#include "mount/cached_chd.h"
#include "mount/damaged_hunk.h"
#include "ops/extract_plan.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

namespace tessaly {

namespace {

// Ends the ordered read once the number is found.
struct CatalogFound {};

std::optional<std::string> findCatalog(const CachedChd& chd, JobControl& job) {
    const CdToc& toc = *chd.media().toc();
    // The track data goes to a callback that ignores it; the splitter is fed only for the catalog
    // number it picks up on the way.
    CdTrackSplitter splitter(toc, [](size_t, std::span<const uint8_t>) {});
    try {
        chd.reader().readOrdered(
            0, chd.reader().info().hunkCount,
            [&](uint32_t, std::span<const uint8_t> data) {
                splitter.feed(data);
                // Throwing is how the callback ends readOrdered early. The catch below for
                // CatalogFound is therefore the successful case, and is empty because the splitter
                // already holds the number.
                if (splitter.mediaCatalogNumber())
                    throw CatalogFound();
            },
            job);
    } catch (const CatalogFound&) {
    } catch (const Error& error) {
        // Only a damaged hunk is tolerated, and it ends the search instead of being skipped. Other
        // errors go on to the caller.
        if (error.code() != ErrorCode::HunkCorrupt)
            throw;
        job.log(TESSALY_LOG_WARNING, "The subchannel could not be searched for a media catalog number past a "
                                     "damaged hunk (" +
                                         error.message() + "); the sheet has none");
    }
    return splitter.mediaCatalogNumber();
}

// The first intact ADR 1 Q record from INDEX 01 on gives the nibble; tracks without their own subchannel keep
// the one of their type, as the .sub an extract writes them.
std::vector<uint8_t> findControls(const CachedChd& chd) {
    const CdToc& toc = *chd.media().toc();
    const CdDiscMap map(toc);
    std::vector<uint8_t> controls;
    CachedChd::Cursor cursor(chd);
    uint8_t scratch[CdToc::frameBytes];
    uint8_t subchannel[Subchannel::bytes];
    for (size_t i = 0; i < toc.tracks().size(); ++i) {
        const CdTrack& track = toc.tracks()[i];
        // The default for the track's type, 0x4 marking data, goes in before any search. So entry
        // i belongs to track i even when no record is found.
        controls.push_back(track.isAudio() ? 0x0 : 0x4);
        if (track.subcode != CdSubcodeType::RwRaw)
            continue;
        const CdDiscMap::Track& place = map.tracks()[i];
        for (uint64_t relative = place.storedPregap; relative < place.sectors; ++relative) {
            const uint64_t frame = toc.chdFrameStart(i) + relative;
            try {
                const uint8_t* bytes = cursor.bytes(frame * CdToc::frameBytes, CdToc::frameBytes, scratch);
                Subchannel::deinterleave(bytes + track.dataSize(), subchannel);
            } catch (const DamagedHunk&) {
                // Goes on with the next frame; frames in the same hunk may fail likewise until the
                // loop is past it.
                continue;
            }
            if (const auto nibble = SubcodeSplitter::control(subchannel + Subchannel::qOffset)) {
                controls.back() = *nibble;
                break;
            }
        }
    }
    return controls;
}

} // namespace

SheetFacts SheetFacts::find(const CachedChd& chd, const ExtractPlan& plan, JobControl& job) {
    SheetFacts facts;
    if (plan.sheetNeedsCatalog())
        facts.catalog = findCatalog(chd, job);
    if (plan.sheetNeedsControls())
        facts.controls = findControls(chd);
    // What was not asked for stays empty, so controls has either no entries or one for each track.
    return facts;
}

} // namespace tessaly
