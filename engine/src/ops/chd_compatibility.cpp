/*
 * Judges an opened CHD against each compression target made for its kind of media. judge() gathers
 * the reasons that speak against a target and turns them into one finding, where no reasons means
 * that it suits. lines() and record() then render the same findings as text and as JSON. A small
 * adapter lets the platform detector read the CHD as if it were a source image.
 */
#include "ops/chd_compatibility.h"

#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "media/chd_media.h"
#include "media/media_source.h"
#include "ops/compress_target.h"
#include "ops/summary_lines.h"
#include "ops/target_media.h"

#include <algorithm>

namespace tessaly {

namespace {

// An opened CHD as a media source, for the few sectors the platform detector reads.
class ReaderMedia : public MediaSource {
public:
    // Holds references only: the reader and the media must outlive this object.
    ReaderMedia(const ChdReader& reader, const ChdMedia& media) : _reader(reader), _media(media) {}

    MediaKind kind() const override { return _media.kind(); }
    uint64_t logicalBytes() const override { return _reader.info().logicalBytes; }
    uint32_t unitBytes() const override { return _reader.info().unitBytes; }
    uint32_t defaultHunkBytes() const override { return _reader.info().hunkBytes; }
    const std::vector<MetadataEntry>& metadata() const override { return _reader.metadata(); }
    // Reads past the end give zeros instead of failing. With 10,000 logical bytes, a read of 4,096
    // at 8,192 gets 1,808 bytes from the CHD and 2,288 zeros.
    void read(uint64_t offset, std::span<uint8_t> out) override {
        std::fill(out.begin(), out.end(), uint8_t(0));
        if (offset < logicalBytes())
            _reader.readBytes(offset, out.first(size_t(std::min<uint64_t>(out.size(), logicalBytes() - offset))));
    }
    // Points into the media's own optional, so the pointer is good as long as the media is; null
    // when there is no table of contents.
    const CdToc* toc() const override { return _media.toc() ? &*_media.toc() : nullptr; }

private:
    const ChdReader& _reader;
    const ChdMedia& _media;
};

bool usesZstd(const ChdInfo& info) {
    return std::any_of(info.codecs.begin(), info.codecs.end(),
                       [](uint32_t codec) { return codec == fourcc::Zstd || codec == fourcc::CdZstd; });
}

} // namespace

std::vector<ChdCompatibility::Finding> ChdCompatibility::judge(const ChdReader& reader, const ChdMedia& media) {
    const ChdInfo& info = reader.info();
    const bool cd = isDisc(media.kind());
    bool ps2DvdAsCd = false;
    // The detector has to read sectors, so it runs just for CDs of a single track, the one layout
    // in which a PS2 DVD is looked for here.
    if (media.kind() == MediaKind::Cd && media.toc() && media.toc()->tracks().size() == 1) {
        ReaderMedia source(reader, media);
        ps2DvdAsCd = TargetMedia::isPs2DvdAsCd(source, PlatformDetector::detect(source));
    }
    std::vector<Finding> findings;
    for (const CompressTarget& target : CompressTarget::all()) {
        // A target that does not cover this media gets no finding at all, neither good nor bad.
        if (!target.covers(media.kind()))
            continue;
        std::vector<std::string> reasons;
        if (usesZstd(info) && !target.readsZstd)
            reasons.push_back("it uses Zstandard, which these readers cannot decode");
        // A limit of 0 means that the target sets none.
        if (cd && target.largestCdHunkBytes && info.hunkBytes > target.largestCdHunkBytes)
            reasons.push_back("its hunks of " + SummaryLines::grouped(info.hunkBytes) + " bytes (" +
                              std::to_string(info.hunkBytes / CdToc::frameBytes) +
                              " frames) are too large for these players (" +
                              std::to_string(target.largestCdHunkBytes / CdToc::frameBytes) + " frames at most)");
        if (ps2DvdAsCd && target.wantsPs2AsDvd)
            reasons.push_back("it holds a PS2 DVD as a CD-kind CHD; these emulators expect a DVD-kind one");
        // Depends on the CHD alone, so it counts against every target judged. The first test
        // guards the division. Hunks of 4,096 bytes with units of 2,448 leave 1,648 and are
        // reported.
        if (info.unitBytes && info.hunkBytes % info.unitBytes != 0)
            reasons.push_back("its hunk size (" + SummaryLines::grouped(info.hunkBytes) +
                              " bytes) is not a multiple of its unit size (" + SummaryLines::grouped(info.unitBytes) +
                              " bytes), which breaks achievement hashing");
        if (info.version < 5 && !target.readsVersion3And4)
            reasons.push_back("it is a version " + std::to_string(info.version) +
                              " CHD; some of these readers open only version 5");
        // Suitability is fixed before the reasons are joined into one string.
        Finding finding{target.key, target.title, reasons.empty(), {}};
        for (const std::string& reason : reasons)
            finding.reason += (finding.reason.empty() ? "" : "; ") + reason;
        findings.push_back(std::move(finding));
    }
    return findings;
}

// Named by the players' names the settings screen shows; titles hold commas, so they are parted by semicolons.
std::string ChdCompatibility::lines(const std::vector<Finding>& findings) {
    std::string suits;
    std::string notSuited;
    // Suited titles share one line, while each unsuited target adds a line that starts with its
    // own line break.
    for (const Finding& finding : findings) {
        if (finding.suits)
            suits += (suits.empty() ? "Suits: " : "; ") + finding.title;
        else
            notSuited += "\nDoes not suit " + finding.title + ": " + finding.reason;
    }
    // When nothing suits, the first line break is cut off so the text does not open with an empty
    // line. Without findings, substr(0) of the empty string is returned.
    return suits.empty() ? notSuited.substr(notSuited.empty() ? 0 : 1) : suits + notSuited;
}

nlohmann::json ChdCompatibility::record(const std::vector<Finding>& findings) {
    nlohmann::json out = nlohmann::json::array();
    for (const Finding& finding : findings)
        out.push_back({{"target", finding.target},
                       {"title", finding.title},
                       {"suits", finding.suits},
                       {"reason", finding.reason}});
    return out;
}

} // namespace tessaly
