#include "media/toc_image_source.h"

#include "media/cd_image_source.h"
#include "sheets/toc_sheet.h"
#include "util/error.h"

#include <algorithm>

namespace tessaly {

namespace {

// The zero sectors of SILENCE, ZERO and the like.
class ZeroTrackFile : public TrackFile {
public:
    ZeroTrackFile() : TrackFile("(silence)") {}
    uint64_t size() const override { return UINT64_MAX / 2; }
    void read(uint64_t, std::span<uint8_t> out) override { std::fill(out.begin(), out.end(), uint8_t(0)); }
};

Error lineError(int line, const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "line " + std::to_string(line) + ": " + what);
}

} // namespace

std::unique_ptr<CdImageSource> TocImageSource::open(const TocSheet& sheet, JobControl& job,
                                                    const TrackFileOpener& open) {
    std::vector<std::unique_ptr<TrackFile>> files;
    std::vector<uint64_t> sizes;
    for (const TocSheet::File& file : sheet.files()) {
        files.push_back(open(file.path, file.name, file.wave));
        sizes.push_back(files.back()->size());
    }
    CdLayout layout = TocImageSource::layout(sheet, sizes, files.size(), job);
    files.push_back(std::make_unique<ZeroTrackFile>());
    return CdImageSource::fromLayout(std::move(files), std::move(layout), job);
}

CdLayout TocImageSource::layout(const TocSheet& sheet, const std::vector<uint64_t>& fileBytes, size_t zeroFile,
                                JobControl& job) {
    CdLayout layout;
    uint64_t discFrames = 0;
    for (size_t t = 0; t < sheet.tracks().size(); ++t) {
        const TocSheet::Track& toc = sheet.tracks()[t];
        CdTrack track;
        track.number = static_cast<int>(t + 1);
        track.type = toc.type;
        const uint32_t sectorBytes = track.dataSize();
        std::vector<CdLayout::Extent> extents;
        uint64_t framesSoFar = 0;
        uint64_t framesBeforeStart = 0;
        for (size_t p = 0; p < toc.pieces.size(); ++p) {
            const TocSheet::Piece& piece = toc.pieces[p];
            CdLayout::Extent extent{zeroFile, 0, piece.zeroFrames, sectorBytes, false};
            if (piece.file) {
                const TocSheet::File& file = sheet.files()[*piece.file];
                const uint64_t size = fileBytes[*piece.file];
                if (piece.byteOffset > size)
                    throw lineError(piece.line, "\"" + file.name + "\" is shorter than the start given");
                extent.file = *piece.file;
                extent.byteOffset = piece.byteOffset;
                extent.swap = track.isAudio() && piece.littleEndianAudio;
                if (piece.bytes) {
                    if (*piece.bytes % sectorBytes != 0)
                        throw lineError(piece.line, "the length is not a whole number of " +
                                                        std::to_string(sectorBytes) + "-byte sectors");
                    if (*piece.bytes > size - piece.byteOffset)
                        throw lineError(piece.line,
                                        "\"" + file.name + "\" is too short for track " + std::to_string(track.number));
                    extent.frames =
                        static_cast<uint32_t>(std::min<uint64_t>(*piece.bytes / sectorBytes, UINT32_MAX / 2));
                } else {
                    extent.frames = CdLayout::wholeFrames(size - piece.byteOffset, sectorBytes, file.name, job);
                }
            }
            if (p < toc.startPieces)
                framesBeforeStart += extent.frames;
            framesSoFar += extent.frames;
            discFrames += extent.frames;
            if (discFrames + toc.pregap.value_or(0) > TocSheet::maxDiscFrames)
                throw TocSheet::tooLong(piece.line, discFrames + toc.pregap.value_or(0));
            if (extent.frames > 0)
                extents.push_back(extent);
        }
        track.frames = static_cast<uint32_t>(framesSoFar);
        if (toc.start)
            track.pregap = *toc.start;
        else if (toc.startSoFar)
            track.pregap = static_cast<uint32_t>(framesBeforeStart);
        if (track.frames == 0 || track.pregap >= track.frames)
            throw lineError(toc.line, "track " + std::to_string(track.number) + " holds no sectors" +
                                          (track.frames ? " after its pregap" : ""));
        track.pregapStored = track.pregap > 0;
        if (track.pregapStored)
            track.pregapType = track.type;
        if (toc.pregap) {
            track.pregap = *toc.pregap;
            discFrames += *toc.pregap;
        }
        layout.tracks.push_back(track);
        layout.extents.push_back(std::move(extents));
    }
    return layout;
}

} // namespace tessaly
