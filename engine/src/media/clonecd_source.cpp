/*
 * Reads a CloneCD set by turning its .ccd into an equivalent CUE sheet and letting CdImageSource
 * lay that out. The path form of open finds the sibling files and wraps each in a callable; the
 * other form opens them, has Planner settle the track positions and types, and builds the source
 * from the generated sheet. Subchannel data is added last, from the .sub if there is a usable one,
 * else from the .sbi. Planning has to finish first because it checks the positions against the
 * image's size.
 */
#include "media/clonecd_source.h"

#include "cd/cd_sector.h"
#include "cd/subchannel.h"
#include "media/cd_image_source.h"
#include "media/sbi_sidecar.h"
#include "media/sibling_file.h"
#include "media/source_files.h"
#include "media/subchannel_source.h"
#include "sheets/ccd_sheet.h"
#include "sheets/cue_sheet.h"
#include "sheets/cue_writer.h"
#include "sheets/sheet_text.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

constexpr uint32_t sectorBytes = 2352;

// Positions are sectors of the image; index0 equal to index1 means the track has no stored pregap.
struct PlannedTrack {
    int number = 0;
    CdTrackType type = CdTrackType::Mode1Raw;
    uint32_t index0 = 0;
    uint32_t index1 = 0;
};

Error invalid(const std::string& what) {
    return Error(ErrorCode::InvalidArgument, what);
}

std::string quotedName(const std::string& name) {
    return "\"" + name + "\"";
}

class Planner {
public:
    Planner(const CcdSheet& sheet, TrackFile& img, TrackFile* sub, JobControl& job)
        : _sheet(sheet), _img(img), _sub(sub), _job(job), _imgSectors(img.size() / sectorBytes) {}

    // Works out the tracks in ascending order, since each one is checked against the track before
    // it. Track numbers are the union of the TOC entries and the [TRACK] sections, so a track
    // named in just one of them still counts.
    std::vector<PlannedTrack> plan() {
        if (_sheet.sessions() > 1)
            throw invalid("the set holds " + std::to_string(_sheet.sessions()) +
                          " sessions; multi-session CloneCD images cannot be read (a CHD keeps one session)");
        if (_sheet.scrambled())
            throw invalid("the set's data tracks are stored scrambled (DataTracksScrambled=1), which a CHD cannot "
                          "keep; dump the disc again without scrambling");
        std::vector<int> numbers;
        // Other points, such as the 0xA2 lead-out used below, are not tracks.
        for (const CcdSheet::Entry& entry : _sheet.entries())
            if (entry.point >= 1 && entry.point <= 99)
                numbers.push_back(entry.point);
        for (const CcdSheet::Track& track : _sheet.tracks())
            numbers.push_back(track.number);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        if (numbers.empty())
            throw invalid("the .ccd lists no tracks");
        // Numbers 1, 2, 4 are refused, but 4, 5 pass: the list may start above 1, as CdImageSource
        // renumbers it.
        for (size_t i = 1; i < numbers.size(); ++i)
            if (numbers[i] != numbers[i - 1] + 1)
                throw invalid("the .ccd lists track " + std::to_string(numbers[i]) + " after track " +
                              std::to_string(numbers[i - 1]) + ": the tracks between are missing");
        std::vector<PlannedTrack> tracks;
        for (const int number : numbers)
            tracks.push_back(_track(number, tracks.empty() ? nullptr : &tracks.back()));
        _checkLeadOut(tracks.back());
        return tracks;
    }

private:
    PlannedTrack _track(int number, const PlannedTrack* previous) {
        const CcdSheet::Entry* entry = _sheet.entry(number);
        const CcdSheet::Track* section = _sheet.track(number);
        const std::string name = "track " + std::to_string(number);
        PlannedTrack track;
        track.number = number;
        if (section && section->index1) {
            track.index1 = *section->index1;
            if (entry && entry->plba && *entry->plba != int64_t(track.index1))
                _job.log(TESSALY_LOG_WARNING, "The .ccd places " + name + " at sector " + std::to_string(track.index1) +
                                                  " ([TRACK]) and at " + std::to_string(*entry->plba) +
                                                  " (TOC entry); the first is used");
        } else if (entry && entry->plba && *entry->plba >= 0) {
            track.index1 = static_cast<uint32_t>(*entry->plba);
        } else {
            throw invalid("the .ccd gives " + name + " no position (no INDEX 1 and no TOC entry with PLBA)");
        }
        // Also makes sure that the header read in _dataType starts inside the image.
        if (track.index1 >= _imgSectors)
            throw invalid(quotedName(_img.name()) + " holds " + std::to_string(_imgSectors) + " sectors, but " + name +
                          " starts at sector " + std::to_string(track.index1));
        if (previous && track.index1 <= previous->index1)
            throw invalid("the .ccd places " + name + " at sector " + std::to_string(track.index1) +
                          ", not after track " + std::to_string(previous->number));
        track.index0 = track.index1;
        if (section && section->index0) {
            if (*section->index0 > track.index1)
                throw invalid("the .ccd places " + name + "'s INDEX 0 after its INDEX 1");
            track.index0 = *section->index0;
        } else if (previous && _sub) {
            // The walk stops one sector after the previous track's INDEX 1, so that track keeps at
            // least one sector.
            track.index0 = _pregapFromQ(number, previous->index1 + 1, track.index1);
        }
        // With the previous INDEX 1 at 1000, a pregap may start at 1001 but not at 1000.
        if (previous && track.index0 <= previous->index1)
            throw invalid("the .ccd places " + name + "'s pregap inside track " + std::to_string(previous->number));
        // Sectors before track 1's INDEX 1 are its stored pregap: the image starts at LBA 0.
        if (!previous)
            track.index0 = 0;

        // Bit 0x4 of the control field marks a data track. Without a TOC entry the MODE value
        // decides, and a missing one counts as 0, audio.
        const bool audio = entry ? (entry->control & 0x4) == 0 : section->mode.value_or(0) == 0;
        if (!audio)
            track.type = _dataType(name, track.index1, section ? section->mode : std::nullopt);
        else
            track.type = CdTrackType::Audio;
        return track;
    }

    // Real sets carry wrong MODE values: the sector header decides where there is one.
    CdTrackType _dataType(const std::string& name, uint32_t index1, std::optional<int> mode) {
        // A raw sector opens with 12 sync bytes and a 3-byte address, which puts the mode in byte
        // 15.
        uint8_t head[16];
        _img.read(uint64_t(index1) * sectorBytes, head);
        std::optional<int> found;
        if (cdsector::hasSync(head) && (head[15] == 1 || head[15] == 2))
            found = head[15];
        if (found && mode && *mode != *found)
            _job.log(TESSALY_LOG_WARNING, "The .ccd says MODE=" + std::to_string(*mode) + " for " + name +
                                              ", whose sectors are Mode " + std::to_string(*found) + "; read as Mode " +
                                              std::to_string(*found));
        // The header's mode wins, then the sheet's, then 1; anything but 2 is read as Mode 1.
        return found.value_or(mode.value_or(1)) == 2 ? CdTrackType::Mode2Raw : CdTrackType::Mode1Raw;
    }

    // Walks back from INDEX 1 over the sectors whose Q says "this track, index 0".
    uint32_t _pregapFromQ(int number, uint32_t lowest, uint32_t index1) {
        constexpr uint32_t chunk = 256;
        std::vector<uint8_t> buffer;
        uint32_t start = index1;
        while (start > lowest) {
            // With INDEX 1 at 1000 and lowest at 701, the first pass reads sectors 744 to 999 and
            // the second the 43 from 701 to 743. If the pregap starts at 850, the first pass
            // already returns 850.
            const uint32_t count = std::min(chunk, start - lowest);
            buffer.resize(size_t(count) * Subchannel::bytes);
            _sub->read(uint64_t(start - count) * Subchannel::bytes, buffer);
            for (uint32_t i = count; i > 0; --i) {
                const uint8_t* q = buffer.data() + size_t(i - 1) * Subchannel::bytes + Subchannel::qOffset;
                // The low four bits equal to 1 mean that this Q holds a position; track numbers
                // are in BCD, so track 12 is 0x12. A sector whose CRC does not match ends the walk
                // like one that is not pregap.
                const bool pregap = (q[0] & 0x0F) == 1 && Subchannel::qCrcMatches(q) &&
                                    q[1] == Subchannel::toBcd(static_cast<uint32_t>(number)) && q[2] == 0;
                if (!pregap)
                    return start;
                --start;
            }
        }
        return start;
    }

    void _checkLeadOut(const PlannedTrack& last) {
        const CcdSheet::Entry* leadOut = _sheet.entry(0xA2);
        if (!leadOut || !leadOut->plba)
            return;
        // Kept signed, as a PLBA can be negative and would turn into a huge count if compared
        // unsigned.
        const int64_t sectors = *leadOut->plba;
        if (sectors > int64_t(_imgSectors))
            throw invalid(quotedName(_img.name()) + " holds " + std::to_string(_imgSectors) +
                          " sectors, fewer than the " + std::to_string(sectors) + " the .ccd's lead-out says");
        if (sectors < int64_t(_imgSectors) && sectors > int64_t(last.index1))
            _job.log(TESSALY_LOG_WARNING, quotedName(_img.name()) + " holds " +
                                              std::to_string(_imgSectors - uint64_t(sectors)) +
                                              " sectors past the .ccd's lead-out; they stay in the last track");
    }

    const CcdSheet& _sheet;
    TrackFile& _img;
    // Null when the set has no usable .sub; pregaps then come from the .ccd alone.
    TrackFile* _sub;
    JobControl& _job;
    uint64_t _imgSectors;
};

// The single-file sheet that describes the same disc; the layout rules are then exactly a CUE sheet's.
std::string equivalentCue(const std::vector<PlannedTrack>& tracks, const std::string& fileName) {
    // One FILE line serves all tracks, so each index is a position in the whole image: sector 1000
    // is 00:13:25 at 75 sectors a second.
    std::string text = "FILE \"" + fileName + "\" BINARY\n";
    for (const PlannedTrack& track : tracks) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d %s\n", track.number, CdTrack::cueName(track.type));
        text += line;
        // Left out when the two positions are equal, since there is no pregap to describe.
        if (track.index0 < track.index1)
            text += "    INDEX 00 " + CueWriter::msf(track.index0) + "\n";
        text += "    INDEX 01 " + CueWriter::msf(track.index1) + "\n";
    }
    return text;
}

// The set's .sub, or null when it is empty (it still belongs to the set).
std::shared_ptr<TrackFile> usableSub(std::unique_ptr<TrackFile> sub, uint64_t imgSectors, JobControl& job) {
    if (!sub)
        return nullptr;
    if (sub->size() == 0) {
        job.log(TESSALY_LOG_INFO, quotedName(sub->name()) + " is empty; the CHD holds no subchannel");
        return nullptr;
    }
    // The size must match exactly, because a sector's subchannel is found by multiplying its
    // number by 96: 1000 sectors need 96,000 bytes.
    if (sub->size() != imgSectors * Subchannel::bytes)
        throw invalid(quotedName(sub->name()) + " holds " + std::to_string(sub->size()) + " bytes, not the " +
                      std::to_string(imgSectors * Subchannel::bytes) + " (96 per sector) that the " +
                      std::to_string(imgSectors) + " sectors of the image need");
    return sub;
}

} // namespace

Error CloneCdSource::missingImg(const std::string& stem) {
    return Error(ErrorCode::Io, quotedName(stem + ".img") + " is missing: a CloneCD set keeps its sectors there");
}

std::unique_ptr<MediaSource> CloneCdSource::open(const std::filesystem::path& ccd, JobControl& job,
                                                 SourceFiles* files) {
    const CcdSheet sheet = CcdSheet::load(ccd);
    const auto imgPath = SiblingFile::find(ccd, ".img");
    if (!imgPath)
        throw missingImg(SheetText::utf8FromPath(ccd.stem()));
    // Gives back a callable that opens the file when it is called, so the .img can be opened
    // twice. `files` is told at each opening and must still exist then; the path is captured by
    // copy because the callable outlives this call.
    const auto opener = [files](const std::filesystem::path& path) {
        return [files, path] {
            if (files)
                files->add(path);
            return TrackFile::open(path, SheetText::utf8FromPath(path.filename()), false);
        };
    };
    Files set;
    set.img = opener(*imgPath);
    if (const auto subPath = SiblingFile::find(ccd, ".sub"))
        set.sub = opener(*subPath);
    if (const auto sbiPath = SiblingFile::find(ccd, ".sbi"))
        set.sbi = opener(*sbiPath);
    return open(sheet, set, job);
}

std::unique_ptr<MediaSource> CloneCdSource::open(const CcdSheet& sheet, const Files& set, JobControl& job) {
    // This handle serves the planning and closes on return; the source gets its own through a
    // second set.img() call.
    const std::unique_ptr<TrackFile> img = set.img();
    const std::string imgName = img->name();
    const uint64_t imgSectors = img->size() / sectorBytes;
    const std::shared_ptr<TrackFile> sub = usableSub(set.sub ? set.sub() : nullptr, imgSectors, job);
    const std::vector<PlannedTrack> tracks = Planner(sheet, *img, sub.get(), job).plan();

    // A name a sheet cannot quote stands in for the file; the opener below opens the real one either way.
    const bool quotable = imgName.find_first_of("\"\r\n") == std::string::npos;
    const CueSheet cue = CueSheet::parse(equivalentCue(tracks, quotable ? imgName : "image.img"), {});
    // The callback ignores the name it is given and opens the real image. Capturing `set` by
    // reference works because fromCue calls it before returning and does not keep it.
    std::unique_ptr<MediaSource> source = CdImageSource::fromCue(
        cue, job, [&set](const std::filesystem::path&, const std::string&, bool) { return set.img(); });
    // A usable .sub takes precedence and the .sbi is then not opened. The lambda shares ownership
    // of the .sub, which keeps the file open for as long as the source holds the lambda.
    if (sub)
        return std::make_unique<SubchannelSource>(
            std::move(source), [sub](uint64_t first, uint32_t count, uint8_t* out) {
                sub->read(first * Subchannel::bytes, std::span<uint8_t>(out, size_t(count) * Subchannel::bytes));
            });
    if (!set.sbi)
        return source;
    return SbiSidecar::apply(std::move(source), *set.sbi(), job);
}

} // namespace tessaly
