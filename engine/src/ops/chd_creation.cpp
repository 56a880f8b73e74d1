/*
 * Writes an image into a new CHD and describes the outcome. write() settles the codec plan and
 * hunk size from the target, options, media and parent, then passes each hunk of the source to the
 * track digests and to the writer, and may read the finished file back to compare digests. What it
 * learns stays in the ChdCreation object, which recordFields(), ratio() and summary() turn into
 * results afterwards. dataSha1() is a separate path that hashes the media as adjusted for the
 * target, without writing.
 */
#include "ops/chd_creation.h"

#include "cd/cd_toc.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/parent_hunk_index.h"
#include "hash/track_digests.h"
#include "media/chd_image_source.h"
#include "media/media_source.h"
#include "media/platform_detector.h"
#include "ops/chd_read_back.h"
#include "ops/child_hunk_size.h"
#include "ops/compress_target.h"
#include "ops/progress_slice.h"
#include "ops/summary_lines.h"
#include "ops/target_media.h"
#include "ops/trial_predictor.h"
#include "sheets/sheet_text.h"
#include "util/error.h"
#include "util/job_control.h"
#include "util/sha1_hasher.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tessaly {

namespace {

// Which compressor slots suit each hunk of a disc: hunks of data sectors only, audio only, or both.
class DiscHunkMasks {
public:
    // Keeps a pointer to the table of contents and a reference to the plan, so both must outlive
    // the masks.
    DiscHunkMasks(const CdToc* toc, const CodecPlan& plan, uint32_t hunkBytes)
        : _toc(toc), _plan(plan), _framesPerHunk(hunkBytes / CdToc::frameBytes) {}

    uint32_t operator()(uint64_t hunk) const {
        // Without a table of contents, or with hunks smaller than a frame, hunks cannot be told
        // apart and all four slots stay open.
        if (!_toc || _framesPerHunk == 0)
            return 0xF;
        // With 8 frames per hunk, hunk 2 covers frames 16 up to but not including 24. If a data
        // track ends at frame 20 and audio begins there, both flags are set and every slot is
        // allowed.
        const uint64_t first = hunk * _framesPerHunk;
        const uint64_t last = first + _framesPerHunk; // exclusive
        bool audio = false;
        bool data = false;
        const auto& tracks = _toc->tracks();
        for (size_t i = 0; i < tracks.size(); ++i) {
            // Alignment padding counts with the track it follows.
            const uint64_t start = _toc->chdFrameStart(i);
            const uint64_t end = i + 1 < tracks.size() ? _toc->chdFrameStart(i + 1) : _toc->totalChdFrames();
            // Both ranges exclude their end, so a track that merely touches the hunk's edge does
            // not count.
            if (end <= first || start >= last)
                continue;
            (tracks[i].isAudio() ? audio : data) = true;
        }
        if (audio && !data)
            return _plan.audioMask;
        if (data && !audio)
            return _plan.dataMask;
        return 0xF;
    }

private:
    const CdToc* _toc;
    const CodecPlan& _plan;
    uint64_t _framesPerHunk;
};

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The hunk table the reference tool's verbose info prints.
std::string hunkTable(const MapStatistics& statistics, const std::vector<uint32_t>& codecs, uint64_t hunks) {
    std::vector<std::pair<uint64_t, std::string>> rows;
    rows.emplace_back(statistics.uncompressed, "Uncompressed");
    rows.emplace_back(statistics.self, "Copy from self");
    rows.emplace_back(statistics.parent, "Copy from parent");
    for (size_t slot = 0; slot < codecs.size(); ++slot)
        rows.emplace_back(statistics.codec[slot], CodecPlan::codecTitle(codecs[slot]));
    std::string out = "     Hunks  Percent  Name\n----------  -------  ------------------------------------";
    for (const auto& [count, name] : rows) {
        // Kinds of hunk that do not occur get no row.
        if (count == 0)
            continue;
        char line[128];
        // An image of no hunks would divide by zero, hence the fixed 0.0.
        std::snprintf(line, sizeof line, "\n%10s  %6.1f%%  %s", SummaryLines::grouped(count).c_str(),
                      hunks ? 100.0 * double(count) / double(hunks) : 0.0, name.c_str());
        out += line;
    }
    return out;
}

// Logical bytes read at a time when only hashing.
constexpr size_t HashChunkBytes = 1 << 20;

// The plan for the media of `kind`: the target's row, the reference defaults for media it does not cover, or
// the mode or list asked for.
CodecPlan planFor(const CompressOptions& options, MediaKind kind, Platform platform, JobControl& job) {
    // Without a target the codec option decides alone; with one, that option is not looked at.
    const CompressTarget* target = options.target;
    if (!target)
        return CodecPlan::resolve(options.codec, kind, platform);
    if (options.hunkBytes != 0)
        job.log(TESSALY_LOG_INFO,
                std::string("The hunk size given is ignored: target ") + target->key + " sets its own");
    // Two cases fall back to the defaults: media the target is not made for, which is logged, and
    // media it covers that is neither disc nor DVD, for which its row has no codec list.
    if (!target->covers(kind) || !(isDisc(kind) || kind == MediaKind::Dvd)) {
        if (!target->covers(kind))
            job.log(TESSALY_LOG_INFO, std::string("Target ") + target->key + " (" + target->title +
                                          ") is not made for " + mediaKindName(kind) +
                                          " media: using the reference tool's defaults");
        return CodecPlan::resolve("chdman", kind, platform);
    }
    CodecPlan plan = CodecPlan::resolve(isDisc(kind) ? target->cdCodecs : target->dvdCodecs, kind, platform);
    plan.hunkBytes = isDisc(kind) ? target->cdHunkBytes : target->dvdHunkBytes;
    // As in the auto mode: within 0.2 % of the largest level's size at a sixth of its time.
    if (plan.mode == CodecPlan::Mode::List && plan.usesZstd())
        plan.options.zstdLevel = 17;
    return plan;
}

// `tracks`: the track numbers of a CD or GD-ROM, else empty.
std::string digestLines(const std::vector<Sha1Digest>& digests, const std::vector<int>& tracks) {
    std::string out;
    // Digests and track numbers are matched by position. With an empty track list the single line
    // starts with "Data" instead of a track number.
    for (size_t i = 0; i < digests.size(); ++i)
        out += (i ? "\n" : "") + (i < tracks.size() ? "Track " + std::to_string(tracks[i]) + ": data" : "Data") +
               " unchanged (SHA-1 " + toHex(digests[i]) + ")";
    return out;
}

} // namespace

// The order of the steps matters: the target may replace the media, the media decides the plan and
// the unit, and the hunk size must be final before the parent is indexed and the writer is made.
ChdCreation ChdCreation::write(MediaSource& input, int file, const CompressOptions& options, JobControl& job) {
    if (input.logicalBytes() == 0)
        throw Error(ErrorCode::InvalidArgument, "the image holds no data");
    ChdCreation created;
    // May stand in other media for the input, so everything below reads from source. The target
    // object must live as long as source is used.
    TargetMedia target(input, options.target, job);
    MediaSource& source = target.media();
    if (!target.change().empty())
        job.log(TESSALY_LOG_INFO, "For target " + std::string(options.target->key) + ", " + target.change());
    const Platform platform = target.platform();
    created._target = options.target;
    // Judged on the input, because source may be a different object once the target has changed
    // the media.
    created._reencoded = dynamic_cast<ChdImageSource*>(&input) != nullptr;
    created._plan = planFor(options, source.kind(), platform, job);
    // A reference and not a copy: when FLAC is erased from created._plan further down, plan.codecs
    // shows it too.
    const CodecPlan& plan = created._plan;

    const uint32_t unit = source.unitBytes();
    // The unit follows from the media and cannot be chosen; the option can only confirm it.
    if (options.unitBytes != 0 && static_cast<uint32_t>(options.unitBytes) != unit)
        throw Error(ErrorCode::InvalidArgument, "Unit size " + std::to_string(options.unitBytes) +
                                                    " does not fit this media, whose unit is " + std::to_string(unit) +
                                                    " bytes");
    // A size set by the plan goes before the media's default, and a valid size asked for replaces
    // either, unless a target is given.
    uint32_t hunkBytes = plan.hunkBytes ? plan.hunkBytes : source.defaultHunkBytes();
    if (options.hunkBytes != 0 && !options.target) {
        // The sign is tested first, so the cast and the remainder see no negative number. For
        // units of 2,048 bytes, 6,144 passes and 5,000 is refused.
        if (options.hunkBytes < 0 || static_cast<uint32_t>(options.hunkBytes) > ChdWriter::MaxHunkBytes ||
            options.hunkBytes % unit != 0)
            throw Error(ErrorCode::InvalidArgument, "Hunk size " + std::to_string(options.hunkBytes) +
                                                        " must be a multiple of the unit size (" +
                                                        std::to_string(unit) + " bytes) and at most 1 MiB");
        hunkBytes = static_cast<uint32_t>(options.hunkBytes);
    }
    const std::shared_ptr<const ChdReader>& parent = options.parentChd;
    if (parent) {
        const ChdInfo& held = parent->info();
        // Checked before any hunk is compared, since a child with other units could not refer to
        // this parent.
        if (held.unitBytes != unit)
            throw Error(ErrorCode::InvalidArgument,
                        "the parent CHD " + SheetText::utf8FromPath(parent->path().filename()) + " holds units of " +
                            std::to_string(held.unitBytes) + " bytes and this media's are " + std::to_string(unit) +
                            ": it cannot be its parent");
        // Unless one was asked for or a target sets one, the parent's hunk size or a part of it, whatever the codec
        // mode would pick: hunks that did not change then line up with the parent's, and a change costs no more.
        // An uncompressed child refers to its parent only with the parent's hunk size.
        if (options.hunkBytes == 0 && !options.target) {
            // Covers the first twentieth of the progress, ending where the examining slice below
            // begins.
            ProgressSlice comparing(job, source.logicalBytes(), 0, source.logicalBytes() / 20);
            hunkBytes = plan.codecs.empty() ? held.hunkBytes : childHunkBytes(source, *parent, comparing);
        }
    }
    // A source CHD may bring a hunk size this writer cannot keep: fall back to about 4 KiB of whole units.
    if (hunkBytes % unit != 0 || hunkBytes > ChdWriter::MaxHunkBytes)
        hunkBytes = std::max(unit, 4096 / unit * unit);
    // Taken from the adjusted media and the final hunk size, because ratio() and summary() compute
    // from these two fields later.
    created._hunkBytes = hunkBytes;
    created._logicalBytes = source.logicalBytes();
    // FLAC codes hunks of whole 4-byte stereo samples: a chosen list goes without it for other hunks (raw data of
    // odd units); a list the user gave keeps it, and fails naming it.
    if (plan.mode != CodecPlan::Mode::List && hunkBytes % 4 != 0)
        std::erase(created._plan.codecs, fourcc::Flac);

    // Shown in the log here and again as the media line of summary().
    created._detected = mediaKindName(source.kind());
    if (platform != Platform::Unknown)
        created._detected += std::string(" (") + PlatformDetector::name(platform) + ")";
    job.log(TESSALY_LOG_INFO, "Detected " + created._detected + "; codecs " + plan.codecList() + ", hunk size " +
                                  SummaryLines::grouped(hunkBytes) + " bytes");
    if (plan.usesZstd())
        job.log(TESSALY_LOG_WARNING, "This CHD uses Zstandard: readers older than 2024 (MAME 0.262, and "
                                     "emulators built on older readers) cannot open it");

    ChdWriterOptions writerOptions;
    writerOptions.codecs = plan.codecs;
    writerOptions.hunkBytes = hunkBytes;
    writerOptions.unitBytes = unit;
    writerOptions.logicalBytes = source.logicalBytes();
    // A negative count becomes 0 rather than a huge unsigned number.
    writerOptions.threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : 0;
    writerOptions.codecOptions = plan.options;
    writerOptions.codecFilter = TrialPredictor(plan);
    const DiscHunkMasks masks(source.toc(), plan, hunkBytes);

    // Reading back is a small share of the work next to compressing, and so is reading the parent.
    const bool readBack = options.verify || created._reencoded;
    const uint64_t total = source.logicalBytes();
    // For 1,000,000 bytes with a parent and reading back, comparing takes 0 to 50,000, examining
    // 50,000 to 100,000, writing 100,000 to 900,000 and reading the rest. Without a parent writing
    // starts at 0, and without reading back it runs to the end.
    const uint64_t examined = parent ? total / 10 : 0;
    ProgressSlice examining(job, total, examined / 2, examined);
    ProgressSlice writing(job, total, examined, readBack ? total - total / 10 : total);
    ProgressSlice reading(job, total, total - total / 10, total);
    // Declared before the writer, so that it is destroyed after it: the writer's options hold a
    // pointer to the index.
    std::optional<ParentHunkIndex> parentIndex;
    if (parent) {
        created._parent = SheetText::utf8FromPath(parent->path());
        job.log(TESSALY_LOG_INFO, "Writing a child of " + created._parent + ": what it holds is not stored again");
        parentIndex.emplace(parent, hunkBytes, examining);
        writerOptions.parent = &*parentIndex;
    }
    // Given the table of contents so that the digests can be kept per track.
    TrackDigests sourceDigests(source.toc());
    ChdWriter writer(file, writerOptions, writing);
    for (const MetadataEntry& entry : source.metadata())
        writer.addMetadata(entry.tag, std::span<const uint8_t>(entry.data), entry.flags);
    std::vector<uint8_t> hunk(hunkBytes);
    // The last hunk may be short: 10,000 bytes in hunks of 4,096 come as 4,096, 4,096 and 1,808,
    // and the writer is handed just the bytes that exist.
    for (uint64_t offset = 0, index = 0; offset < total; offset += hunkBytes, ++index) {
        if (job.cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
        const size_t size = static_cast<size_t>(std::min<uint64_t>(hunkBytes, total - offset));
        const std::span<uint8_t> bytes(hunk.data(), size);
        source.read(offset, bytes);
        // The digests are fed the very bytes that go to the writer, so a later difference points
        // at the file and not at a second read of the source.
        sourceDigests.feed(bytes);
        writer.appendHunk(bytes, masks(index));
    }
    created._result = writer.finish();
    // Kept in the object because both the comparison below and summary() need them.
    created._trackDigests = sourceDigests.finish();
    if (source.toc())
        for (const CdTrack& track : source.toc()->tracks())
            created._trackNumbers.push_back(track.number);
    // Runs on the finished file but before it is read back, so the check covers the file as the
    // callback leaves it.
    if (options.afterWrite)
        options.afterWrite(file);
    if (readBack) {
        // The parent is passed along because hunks that refer to it are not stored in the file. A
        // mismatch throws, so no ChdCreation is returned for it.
        if (ChdReadBack::trackDigests(file, reading, parent) != created._trackDigests)
            throw Error(ErrorCode::Corrupt, "the new CHD does not read back as the source's data; nothing was kept");
        created._verified = true;
    }
    return created;
}

// Applies the same target change as write(), so the digest is of the data that would be stored and
// not of the unchanged input. Codecs and hunk size have no part in it.
Sha1Digest ChdCreation::dataSha1(MediaSource& input, const CompressOptions& options, JobControl& job) {
    TargetMedia target(input, options.target, job);
    MediaSource& source = target.media();
    Sha1Hasher sha1;
    std::vector<uint8_t> buffer(HashChunkBytes);
    const uint64_t total = source.logicalBytes();
    for (uint64_t offset = 0; offset < total; offset += buffer.size()) {
        if (job.cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
        // The last piece is cut to what remains. The chunk size affects speed and how often
        // cancelling is noticed, not the digest.
        const std::span<uint8_t> bytes(buffer.data(), size_t(std::min<uint64_t>(buffer.size(), total - offset)));
        source.read(offset, bytes);
        sha1.update(bytes.data(), bytes.size());
        job.progress(offset + bytes.size(), total);
    }
    return sha1.finish();
}

// The target and parent keys are present only when there is one, so readers of the record must not
// count on them.
nlohmann::json ChdCreation::recordFields() const {
    nlohmann::json fields = {{"verified", _verified}, {"data_sha1", toHex(_result.rawSha1)}, {"reencoded", _reencoded}};
    if (_target)
        fields["target"] = _target->key;
    if (!_parent.empty())
        fields["parent"] = _parent;
    return fields;
}

double ChdCreation::ratio() const {
    // Stored size as a percentage with one decimal: 1,234,567 of 4,000,000 bytes gives 308.6,
    // rounded to 309, hence 30.9. The divisor is not zero, as write() refuses an image without
    // data.
    return std::round(1000.0 * double(_result.fileBytes) / double(_logicalBytes)) / 10.0;
}

std::string ChdCreation::summary(const std::string& outputPath, double seconds) const {
    // A floor of a millisecond keeps the speed below from being divided by zero.
    seconds = std::max(1e-3, seconds);
    // Rounds up to count a short last hunk: 10,000 bytes in hunks of 4,096 make 3.
    const uint64_t hunks = (_logicalBytes + _hunkBytes - 1) / _hunkBytes;
    SummaryLines lines;
    lines.add("Output", outputPath);
    lines.add("Media", _detected);
    lines.add("Ratio", oneDecimal(ratio()) + "% of " + SummaryLines::grouped(_logicalBytes) + " bytes (" +
                           SummaryLines::grouped(_result.fileBytes) + " bytes)");
    lines.add("Codecs", _plan.codecList() + ", hunk size " + SummaryLines::grouped(_hunkBytes) + " bytes");
    lines.add("Elapsed", oneDecimal(seconds) + " s (" + oneDecimal(double(_logicalBytes) / 1e6 / seconds) + " MB/s)");
    if (_target)
        lines.add("Target", std::string(_target->key) + " (" + _target->title + ")");
    if (!_parent.empty())
        lines.add("Parent", _parent);
    std::string out = lines.text();
    // The digests are the source's, yet "unchanged" holds: a re-encoded CHD has been read back and
    // compared before write() returned.
    if (_reencoded)
        out += "\n" + digestLines(_trackDigests, _trackNumbers);
    if (_verified)
        out += "\nVerified: data matches the source";
    // The table comes last, with its percentages taken from the rounded-up hunk count.
    return out + "\n\n" + hunkTable(_result.statistics, _plan.codecs, hunks);
}

} // namespace tessaly
