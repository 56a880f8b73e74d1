/*
 * Finds the tracks of a Nero image by working from its end: the footer gives the offset of the
 * first chunk, and the chunk walk gathers track records and cue points. A second pass checks each
 * track's byte range and turns it into frames, a pregap and an extent. Disc-at-once and
 * track-at-once records are both reduced to NrgTrack first, so that pass is shared and differs
 * only in where an unstored pregap comes from. The open overloads then hand the file and its
 * layout to CdImageSource.
 */
#include "media/nrg_image.h"

#include "media/cd_image_source.h"
#include "media/track_file.h"
#include "util/byte_order.h"
#include "util/error.h"
#include "util/job_control.h"

#include <map>
#include <optional>

namespace tessaly {

namespace {

constexpr uint64_t maxChunkBody = 1 << 20; // far more than 99 tracks' records
// Two seconds at 75 frames each: the time 00:02:00 is LBA 0.
constexpr int lbaOrigin = 150;

// The three positions are byte offsets in the image, and `end` is exclusive. Sectors from index0
// up to index1 are the stored pregap.
struct NrgTrack {
    uint32_t sectorBytes = 0;
    uint32_t mode = 0;
    uint64_t index0 = 0;
    uint64_t index1 = 0;
    uint64_t end = 0;
};

// Keys are decimal track numbers. LBAs are signed because track 1's INDEX 00 usually lies before
// LBA 0.
struct CuePoints {
    std::map<int, int64_t> index0; // track → LBA
    std::map<int, int64_t> index1;
};

Error bad(const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "not a readable Nero image: " + what);
}

// Each hex digit is a decimal one: 0x45 gives 4 × 10 + 5 = 45.
int fromBcd(uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

// Nero's track modes: the CHD track type and the sector size the record must give.
CdTrackType trackType(uint32_t mode, uint32_t sectorBytes, int number) {
    struct Known {
        uint32_t mode;
        uint32_t bytes;
        CdTrackType type;
    };
    static constexpr Known known[] = {{0x00, 2048, CdTrackType::Mode1},    {0x02, 2048, CdTrackType::Mode2Form1},
                                      {0x03, 2336, CdTrackType::Mode2},    {0x05, 2352, CdTrackType::Mode1Raw},
                                      {0x06, 2352, CdTrackType::Mode2Raw}, {0x07, 2352, CdTrackType::Audio}};
    const std::string track = "track " + std::to_string(number);
    // Tested before the table, so that these modes are reported as unsupported instead of unknown.
    if (mode == 0x0F || mode == 0x10 || mode == 0x11)
        throw Error(ErrorCode::Unsupported, track + " holds subchannel data, which is not read from Nero images "
                                                    "yet; convert the image to CUE/BIN first");
    for (const Known& k : known)
        if (k.mode == mode) {
            // The layout later divides by the record's sector size, so it must equal the table's,
            // which is never zero.
            if (k.bytes != sectorBytes)
                throw bad(track + " gives " + std::to_string(sectorBytes) + "-byte sectors for mode " +
                          std::to_string(mode));
            return k.type;
        }
    throw bad(track + " has the unknown mode " + std::to_string(mode));
}

// Reads 8-byte cue records, with the track in byte 1, the index in byte 2 and the position in the
// last four. Track 0, the lead-out 0xAA and indexes above 1 are skipped, and a repeated point
// replaces the earlier one.
CuePoints cuePoints(const std::vector<uint8_t>& body, bool wide) {
    CuePoints points;
    for (size_t at = 0; at + 8 <= body.size(); at += 8) {
        const uint8_t* p = body.data() + at;
        if (p[1] == 0 || p[1] == 0xAA || p[2] > 1)
            continue;
        int64_t lba = 0;
        // The cast keeps the sign: 0xFFFFFF6A is LBA -150. The narrow form holds minutes, seconds
        // and frames in BCD, so 00:04:00 is 4 × 75 - 150 = LBA 150.
        if (wide)
            lba = static_cast<int32_t>(getBe32(p + 4));
        else
            lba = int64_t(fromBcd(p[5])) * 4500 + fromBcd(p[6]) * 75 + fromBcd(p[7]) - lbaOrigin;
        (p[2] == 0 ? points.index0 : points.index1)[fromBcd(p[1])] = lba;
    }
    return points;
}

// DAOX (wide) / DAOI records.
std::vector<NrgTrack> daoTracks(const std::vector<uint8_t>& body, bool wide) {
    // A 22-byte header ends with the first and last track numbers, then one record follows per
    // track. The sizes differ by 12 because three offsets grow from 4 to 8 bytes. Two wide records
    // need 22 + 84 = 106 bytes.
    const size_t record = wide ? 42 : 30;
    if (body.size() < 22)
        throw bad("its DAO chunk is cut short");
    const int first = body[20], last = body[21];
    if (first < 1 || last < first || last > 99 || body.size() < 22 + record * size_t(last - first + 1))
        throw bad("its DAO chunk lists tracks " + std::to_string(first) + " to " + std::to_string(last));
    std::vector<NrgTrack> tracks;
    for (int t = 0; t <= last - first; ++t) {
        const uint8_t* p = body.data() + 22 + record * size_t(t);
        NrgTrack track;
        track.sectorBytes = getBe16(p + 12);
        track.mode = p[14];
        track.index0 = wide ? getBe64(p + 18) : getBe32(p + 18);
        track.index1 = wide ? getBe64(p + 26) : getBe32(p + 22);
        track.end = wide ? getBe64(p + 34) : getBe32(p + 26);
        tracks.push_back(track);
    }
    return tracks;
}

// ETN2 (wide) / ETNF records of a track-at-once image; start LBAs are kept in index0.
std::vector<NrgTrack> taoTracks(const std::vector<uint8_t>& body, bool wide, std::vector<int64_t>& starts) {
    const size_t record = wide ? 32 : 20;
    std::vector<NrgTrack> tracks;
    for (size_t at = 0; at + record <= body.size(); at += record) {
        const uint8_t* p = body.data() + at;
        NrgTrack track;
        // Equal indexes mean that no pregap is stored, which sends layout to the start LBAs for
        // it.
        track.index0 = track.index1 = wide ? getBe64(p) : getBe32(p);
        const uint64_t length = wide ? getBe64(p + 8) : getBe32(p + 4);
        track.mode = wide ? getBe32(p + 16) : getBe32(p + 8);
        starts.push_back(static_cast<int32_t>(wide ? getBe32(p + 20) : getBe32(p + 12)));
        static const std::map<uint32_t, uint32_t> sizes = {{0x00, 2048}, {0x02, 2048}, {0x03, 2336},
                                                           {0x05, 2352}, {0x06, 2352}, {0x07, 2352},
                                                           {0x0F, 2448}, {0x10, 2448}, {0x11, 2448}};
        // These records carry no sector size, so it comes from the mode. An unknown mode gets 0,
        // which is harmless because trackType throws on that mode before layout divides by the
        // size.
        const auto size = sizes.find(track.mode);
        track.sectorBytes = size == sizes.end() ? 0 : size->second;
        track.end = track.index0 + length;
        // Unsigned addition wraps, so an end below the start means that the length was too large.
        if (track.end < track.index0)
            throw bad("a track-at-once record overflows");
        tracks.push_back(track);
        if (tracks.size() > 99)
            throw bad("it lists more than 99 tracks");
    }
    return tracks;
}

} // namespace

CdLayout NrgImage::layout(TrackFile& file, JobControl& job) {
    const uint64_t size = file.size();
    if (size < 12)
        throw bad("it is too small");
    uint8_t footer[12];
    file.read(size - 12, footer);
    uint64_t chunk = 0;
    uint64_t chunksEnd = 0;
    // The newer footer is 12 bytes, a tag and a 64-bit offset. The older is 8, a tag and a 32-bit
    // offset, so its tag sits 4 bytes into this buffer. In both cases chunksEnd leaves the footer
    // out.
    if (std::equal(footer, footer + 4, "NER5")) {
        chunk = getBe64(footer + 4);
        chunksEnd = size - 12;
    } else if (std::equal(footer + 4, footer + 8, "NERO")) {
        chunk = getBe32(footer + 8);
        chunksEnd = size - 8;
    } else {
        throw bad("it ends without a NER5 or NERO footer");
    }
    const uint64_t dataEnd = chunk; // sectors lie before the first chunk

    std::optional<std::vector<NrgTrack>> tracks;
    std::vector<int64_t> taoStarts;
    CuePoints points;
    int sessions = 0;
    // Each pass moves on by at least the 8 header bytes, so the walk ends at "END!" or fails at
    // chunksEnd. A long run of tiny chunks can still take a while, hence the regular look at
    // cancellation.
    for (uint64_t count = 1;; ++count) {
        if (count % 4096 == 0 && job.cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
        // The first comparison must come first, or the subtraction could wrap. Passing both also
        // makes the subtraction of 8 below valid.
        if (chunk > chunksEnd || chunksEnd - chunk < 8)
            throw bad("its chunk list runs past its end");
        uint8_t head[8];
        file.read(chunk, head);
        const std::string id(reinterpret_cast<const char*>(head), 4);
        const uint64_t bytes = getBe32(head + 4);
        if (id == "END!")
            break;
        if (bytes > chunksEnd - chunk - 8)
            throw bad("chunk " + id + " runs past the end of the file");
        const bool wide = id == "CUEX" || id == "DAOX" || id == "ETN2";
        const bool wanted = wide || id == "CUES" || id == "DAOI" || id == "ETNF";
        if (wanted) {
            // The length comes from the file and can approach 4 GiB, so it is capped before the
            // buffer is allocated. Unwanted chunks are skipped unread.
            if (bytes > maxChunkBody)
                throw bad("chunk " + id + " is far too large");
            std::vector<uint8_t> body(static_cast<size_t>(bytes));
            if (!body.empty())
                file.read(chunk + 8, body);
            if (id == "CUEX" || id == "CUES") {
                points = cuePoints(body, wide);
            } else {
                // Each session has its own track chunk, so a second one means a multi-session
                // image.
                if (++sessions > 1)
                    throw Error(ErrorCode::Unsupported, "multi-session Nero images are not read; convert the "
                                                        "image to CUE/BIN first");
                tracks = id.starts_with("DAO") ? daoTracks(body, wide) : taoTracks(body, wide, taoStarts);
            }
        }
        chunk += 8 + bytes;
    }
    if (!tracks || tracks->empty())
        throw bad("it lists no tracks");

    CdLayout layout;
    for (size_t i = 0; i < tracks->size(); ++i) {
        const NrgTrack& nrg = (*tracks)[i];
        CdTrack track;
        track.number = static_cast<int>(i + 1);
        track.type = trackType(nrg.mode, nrg.sectorBytes, track.number);
        const std::string name = "track " + std::to_string(track.number);
        // This order of offsets keeps the subtractions below from wrapping and gives every track
        // at least one byte after INDEX 01.
        if (!(nrg.index0 <= nrg.index1 && nrg.index1 < nrg.end && nrg.end <= dataEnd))
            throw bad(name + " lies outside the image's data");
        if ((nrg.index1 - nrg.index0) % nrg.sectorBytes != 0 || (nrg.end - nrg.index0) % nrg.sectorBytes != 0)
            throw bad(name + " does not hold whole sectors");
        if ((nrg.end - nrg.index0) / nrg.sectorBytes > UINT32_MAX / 2)
            throw bad(name + " is far too long");
        // Each stored sector belongs to one track: a shared one would be on the disc twice.
        for (size_t j = 0; j < i; ++j) {
            const NrgTrack& other = (*tracks)[j];
            // Identical ranges would fail the overlap test too; they are caught first for a
            // clearer message. Ranges are half-open, so a track may start exactly where another
            // ends.
            if (other.index0 == nrg.index0 && other.end == nrg.end)
                throw bad(name + " lies on the same bytes of the image as track " + std::to_string(j + 1));
            if (nrg.index0 < other.end && other.index0 < nrg.end)
                throw bad(name + " overlaps track " + std::to_string(j + 1) + " in the image");
        }
        track.frames = static_cast<uint32_t>((nrg.end - nrg.index0) / nrg.sectorBytes);
        const uint32_t stored = static_cast<uint32_t>((nrg.index1 - nrg.index0) / nrg.sectorBytes);
        // The stored pregap is already counted in track.frames, which runs from index0. With
        // 2,352-byte sectors, 352,800 bytes between the indexes are 150 frames.
        if (stored > 0) {
            track.pregap = stored;
            track.pregapStored = true;
            track.pregapType = track.type;
        } else if (!taoStarts.empty()) {
            // Track at once: the gap between the previous track's end and this start is not in the file.
            if (i > 0) {
                // With starts at 0 and 1,150 and a previous track of 1,000 frames, the gap is 150.
                // A gap that is negative or reaches 45,000 frames (ten minutes) is dropped as
                // implausible.
                const int64_t gap = taoStarts[i] - taoStarts[i - 1] - int64_t(layout.tracks.back().frames);
                track.pregap = gap > 0 && gap < 4500 * 10 ? static_cast<uint32_t>(gap) : 0;
            }
        } else {
            const auto index0 = points.index0.find(track.number);
            const auto index1 = points.index1.find(track.number);
            if (index0 != points.index0.end() && index1 != points.index1.end()) {
                // Track 1's usual two seconds before LBA 0 are no pregap of the image.
                const int64_t gap = index1->second - index0->second - (i == 0 ? lbaOrigin : 0);
                track.pregap = gap > 0 && gap < 4500 * 10 ? static_cast<uint32_t>(gap) : 0;
            }
        }
        // File 0 is the image itself, the single entry that open puts in its list.
        layout.extents.push_back({{0, nrg.index0, track.frames, nrg.sectorBytes, track.isAudio()}});
        layout.tracks.push_back(track);
    }
    return layout;
}

std::unique_ptr<CdImageSource> NrgImage::open(const std::filesystem::path& path, JobControl& job) {
    return open(TrackFile::open(path, path.filename().string(), false), job);
}

std::unique_ptr<CdImageSource> NrgImage::open(std::unique_ptr<TrackFile> file, JobControl& job) {
    std::vector<std::unique_ptr<TrackFile>> files;
    files.push_back(std::move(file));
    // Layout borrows the file, so it has to finish before the list is moved into the image source
    // below.
    CdLayout layout = NrgImage::layout(*files.front(), job);
    return CdImageSource::fromLayout(std::move(files), std::move(layout), job);
}

} // namespace tessaly
