/*
 * Chooses at construction whether a target gets the source itself or a view that presents the same
 * sectors as another kind of media. The platform is detected first, because the PS2 test depends
 * on it. Each view reads through the source instead of copying it, and a null target or an
 * unmatched one leaves no view and an empty change text.
 */
#include "ops/target_media.h"

#include "media/cd_image_source.h"
#include "media/iso_image_source.h"
#include "media/sector_data_file.h"
#include "ops/compress_target.h"
#include "sheets/cue_sheet.h"

namespace tessaly {

bool TargetMedia::isPs2DvdAsCd(MediaSource& source, Platform platform) {
    const CdToc* toc = source.toc();
    return platform == Platform::PlayStation2 && source.kind() == MediaKind::Cd && toc && toc->tracks().size() == 1 &&
           toc->tracks()[0].type == CdTrackType::Mode1;
}

TargetMedia::TargetMedia(MediaSource& source, const CompressTarget* target, JobControl& job) : _source(source) {
    _platform = PlatformDetector::detect(source);
    if (!target)
        return;
    // The kind the target asks for is not enough: the cast limits this branch to sources that
    // really are ISO images.
    if (target->isoBecomes == MediaKind::Cd && target->coversCd && dynamic_cast<IsoImageSource*>(&source)) {
        // Laid out as a sheet naming the ISO as one MODE1/2048 track would be.
        const uint64_t sectors = source.logicalBytes() / IsoImageSource::sectorBytes;
        // The path and name from the sheet are not opened; "image.iso" only satisfies the parser,
        // and the sectors come from the source captured here.
        auto open = [&source, sectors](const std::filesystem::path&, const std::string& name, bool) {
            return std::unique_ptr<TrackFile>(std::make_unique<SectorDataFile>(
                source, name, 0, sectors, IsoImageSource::sectorBytes, IsoImageSource::sectorBytes));
        };
        _view = CdImageSource::fromCue(
            CueSheet::parse("FILE \"image.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", {}), job,
            open);
        _change = "the ISO image is stored as a one-track CD";
    } else if (target->wantsPs2AsDvd && target->coversDvd && isPs2DvdAsCd(source, _platform)) {
        const CdTrack& track = source.toc()->tracks()[0];
        _view = IsoImageSource::open(std::make_unique<SectorDataFile>(source, "track 1", 0, track.frames,
                                                                      CdToc::frameBytes, IsoImageSource::sectorBytes));
        _change = "the PS2 DVD stored as a CD is stored as a DVD";
    }
}

TargetMedia::~TargetMedia() = default;

} // namespace tessaly
