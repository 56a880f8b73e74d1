#pragma once

#include "archive/scratch_files.h"
#include "media/media_source.h"
#include "media/track_file.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tessaly {

struct ArchiveDisc;
class ArchiveMemberReader;
class DiscArchive;
class JobControl;

// One disc of an archive, opened for creating its CHD. Its tracks are read straight from the archive where
// that is sound and cheap: in a zip unless two members are read side by side (a CloneCD set's .img and .sub); in a
// 7z when the sheet names them in the archive's order and none is a WAVE or ECM file, read ahead of the others.
// Otherwise the members are unpacked into unnamed files in `folder`, gone with this object; so are FLAC files, which
// libFLAC reads by seeking.
class ArchiveDiscSource {
public:
    // `sheet`: the text of the disc's sheet; unused for an .iso. `reader` is shared by the archive's discs.
    // `unpacking` takes the progress of unpacking; `job` gets the log and warnings. `unpacked`: members already
    // unpacked (member -> path that opens it), used as they are. `sectorBytes`: a hard-disk image's sector size (0:
    // 512), as for one in a folder. Throws Error: for the sheet and its tracks, its message starts with the sheet's
    // name.
    ArchiveDiscSource(const DiscArchive& archive, const ArchiveDisc& disc, const std::string& sheet,
                      ArchiveMemberReader& reader, const std::filesystem::path& folder, JobControl& unpacking,
                      JobControl& job, uint32_t sectorBytes = 0,
                      const std::map<size_t, std::filesystem::path>& unpacked = {});
    ~ArchiveDiscSource();

    MediaSource& media() { return *_media; }
    // Whether any member was unpacked (and the progress of unpacking was used).
    bool unpacked() const { return !_unpacked.empty(); }

private:
    std::unique_ptr<MediaSource> _open(const std::string& sheet);
    std::unique_ptr<TrackFile> _openTrack(const std::filesystem::path& path, const std::string& name, bool audio);
    // The member at `path` below the disc's folder; SIZE_MAX (_find) or Error (_member) when there is none.
    size_t _find(const std::filesystem::path& path) const;
    size_t _member(const std::filesystem::path& path) const;
    // `path`, or "<path>.ecm" when only that is in the archive.
    std::filesystem::path _packed(const std::filesystem::path& path) const;
    // The path of the disc's sibling member with that extension (".img", ".sub", ".sbi").
    std::optional<std::filesystem::path> _sibling(const std::string& extension) const;
    void _unpack(const std::set<size_t>& members);

    const DiscArchive& _archive;
    const ArchiveDisc& _disc;
    ArchiveMemberReader& _reader;
    std::filesystem::path _folder;
    JobControl& _unpacking;
    JobControl& _job;
    std::optional<ScratchFiles> _scratch;
    std::map<size_t, std::filesystem::path> _unpacked; // member -> the path that opens its unpacked file
    uint32_t _sectorBytes = 0;
    bool _archiveFailed = false; // an error came from the archive, not from the sheet
    std::unique_ptr<MediaSource> _media;
};

} // namespace tessaly
