/*
 * Turns a classified CHD's metadata and its input's file name into the list of files an extract
 * produces. The constructor settles it all in one pass, each step resting on the one before: the
 * base name, the name for each track, the files grouped from those names, then the .sub and main
 * names. The plan does not change after that, and sheet() only chooses the writer that fits the
 * disc and the style.
 */
#include "ops/extract_plan.h"

#include "cd/cd_track_splitter.h"
#include "media/chd_media.h"
#include "ops/output_names.h"
#include "ops/subchannel_outputs.h"
#include "sheets/ccd_writer.h"
#include "sheets/gdi_writer.h"
#include "sheets/sheet_text.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <cstdio>

namespace tessaly {

ExtractPlan::ExtractPlan(const ChdMedia& media, const std::filesystem::path& input, bool splitBin, CueStyle style,
                         JobControl& job)
    : _media(media), _style(style) {
    const std::string stem = SheetText::utf8FromPath(input.stem());
    _base = OutputNames::validUtf8(stem);
    if (_base != stem)
        job.log(TESSALY_LOG_WARNING, "The name is not valid UTF-8; the files written are named \"" + _base + "...\"");
    if (!media.toc()) {
        _mainName = _base + (media.kind() == MediaKind::Dvd   ? ".iso"
                             : media.kind() == MediaKind::Raw ? ".bin"
                                                              : ".img");
        return;
    }
    const CdToc& toc = *media.toc();
    // The sheet is named like its tracks, so that the set keeps one name.
    const std::string sheetBase = OutputNames::sheetSafe(_base);
    if (sheetBase != _base)
        job.log(TESSALY_LOG_WARNING, "A sheet cannot name files with double quotes or line breaks; the files are "
                                     "named \"" +
                                         sheetBase + "...\"");
    // Replaced before any name below is built from it; the track files, the .sub and the sheet
    // would otherwise not share one base.
    _base = sheetBase;
    const auto& tracks = toc.tracks();
    _cloneCd = style == CueStyle::CloneCd && !toc.isGdrom();
    _trackNames =
        _cloneCd ? std::vector<std::string>(tracks.size(), _base + ".img") : trackFileNames(toc, _base, splitBin);
    for (size_t i = 0; i < tracks.size(); ++i) {
        // Tracks of one file are consecutive, so comparing with the previous name is enough to see
        // where a file starts. Three tracks all in "Game.bin" give one entry, [0, 3), with their
        // bytes summed; split, they give [0, 1), [1, 2) and [2, 3).
        if (i == 0 || _trackNames[i] != _trackNames[i - 1])
            _trackFiles.push_back({_trackNames[i], i, i, 0});
        _trackFiles.back().endTrack = i + 1;
        _trackFiles.back().bytes += CdTrackSplitter::trackFileBytes(tracks[i]);
    }
    _subName = SubchannelOutputs::subName(toc, _base);
    _mainName = _base + (toc.isGdrom() ? ".gdi" : _cloneCd ? ".ccd" : ".cue");
}

bool ExtractPlan::sheetNeedsCatalog() const {
    // Only a raw subchannel can carry the number.
    return _subName && (_cloneCd || _style == CueStyle::RedumpCatalog);
}

std::string ExtractPlan::sheet(const std::optional<std::string>& catalog, const std::vector<uint8_t>& controls) const {
    // Dereferenced without a check: the caller must know that the media is a disc.
    const CdToc& toc = *_media.toc();
    if (toc.isGdrom())
        return GdiWriter::write(toc, _trackNames);
    if (_cloneCd)
        return CcdWriter::write(toc, controls, catalog);
    return CueWriter::write(toc, _trackNames, _style, catalog);
}

std::string ExtractPlan::splitTrackName(const std::string& base, int number, size_t trackCount) {
    char text[16];
    // Padding keeps the files in track order when sorted by name: track 2 is "02" of 12 tracks but
    // "2" of 9.
    std::snprintf(text, sizeof text, trackCount >= 10 ? "%02d" : "%d", number);
    return base + " (Track " + text + ").bin";
}

std::vector<std::string> ExtractPlan::trackFileNames(const CdToc& toc, const std::string& base, bool splitBin) {
    const auto& tracks = toc.tracks();
    std::vector<std::string> names;
    for (const CdTrack& track : tracks) {
        if (toc.isGdrom())
            names.push_back(GdiWriter::trackFileName(base, track));
        else if (splitBin && tracks.size() > 1)
            names.push_back(splitTrackName(base, track.number, tracks.size()));
        else
            names.push_back(base + ".bin");
    }
    return names;
}

} // namespace tessaly
