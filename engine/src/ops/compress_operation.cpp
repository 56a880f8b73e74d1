#include "ops/compress_operation.h"

#include "cd/cd_toc.h"
#include "codecs/fourcc.h"
#include "container/chd_writer.h"
#include "media/cd_image_source.h"
#include "media/chd_image_source.h"
#include "media/chd_input.h"
#include "media/iso_image_source.h"
#include "media/platform_detector.h"
#include "ops/codec_plan.h"
#include "ops/operation_context.h"
#include "ops/output_files.h"
#include "ops/output_folder.h"
#include "ops/output_names.h"
#include "ops/summary_lines.h"
#include "ops/trial_predictor.h"
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tessaly {

namespace {

constexpr uint32_t maxHunkBytes = 1 << 20;

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = SheetText::utf8FromPath(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Which compressor slots suit each hunk of a disc: hunks of data sectors only, audio only, or both.
class DiscHunkMasks {
public:
    DiscHunkMasks(const CdToc* toc, const CodecPlan& plan, uint32_t hunkBytes)
        : _toc(toc), _plan(plan), _framesPerHunk(hunkBytes / CdToc::frameBytes) {}

    uint32_t operator()(uint64_t hunk) const {
        if (!_toc || _framesPerHunk == 0)
            return 0xF;
        const uint64_t first = hunk * _framesPerHunk;
        const uint64_t last = first + _framesPerHunk; // exclusive
        bool audio = false;
        bool data = false;
        const auto& tracks = _toc->tracks();
        for (size_t i = 0; i < tracks.size(); ++i) {
            // Alignment padding counts with the track it follows.
            const uint64_t start = _toc->chdFrameStart(i);
            const uint64_t end = i + 1 < tracks.size() ? _toc->chdFrameStart(i + 1) : _toc->totalChdFrames();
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
        if (count == 0)
            continue;
        char line[128];
        std::snprintf(line, sizeof line, "\n%10s  %6.1f%%  %s", SummaryLines::grouped(count).c_str(),
                      hunks ? 100.0 * double(count) / double(hunks) : 0.0, name.c_str());
        out += line;
    }
    return out;
}

} // namespace

std::unique_ptr<MediaSource> CompressOperation::openSource(const std::filesystem::path& input, JobControl& job) {
    ChdInput::requireFile(input);
    const std::string extension = lowerExtension(input);
    if (extension == ".cue")
        return CdImageSource::fromCue(CueSheet::load(input), job);
    if (extension == ".gdi")
        return CdImageSource::fromGdi(GdiSheet::load(input), job);
    if (extension == ".iso")
        return IsoImageSource::open(input);
    if (extension == ".chd")
        return ChdImageSource::open(input);
    if (extension == ".bin" || extension == ".img" || extension == ".raw")
        throw Error(ErrorCode::InvalidArgument,
                    "a " + extension.substr(1) + " file holds no track list; create from its CUE or GDI sheet");
    throw Error(ErrorCode::InvalidArgument, "Unsupported input (use a .cue, .gdi, .iso or .chd file)");
}

std::filesystem::path CompressOperation::targetPath(const std::filesystem::path& input,
                                                    const std::filesystem::path& output) {
    std::filesystem::path name =
        SheetText::pathFromUtf8(OutputNames::validUtf8(SheetText::utf8FromPath(input.stem())) + ".chd");
    if (output.empty())
        return std::filesystem::absolute(input).parent_path() / name;
    std::error_code error;
    if (std::filesystem::is_directory(output, error) || lowerExtension(output) != ".chd")
        return std::filesystem::absolute(output) / name;
    return std::filesystem::absolute(output);
}

nlohmann::json CompressOperation::run(const std::filesystem::path& input, const CompressOptions& options,
                                      OperationContext& context) {
    const auto started = std::chrono::steady_clock::now();
    ChdInput::requireFile(input);
    const std::filesystem::path target = targetPath(input, options.output);
    OutputNames::requireUtf8(target);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        throw Error(ErrorCode::InvalidArgument,
                    "\"" + SheetText::utf8FromPath(target) + "\" already exists; nothing was written");

    const std::unique_ptr<MediaSource> source = openSource(input, context);
    context.checkCancelled();
    if (source->logicalBytes() == 0)
        throw Error(ErrorCode::InvalidArgument, "the image holds no data");

    const Platform platform = PlatformDetector::detect(*source);
    const CodecPlan plan = CodecPlan::resolve(options.codec, source->kind(), platform);

    const uint32_t unit = source->unitBytes();
    if (options.unitBytes != 0 && static_cast<uint32_t>(options.unitBytes) != unit)
        throw Error(ErrorCode::InvalidArgument, "Unit size " + std::to_string(options.unitBytes) +
                                                    " does not fit this media, whose unit is " + std::to_string(unit) +
                                                    " bytes");
    uint32_t hunkBytes = plan.hunkBytes ? plan.hunkBytes : source->defaultHunkBytes();
    if (options.hunkBytes != 0) {
        if (options.hunkBytes < 0 || static_cast<uint32_t>(options.hunkBytes) > maxHunkBytes ||
            options.hunkBytes % unit != 0)
            throw Error(ErrorCode::InvalidArgument, "Hunk size " + std::to_string(options.hunkBytes) +
                                                        " must be a multiple of the unit size (" +
                                                        std::to_string(unit) + " bytes) and at most 1 MiB");
        hunkBytes = static_cast<uint32_t>(options.hunkBytes);
    }
    // A source CHD may bring a hunk size this writer cannot keep: fall back to about 4 KiB of whole units.
    if (hunkBytes % unit != 0 || hunkBytes > maxHunkBytes)
        hunkBytes = std::max(unit, 4096 / unit * unit);

    std::string detected = mediaKindName(source->kind());
    if (platform != Platform::Unknown)
        detected += std::string(" (") + PlatformDetector::name(platform) + ")";
    context.log(TESSALY_LOG_INFO, "Detected " + detected + "; codecs " + plan.codecList() + ", hunk size " +
                                      std::to_string(hunkBytes) + " bytes");
    if (plan.usesZstd())
        context.log(TESSALY_LOG_WARNING, "This CHD uses Zstandard: readers older than 2024 (MAME 0.262, and "
                                         "emulators built on older readers) cannot open it");

    OutputFolder folder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
    OutputFiles outputs(folder.path());
    const size_t output = outputs.add(SheetText::utf8FromPath(target.filename()));

    ChdWriterOptions writerOptions;
    writerOptions.codecs = plan.codecs;
    writerOptions.hunkBytes = hunkBytes;
    writerOptions.unitBytes = unit;
    writerOptions.logicalBytes = source->logicalBytes();
    writerOptions.threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : 0;
    writerOptions.codecOptions = plan.options;
    writerOptions.codecFilter = TrialPredictor(plan);
    const DiscHunkMasks masks(source->toc(), plan, hunkBytes);

    context.setTotal(source->logicalBytes());
    ChdWriteResult result;
    {
        ChdWriter writer(outputs.descriptor(output), writerOptions, context);
        for (const MetadataEntry& entry : source->metadata())
            writer.addMetadata(entry.tag, std::span<const uint8_t>(entry.data), entry.flags);
        std::vector<uint8_t> hunk(hunkBytes);
        const uint64_t total = source->logicalBytes();
        for (uint64_t offset = 0, index = 0; offset < total; offset += hunkBytes, ++index) {
            context.checkCancelled();
            const size_t size = static_cast<size_t>(std::min<uint64_t>(hunkBytes, total - offset));
            const std::span<uint8_t> bytes(hunk.data(), size);
            source->read(offset, bytes);
            writer.appendHunk(bytes, masks(index));
        }
        result = writer.finish();
    }
    context.checkCancelled();
    outputs.commit();
    folder.keep();
    context.complete();

    const double seconds =
        std::max(1e-3, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    const double ratio = 100.0 * double(result.fileBytes) / double(source->logicalBytes());
    const double rounded = std::round(ratio * 10.0) / 10.0;
    const uint64_t hunks = (source->logicalBytes() + hunkBytes - 1) / hunkBytes;
    const std::string outputPath = SheetText::utf8FromPath(outputs.targetPath(output));

    SummaryLines lines;
    lines.add("Output", outputPath);
    lines.add("Media", detected);
    lines.add("Ratio", oneDecimal(rounded) + "% of " + SummaryLines::grouped(source->logicalBytes()) + " bytes (" +
                           SummaryLines::grouped(result.fileBytes) + " bytes)");
    lines.add("Codecs", plan.codecList() + ", hunk size " + SummaryLines::grouped(hunkBytes) + " bytes");
    lines.add("Elapsed",
              oneDecimal(seconds) + " s (" + oneDecimal(double(source->logicalBytes()) / 1e6 / seconds) + " MB/s)");
    const std::string formatted = lines.text() + "\n\n" + hunkTable(result.statistics, plan.codecs, hunks);

    return {{"success", true},
            {"output_path", outputPath},
            {"compression_ratio", rounded},
            {"codec_used", plan.codecList()},
            {"formatted", formatted}};
}

} // namespace tessaly
