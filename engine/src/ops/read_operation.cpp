#include "ops/read_operation.h"

#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/parent_finder.h"
#include "media/chd_input.h"
#include "media/chd_media.h"
#include "ops/chd_compatibility.h"
#include "ops/metadata_listing.h"
#include "ops/operation_context.h"
#include "ops/summary_lines.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <cstdio>

namespace tessaly {

namespace {

std::string bytes(uint64_t value) {
    return SummaryLines::grouped(value) + " bytes";
}

std::string percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", value);
    return text;
}

std::string trackLine(const CdTrack& track, bool gdrom) {
    std::string line = std::string(CdTrack::cueName(track.type)) + ", " + SummaryLines::grouped(track.frames) +
                       " frames, pregap " + std::to_string(track.pregap);
    if (track.pregap > 0)
        line += track.pregapStored ? " (in data)" : " (not in data)";
    if (gdrom)
        line += ", pad " + std::to_string(track.pad);
    if (track.postgap > 0)
        line += ", postgap " + std::to_string(track.postgap);
    if (track.subcode != CdSubcodeType::None)
        line += std::string(", subcode ") + CdTrack::metadataName(track.subcode);
    return line;
}

// "29.97" of 29,970,000 micro frames per second.
std::string framesPerSecond(uint32_t microFps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", microFps / 1e6);
    std::string out = text;
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.')
        out.pop_back();
    return out;
}

void addAudioVideo(SummaryLines& lines, const ChdMedia::AudioVideo& av) {
    lines.add("Video", SummaryLines::grouped(av.frames) + " frames of " + std::to_string(av.width) + " × " +
                           std::to_string(av.height) + (av.interlaced ? " interlaced" : "") + ", " +
                           framesPerSecond(av.microFps) + " frames per second");
    lines.add("Audio", std::to_string(av.channels) + (av.channels == 1 ? " channel" : " channels") + " at " +
                           SummaryLines::grouped(av.sampleRate) + " Hz");
}

} // namespace

nlohmann::json ReadOperation::run(const std::filesystem::path& input, const ParentSearch& parents,
                                  OperationContext& context) {
    const auto reader = ChdInput::open(input, context);
    const ChdInfo& info = reader->info();
    const ChdMedia media = ChdMedia::classify(*reader);

    SummaryLines lines;
    lines.add("File", SheetText::utf8FromPath(input.filename()));
    lines.add("CHD version", std::to_string(info.version));
    std::string kind = mediaKindName(media.kind());
    if (media.toc())
        kind += " (" + std::to_string(media.toc()->tracks().size()) +
                (media.toc()->tracks().size() == 1 ? " track)" : " tracks)");
    lines.add("Media", kind);
    lines.add("Logical size", bytes(info.logicalBytes));
    lines.add("Hunk size", bytes(info.hunkBytes));
    lines.add("Hunks", SummaryLines::grouped(info.hunkCount));
    lines.add("Unit size", bytes(info.unitBytes));
    lines.add("Units", SummaryLines::grouped(info.unitCount));
    std::string codecs;
    for (uint32_t codec : info.codecs)
        if (codec != 0)
            codecs += (codecs.empty() ? "" : ", ") + fourccName(codec);
    lines.add("Codecs", codecs.empty() ? "none (uncompressed)" : codecs);
    const double ratio = info.logicalBytes ? 100.0 * double(info.fileSize) / double(info.logicalBytes) : 0.0;
    lines.add("File size", bytes(info.fileSize) + " (" + percent(ratio) + " of the logical size)");
    lines.add("SHA-1", toHex(info.sha1));
    lines.add("Data SHA-1", toHex(info.rawSha1));
    std::vector<std::string> parentFiles;
    if (info.hasParent) {
        lines.add("Parent SHA-1", toHex(info.parentSha1));
        try {
            ParentFinder finder(parents);
            finder.attach(*reader, context, input);
            parentFiles = ChdInput::parentFiles(*reader);
            // Each further line is the parent of the one above it.
            for (size_t i = 0; i < parentFiles.size(); ++i)
                lines.add(i == 0 ? "Parent" : "Its parent", parentFiles[i]);
        } catch (const Error& error) {
            if (error.code() == ErrorCode::Cancelled)
                throw;
            lines.add("Parent", error.message());
        }
    }
    if (media.toc()) {
        for (const CdTrack& track : media.toc()->tracks())
            lines.add("Track " + std::to_string(track.number), trackLine(track, media.toc()->isGdrom()));
    } else if (media.audioVideo()) {
        addAudioVideo(lines, *media.audioVideo());
    } else if (media.geometry()) {
        const auto& g = *media.geometry();
        lines.add("Geometry", SummaryLines::grouped(g.cylinders) + " cylinders, " + std::to_string(g.heads) +
                                  " heads, " + std::to_string(g.sectors) + " sectors, " +
                                  std::to_string(g.bytesPerSector) + " bytes per sector");
    }
    for (const MetadataEntry& entry : reader->metadata())
        lines.add("Metadata", MetadataListing::line(entry));
    if (!reader->metadataMatchesSha1())
        context.log(TESSALY_LOG_WARNING, "The metadata does not match the CHD's SHA-1: the file is damaged and the "
                                         "track list above may be wrong");
    const auto findings = ChdCompatibility::judge(*reader, media);
    std::string formatted = lines.text();
    if (!findings.empty())
        formatted += "\n" + ChdCompatibility::lines(findings);
    return {{"success", true},
            {"formatted", formatted},
            {"compatibility", ChdCompatibility::record(findings)},
            {"metadata", MetadataListing::record(reader->metadata())},
            {"parents", parentFiles}};
}

} // namespace tessaly
