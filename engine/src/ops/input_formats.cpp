/*
 * Picks the reader for an input by its lower-cased extension alone; the contents are not looked at
 * here. An extension ends in one of three ways: a media source, an Error saying what to use
 * instead, or null, which leaves the input to the caller. The one case that looks beyond the name
 * is an .img, which may belong to a CloneCD set.
 */
#include "ops/input_formats.h"

#include "media/cd_image_source.h"
#include "media/ecm_track_file.h"
#include "media/hard_disk_image_source.h"
#include "media/media_source.h"
#include "media/nrg_image.h"
#include "media/source_files.h"
#include "media/toc_image_source.h"
#include "media/track_file_name.h"
#include "sheets/sheet_text.h"
#include "sheets/toc_sheet.h"
#include "util/error.h"

namespace tessaly {

namespace {

// A same-named sibling with another extension, in any letter case the folder holds.
bool hasSibling(const std::filesystem::path& input, const std::string& lowerExtension) {
    // With an error code instead of exceptions, a folder that cannot be listed counts as having no
    // sibling. A bare file name has an empty parent path, so "." stands in for it.
    std::error_code error;
    const std::filesystem::path folder = input.parent_path().empty() ? "." : input.parent_path();
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().stem() == input.stem() && SheetText::lowerExtension(it->path()) == lowerExtension)
            return true;
    return false;
}

Error convertFirst(const std::string& format) {
    return Error(ErrorCode::Unsupported,
                 format + " images are not read here; convert the image to CUE/BIN first and create from the .cue");
}

} // namespace

std::unique_ptr<MediaSource> InputFormats::open(const std::filesystem::path& input, JobControl& job, int32_t unitBytes,
                                                SourceFiles& files) {
    const std::string extension = SheetText::lowerExtension(input);
    if (extension == ".toc")
        return TocImageSource::open(TocSheet::load(input), job, trackOpener(job, files));
    if (extension == ".nrg")
        return NrgImage::open(input, job);
    if (HardDiskImageSource::isHardDiskExtension(extension)) {
        // Has to come before the hard-disk source is opened, which would otherwise take a CD image
        // for a disk.
        if (extension == ".img" && hasSibling(input, ".ccd"))
            throw Error(ErrorCode::InvalidArgument,
                        "this .img is the image of a CloneCD set; create from its .ccd file instead");
        // Tested before the cast below, which would turn -512 into 4294966784.
        if (unitBytes < 0)
            throw Error(ErrorCode::InvalidArgument, "Unit size " + std::to_string(unitBytes) + " is not possible");
        return HardDiskImageSource::open(input, static_cast<uint32_t>(unitBytes));
    }
    // For "Game.bin.ecm" the message offers both "Game.bin" and "Game.bin.ecm", as a sheet may use
    // either name.
    if (extension == ".ecm")
        throw Error(ErrorCode::InvalidArgument,
                    "an ECM file holds no track list; create from the .cue that names it (as \"" +
                        SheetText::utf8FromPath(input.stem()) + "\" or \"" + SheetText::utf8FromPath(input.filename()) +
                        "\")");
    if (extension == ".cdi")
        throw convertFirst("DiscJuggler (.cdi)");
    if (extension == ".mds" || extension == ".mdf" || extension == ".mdx")
        throw convertFirst("Alcohol/Daemon Tools (.mds/.mdf)");
    return nullptr;
}

TrackFileOpener InputFormats::trackOpener(JobControl& job, SourceFiles& files) {
    // The openers nest: the name finder calls the ECM opener, which in turn is built on the one
    // from `files`.
    return TrackFileName::opener(job, EcmTrackFile::opener(job, files.opener()));
}

} // namespace tessaly
