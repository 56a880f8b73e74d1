/*
 * Opens a disc image packed in an archive as a media source, leaving its files packed where they
 * can be read in place. _open parses the sheet, resolves the files it names to archive members,
 * and chooses between reading those members directly and extracting them to scratch files in one
 * go. The media classes then get their track files through _openTrack, which prefers a scratch
 * copy and otherwise goes through the shared archive reader. _archiveFailed records that the
 * archive, not the sheet, caused an error, which decides how the constructor reports it.
 */
#include "archive/archive_disc_source.h"

#include "archive/archive_discs.h"
#include "archive/disc_archive.h"
#include "archive/member_reader.h"
#include "media/cd_image_source.h"
#include "media/clonecd_source.h"
#include "media/ecm_track_file.h"
#include "media/hard_disk_image_source.h"
#include "media/iso_image_source.h"
#include "media/nrg_image.h"
#include "media/sbi_sidecar.h"
#include "media/toc_image_source.h"
#include "ops/summary_lines.h"
#include "sheets/ccd_sheet.h"
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "sheets/sheet_text.h"
#include "sheets/toc_sheet.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <vector>

namespace tessaly {

namespace {

// A member read straight from the archive. `failed` is set when the archive, not the sheet, is at fault.
class MemberTrackFile : public TrackFile {
public:
    // Keeps references to the reader and the flag, so both must outlive this file.
    MemberTrackFile(ArchiveMemberReader& reader, size_t member, uint64_t size, std::string name, bool& failed)
        : TrackFile(std::move(name)), _reader(reader), _member(member), _size(size), _failed(failed) {}

    uint64_t size() const override { return _size; }
    void read(uint64_t offset, std::span<uint8_t> out) override {
        // Subtracting avoids the overflow that offset + out.size() could have: of 100 bytes, 20 at
        // offset 90 fail because 10 are left. The check stays outside the try because here the
        // sheet is at fault, not the archive.
        if (offset > _size || out.size() > _size - offset)
            _fail("is shorter than its sheet says");
        try {
            _reader.read(_member, offset, out);
        } catch (...) {
            _failed = true;
            throw;
        }
    }

private:
    ArchiveMemberReader& _reader;
    size_t _member;
    uint64_t _size;
    bool& _failed;
};

// A file the disc needs. `audio` marks a WAVE, whose header is read as soon as it is opened.
struct NamedFile {
    std::filesystem::path path;
    bool audio = false;
};

} // namespace

ArchiveDiscSource::ArchiveDiscSource(const DiscArchive& archive, const ArchiveDisc& disc, const std::string& sheet,
                                     ArchiveMemberReader& reader, const std::filesystem::path& folder,
                                     JobControl& unpacking, JobControl& job, uint32_t sectorBytes,
                                     const std::map<size_t, std::filesystem::path>& unpacked)
    : _archive(archive), _disc(disc), _reader(reader), _folder(folder), _unpacking(unpacking), _job(job),
      _unpacked(unpacked), _sectorBytes(sectorBytes) {
    try {
        _media = _open(sheet);
    } catch (const Error& error) {
        // Errors about the disc get the input member's name in front, as in "game.cue": names
        // "a.bin", not in the archive. Errors of the archive itself and a cancel pass through
        // unchanged.
        if (_archiveFailed || error.code() == ErrorCode::Cancelled)
            throw;
        throw Error(error.code(), "\"" + archive.members().at(disc.input).name + "\": " + error.message());
    }
}

ArchiveDiscSource::~ArchiveDiscSource() = default;

std::unique_ptr<MediaSource> ArchiveDiscSource::_open(const std::string& sheet) {
    const std::string extension = SheetText::lowerExtension(_disc.inputPath);
    const std::filesystem::path folder = _disc.inputPath.parent_path();
    std::optional<CueSheet> cue;
    std::optional<GdiSheet> gdi;
    std::optional<TocSheet> toc;
    std::optional<CcdSheet> ccd;
    // In the order they are read; a .sbi is read whole when the disc is opened.
    std::vector<NamedFile> files;
    const std::optional<std::filesystem::path> sbi = _sibling(".sbi");
    if (sbi)
        files.push_back({*sbi, false});
    if (extension == ".cue") {
        cue = CueSheet::parse(sheet, folder);
        for (const CueSheet::File& file : cue->files())
            files.push_back({_packed(file.path), file.type == CueSheet::FileType::Wave});
    } else if (extension == ".toc") {
        toc = TocSheet::parse(sheet, folder);
        for (const TocSheet::File& file : toc->files())
            files.push_back({_packed(file.path), file.wave});
    } else if (extension == ".gdi") {
        gdi = GdiSheet::parse(sheet, folder);
        for (const GdiSheet::Track& track : gdi->tracks())
            files.push_back({_packed(track.path), false});
    } else if (extension == ".ccd") {
        ccd = CcdSheet::parse(sheet);
        files.push_back({*_sibling(".img"), false});
        if (const auto sub = _sibling(".sub"))
            files.push_back({*sub, false});
    } else {
        files.push_back({_disc.inputPath, false});
    }

    // A 7z is read in one pass when the files come in the archive's order; a WAVE header read on opening, or an
    // ECM file's scan, would send that pass ahead and back again. A CloneCD set's .img and .sub are read side by
    // side, which would start a pass for every sector in any archive.
    const bool sideBySide = ccd && _sibling(".sub");
    bool straight = _archive.reachesMembersDirectly() && !sideBySide;
    // For archives that cannot reach a member directly, the members must rise strictly: 4, 7, 9
    // can be read straight, while 4, 9, 7 or a repeated 4, 4 are unpacked.
    if (!straight && !sideBySide) {
        straight = true;
        size_t previous = SIZE_MAX;
        for (const NamedFile& file : files) {
            const size_t member = _member(file.path);
            const bool ecm = SheetText::lowerExtension(file.path) == ".ecm";
            straight = straight && !file.audio && !ecm && (previous == SIZE_MAX || member > previous);
            previous = member;
        }
    }
    const std::string& name = _archive.members().at(_disc.input).name;
    std::set<size_t> missing;
    // _member throws for a name the archive lacks, so that is reported before anything is unpacked
    // here. Members that already have a copy are left out, and the set drops repeats.
    for (const NamedFile& file : files)
        if (!_unpacked.count(_member(file.path)))
            missing.insert(_member(file.path));
    // Straight reading needs no preparation: _openTrack finds no copy and turns to the reader.
    // Otherwise the missing members go to _unpack together, so that one extract call serves them
    // all.
    if (!missing.empty() && straight)
        _job.log(TESSALY_LOG_INFO, "\"" + name + "\": reading " + (cue || gdi || toc || ccd ? "its tracks" : "it") +
                                       " straight from the archive");
    else if (!missing.empty())
        _unpack(missing);

    // The second callback answers whether a file exists from the disc's member list, not from the
    // file system.
    const TrackFileOpener open = EcmTrackFile::opener(
        _job,
        [this](const std::filesystem::path& path, const std::string& file, bool audio) {
            return _openTrack(path, file, audio);
        },
        [this](const std::filesystem::path& path) { return _find(path) != SIZE_MAX; });
    // Yields a function that opens the file when called. The path is copied into it because the
    // argument may be gone by then.
    const auto opener = [this](const std::filesystem::path& path) {
        return [this, path] {
            return _openTrack(path, SheetText::utf8FromPath(path.filename()), false);
        };
    };
    if (ccd) {
        CloneCdSource::Files set;
        set.img = opener(*_sibling(".img"));
        if (const auto sub = _sibling(".sub"))
            set.sub = opener(*sub);
        if (sbi)
            set.sbi = opener(*sbi);
        return CloneCdSource::open(*ccd, set, _job);
    }
    if (cue) {
        std::unique_ptr<MediaSource> source = CdImageSource::fromCue(*cue, _job, open);
        return sbi ? SbiSidecar::apply(std::move(source), *opener(*sbi)(), _job) : std::move(source);
    }
    if (gdi)
        return CdImageSource::fromGdi(*gdi, _job, open);
    if (toc)
        return TocImageSource::open(*toc, _job, open);
    if (extension == ".nrg")
        return NrgImage::open(_openTrack(_disc.inputPath, name, false), _job);
    if (HardDiskImageSource::isHardDiskExtension(extension))
        return HardDiskImageSource::open(_openTrack(_disc.inputPath, name, false), _sectorBytes);
    // Every extension not matched above ends here and is treated as an ISO image.
    return IsoImageSource::open(_openTrack(_disc.inputPath, name, false));
}

std::unique_ptr<TrackFile> ArchiveDiscSource::_openTrack(const std::filesystem::path& path, const std::string& name,
                                                         bool audio) {
    const size_t member = _member(path);
    // A scratch copy wins, whether it was handed to the constructor or made by _unpack.
    if (const auto it = _unpacked.find(member); it != _unpacked.end())
        return TrackFile::open(it->second, name, audio);
    const DiscArchive::Member& listed = _archive.members().at(member);
    // UINT64_MAX means the archive states no size, so MemberTrackFile would have no bound to check
    // reads against. Setting the flag lets the constructor pass this message on unchanged.
    if (listed.size == UINT64_MAX) {
        _archiveFailed = true;
        throw DiscArchive::unknownSize(listed.name);
    }
    auto file = std::make_unique<MemberTrackFile>(_reader, member, listed.size, name, _archiveFailed);
    if (!audio)
        return file;
    // A WAVE is served in place, but a FLAC is unpacked and opened by path. _unpack either throws
    // or adds the member to _unpacked, so the lookup after it cannot miss and later opens take the
    // copy.
    if (!TrackFile::startsAsFlac(*file))
        return TrackFile::waveData(std::move(file));
    _unpack({member});
    return TrackFile::open(_unpacked.at(member), name, audio);
}

// Compares paths as text after normalizing the one asked for, so "cd/../a.bin" finds "a.bin"; the
// disc's own paths must already be in that form. SIZE_MAX means not found.
size_t ArchiveDiscSource::_find(const std::filesystem::path& path) const {
    const std::filesystem::path normal = path.lexically_normal();
    for (const auto& [member, relative] : _disc.members)
        if (relative == normal)
            return member;
    return SIZE_MAX;
}

size_t ArchiveDiscSource::_member(const std::filesystem::path& path) const {
    const size_t member = _find(path);
    if (member == SIZE_MAX)
        throw Error(ErrorCode::InvalidArgument, "names \"" + SheetText::utf8FromPath(path) + "\", not in the archive");
    return member;
}

// Falls back to the ECM form of a track, "a.bin.ecm" for "a.bin", only when the plain file is
// absent. With neither present the plain path is returned, so the error from _member shows the
// name the sheet uses.
std::filesystem::path ArchiveDiscSource::_packed(const std::filesystem::path& path) const {
    std::filesystem::path packed = path;
    packed += ".ecm";
    return _find(path) == SIZE_MAX && _find(packed) != SIZE_MAX ? packed : path;
}

std::optional<std::filesystem::path> ArchiveDiscSource::_sibling(const std::string& extension) const {
    const auto found = _disc.siblings.find(extension);
    if (found == _disc.siblings.end())
        return std::nullopt;
    return _disc.members.at(found->second);
}

void ArchiveDiscSource::_unpack(const std::set<size_t>& members) {
    uint64_t bytes = 0;
    for (const size_t member : members)
        bytes += _archive.members().at(member).size;
    const std::string what = members.size() == 1 ? "\"" + _archive.members().at(*members.begin()).name + "\""
                                                 : std::to_string(members.size()) + " files";
    _job.log(TESSALY_LOG_INFO, "\"" + _archive.members().at(_disc.input).name + "\": unpacking " + what + " (" +
                                   SummaryLines::grouped(bytes) + " bytes) into temporary files");
    // Paths are gathered here and merged into _unpacked only after extract succeeds, so a failed
    // attempt never leaves an entry for a half-written file.
    std::map<size_t, std::filesystem::path> paths;
    try {
        // Created on first use and kept in the object, so later calls add their files to the same
        // scratch set.
        if (!_scratch)
            _scratch.emplace(_folder);
        _scratch->requireSpace(bytes, _archive.members().at(_disc.input).name);
        std::map<size_t, int> targets;
        for (const size_t member : members) {
            const int fd = _scratch->create(_archive.members().at(member).name);
            targets.emplace(member, fd);
            paths.emplace(member, ScratchFiles::pathOf(fd));
        }
        _archive.extract(targets, _unpacking);
    } catch (...) {
        // A failure in this block, a cancel included, is not the sheet's fault, so the flag keeps
        // the constructor from putting the input's name in front.
        _archiveFailed = true;
        throw;
    }
    _unpacked.insert(paths.begin(), paths.end());
}

} // namespace tessaly
