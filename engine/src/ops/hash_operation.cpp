/*
 * Computes the digests of a CHD's tracks, or of its whole image when it has no track list, in one
 * pass over the data. Each decoded hunk goes first to the damage map and then to a sink: for a
 * disc the splitter, which passes the bytes on to one hasher per track, otherwise a single hasher.
 * Digests are taken only after the pass has ended, when it is known which tracks were hit. Damage
 * therefore does not stop the run; it turns the finished record into a failure that still lists
 * every track.
 */
#include "ops/hash_operation.h"

#include "cd/cd_track_splitter.h"
#include "container/chd_reader.h"
#include "container/parent_finder.h"
#include "media/chd_input.h"
#include "media/chd_media.h"
#include "ops/damage_map.h"
#include "ops/extract_plan.h"
#include "ops/operation_context.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include <algorithm>
#include <functional>

namespace tessaly {

namespace {

// A damaged track says so in place of each digest.
nlohmann::json entry(int number, const std::string& type, uint64_t size, MultiHasher& hasher, bool damaged) {
    // finish() is called for a damaged track too, because its result also supplies the algorithm
    // names that serve as keys.
    nlohmann::json track = {{"track", number}, {"type", type}, {"size", size}};
    for (const auto& [algorithm, digest] : hasher.finish())
        track[MultiHasher::algorithmName(algorithm)] = damaged ? "damaged" : digest;
    return track;
}

} // namespace

std::vector<HashAlgorithm> HashOperation::parseAlgorithms(std::string_view text) {
    std::vector<HashAlgorithm> algorithms;
    size_t pos = 0;
    // With "<=" an empty text or one ending in a comma gives a last, empty name, which is skipped
    // below. "sha1,md5" has 8 characters: the first round ends at 4 and moves to 5, the second
    // ends at 8 and moves to 9, which stops the loop.
    while (pos <= text.size()) {
        const size_t end = std::min(text.find(',', pos), text.size());
        const std::string_view name = text.substr(pos, end - pos);
        pos = end + 1;
        if (name.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        const auto algorithm = MultiHasher::algorithmFromName(name);
        if (!algorithm)
            throw Error(ErrorCode::InvalidArgument,
                        "Unknown hash algorithm \"" + std::string(name) + "\" (known: sha1, md5, crc32, sha256, xxh3)");
        if (std::find(algorithms.begin(), algorithms.end(), *algorithm) == algorithms.end())
            algorithms.push_back(*algorithm);
    }
    if (algorithms.empty())
        algorithms.push_back(HashAlgorithm::Sha1);
    return algorithms;
}

nlohmann::json HashOperation::run(const std::filesystem::path& input, std::string_view algorithmsText,
                                  const ParentSearch& parents, OperationContext& context) {
    // Parsed before the input is opened, so an unknown algorithm is reported without touching the
    // file.
    const std::vector<HashAlgorithm> algorithms = parseAlgorithms(algorithmsText);
    ParentFinder finder(parents);
    const auto reader = ChdInput::openForData(input, context, finder);
    const ChdMedia media = ChdMedia::classify(*reader);
    media.requireImage();
    context.setTotal(reader->info().logicalBytes);

    nlohmann::json record = {
        {"success", true}, {"detected_type", mediaKindName(media.kind())}, {"parents", ChdInput::parentFiles(*reader)}};
    nlohmann::json tracks = nlohmann::json::array();
    const ChdInfo& info = reader->info();
    // The map is given a pointer to the track list inside `media`, or null when there is none, so
    // `media` is declared first and outlives it.
    DamageMap damage(*reader, media.toc() ? &*media.toc() : nullptr, DamageMap::wholeImageType(media.kind()));
    // Every hunk is read however many fail, so that the record says all that is lost. With damage that cannot
    // be placed, the tracks keep their digests: only a disc database can tell which of them are right.
    const auto read = [&](const std::function<void(std::span<const uint8_t>)>& sink) {
        const ChdReader::CheckedRead checked = reader->readAllChecked(
            [&](uint32_t hunk, std::span<const uint8_t> data, bool intact) {
                damage.add(hunk, intact);
                sink(data);
            },
            context);
        // A wrong SHA-1 with no failed hunk means damage that no hunk accounts for. When hunks did
        // fail they already explain the mismatch, so it is not recorded a second time.
        if (!checked.sha1Matches && checked.failedHunks == 0)
            damage.setSha1Failed();
    };
    const auto lost = [&damage](size_t track) {
        return damage.placed() && !damage.trackIntact(track);
    };
    if (media.toc()) {
        const CdToc& toc = *media.toc();
        std::vector<MultiHasher> hashers;
        // All hashers exist before the pass starts, since the splitter's callback indexes them by
        // track position.
        for (size_t i = 0; i < toc.tracks().size(); ++i)
            hashers.emplace_back(algorithms);
        CdTrackSplitter splitter(toc, [&hashers](size_t track, std::span<const uint8_t> data) {
            hashers[track].update(data.data(), data.size());
        });
        read([&splitter](std::span<const uint8_t> data) { splitter.feed(data); });
        // Must follow the last feed() and come before entry() finishes the hashers, as bytes
        // arriving later would miss the digests.
        splitter.flush();
        for (size_t i = 0; i < toc.tracks().size(); ++i) {
            const CdTrack& track = toc.tracks()[i];
            // The record shows the disc's own track number, while the hashers and the damage map
            // go by position from 0.
            tracks.push_back(entry(track.number, CdTrack::cueName(track.type), CdTrackSplitter::trackFileBytes(track),
                                   hashers[i], lost(i)));
        }
        if (!toc.isGdrom()) {
            // The sheet a split redump-style extract writes, for comparison with a disc database's sheet.
            const auto& catalog = splitter.mediaCatalogNumber();
            const auto names = ExtractPlan::trackFileNames(toc, SheetText::utf8FromPath(input.stem()), true);
            record["redump_cue"] =
                CueWriter::write(toc, names, catalog ? CueStyle::RedumpCatalog : CueStyle::Redump, catalog);
        }
    } else {
        MultiHasher hasher(algorithms);
        read([&hasher](std::span<const uint8_t> data) { hasher.update(data.data(), data.size()); });
        // An image without tracks is listed as track 1, and the damage map knows it as position 0.
        tracks.push_back(entry(1, DamageMap::wholeImageType(media.kind()), info.logicalBytes, hasher, lost(0)));
    }
    context.complete();
    record["tracks"] = tracks;
    if (damage.damaged()) {
        record["success"] = false;
        record["error"] = context.fileName() + ": " + damage.error();
        record["damage"] = damage.record();
    }
    return record;
}

} // namespace tessaly
