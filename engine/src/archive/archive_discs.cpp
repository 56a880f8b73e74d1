/*
 * Groups an archive's members into discs from the member list and the sheets' texts alone, without
 * reading track data. The sheet members are picked out first, their texts are read elsewhere, and
 * the search then takes both. Its first loop resolves the names in each sheet to member indexes
 * and notes them in a set shared by all discs; its second turns images outside that set into discs
 * of their own. The loops can't be merged or swapped, since even the last sheet may claim an image
 * that comes first in the archive.
 */
#include "archive/archive_discs.h"

#include "archive/disc_archive.h"
#include "media/clonecd_source.h"
#include "media/hard_disk_image_source.h"
#include "sheets/ccd_sheet.h"
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "sheets/sheet_text.h"
#include "sheets/toc_sheet.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <set>

namespace tessaly {

namespace {

std::string lowerExtension(const std::string& name) {
    return SheetText::lowerExtension(SheetText::pathFromUtf8(name));
}

// A relative path that stays below the archive's root, or empty.
std::filesystem::path inside(const std::filesystem::path& path) {
    // Normalizing folds inner ".." parts, so only a leading one can still climb out: "cd/../a.bin"
    // becomes "a.bin" and passes, while "cd/../../a.bin" becomes "../a.bin" and is refused. The
    // test for empty must come first, because an empty path has no first element to read.
    const std::filesystem::path normal = path.lexically_normal();
    if (normal.empty() || normal.is_absolute() || *normal.begin() == "..")
        return {};
    return normal;
}

bool isSheet(const std::string& extension) {
    return extension == ".cue" || extension == ".gdi" || extension == ".toc" || extension == ".ccd";
}

std::vector<std::string> namedFiles(const std::string& sheetName, const std::string& text) {
    std::vector<std::string> names;
    if (lowerExtension(sheetName) == ".ccd") {
        CcdSheet::parse(text); // a CloneCD set's files lie beside it by name
    } else if (lowerExtension(sheetName) == ".toc") {
        const TocSheet sheet = TocSheet::parse(text, "");
        for (const auto& file : sheet.files())
            names.push_back(file.name);
    } else if (lowerExtension(sheetName) == ".gdi") {
        const GdiSheet sheet = GdiSheet::parse(text, "");
        for (const auto& track : sheet.tracks())
            names.push_back(track.name);
    } else {
        const CueSheet sheet = CueSheet::parse(text, "");
        for (const auto& file : sheet.files())
            names.push_back(file.name);
    }
    return names;
}

} // namespace

std::set<size_t> ArchiveDiscs::sheets(const DiscArchive& archive) {
    std::set<size_t> out;
    for (size_t i = 0; i < archive.members().size(); ++i) {
        if (isSheet(lowerExtension(archive.members()[i].name)))
            out.insert(i);
    }
    return out;
}

std::map<size_t, std::filesystem::path> ArchiveDiscs::likelyTracks(const DiscArchive& archive, uint64_t& bytes) {
    static const std::set<std::string> extensions = {".bin", ".img", ".raw", ".wav", ".flac",
                                                     ".iso", ".ecm", ".sub", ".sbi"};
    std::map<size_t, std::filesystem::path> out;
    bytes = 0;
    for (size_t i = 0; i < archive.members().size(); ++i) {
        const auto& member = archive.members()[i];
        const std::filesystem::path path = inside(SheetText::pathFromUtf8(member.name));
        const std::string extension = lowerExtension(member.name);
        // Members of unknown size are left out here because DiscArchive::extract throws on them,
        // which would end the whole pass for a file the sheet may not even need. `bytes` is
        // therefore a sum of known sizes.
        if (path.empty() || !(isSheet(extension) || extensions.count(extension)) || member.size == UINT64_MAX)
            continue;
        out.emplace(i, path);
        bytes += member.size;
    }
    return out;
}

// Returns the sheets' discs first, then the lone images, both in archive order, since `texts` is
// sorted by member index. The keys of `texts` must be indexes into this archive's member list.
std::vector<ArchiveDisc> ArchiveDiscs::find(const DiscArchive& archive, const std::map<size_t, std::string>& texts,
                                            JobControl& job) {
    const auto& members = archive.members();
    std::vector<ArchiveDisc> discs;
    std::set<size_t> claimed;
    // Counts a member once per disc, however often the sheet names it; one shared by two sheets
    // counts in both discs. An unknown size adds 0, as adding UINT64_MAX would wrap the sum or
    // trip the size limit below.
    const auto add = [&](ArchiveDisc& disc, size_t member, const std::filesystem::path& path) {
        if (disc.members.emplace(member, path).second)
            disc.bytes += members[member].size == UINT64_MAX ? 0 : members[member].size;
        claimed.insert(member);
    };
    // The member named like `beside` with `extension`, in any case, as a folder's sibling.
    const auto sibling = [&](ArchiveDisc& disc, std::filesystem::path beside, const std::string& extension) {
        // `beside` is a copy, so changing its extension leaves the caller's path alone. The member
        // is stored under its own spelling in the archive, which may differ in case from the name
        // looked up.
        const size_t member = archive.find(beside.replace_extension(extension).generic_string());
        if (member == std::string::npos)
            return false;
        disc.siblings[extension] = member;
        add(disc, member, inside(SheetText::pathFromUtf8(members[member].name)));
        return true;
    };
    for (const auto& [index, text] : texts) {
        const std::string& name = members[index].name;
        ArchiveDisc disc;
        disc.input = index;
        disc.inputPath = inside(SheetText::pathFromUtf8(name));
        if (disc.inputPath.empty())
            throw Error(ErrorCode::InvalidArgument, "holds a sheet named \"" + name + "\", outside the archive");
        disc.stem = SheetText::utf8FromPath(disc.inputPath.stem());
        // The sheet bypasses `add`, so its own size is not part of `bytes` and it is not in
        // `claimed`; the second loop skips it through `texts` instead.
        disc.members.emplace(index, disc.inputPath);
        std::vector<std::string> files;
        try {
            files = namedFiles(name, text);
        } catch (const Error& error) {
            // Keeps the parser's error code and only puts the sheet's name before the message.
            throw Error(error.code(), "\"" + name + "\": " + error.message());
        }
        for (const std::string& file : files) {
            // Names are relative to the sheet's folder, not the root: "cd/Game.cue" naming
            // "../img/a.bin" gives "img/a.bin", which is allowed. An absolute name replaces the
            // folder when joined and is then refused.
            const std::filesystem::path path = inside(disc.inputPath.parent_path() / SheetText::pathFromUtf8(file));
            if (path.empty())
                throw Error(ErrorCode::InvalidArgument,
                            "\"" + name + "\" names \"" + file + "\", outside the archive's folders");
            // As in a folder, a data track may be packed with ECM beside the name the sheet gives.
            std::filesystem::path stored = path;
            size_t member = archive.find(path.generic_string());
            // The ".ecm" is appended to `stored` itself, so the member is later unpacked under its
            // packed name, and the plain name wins when both exist.
            if (member == std::string::npos)
                member = archive.find((stored += ".ecm").generic_string());
            if (member == std::string::npos)
                throw Error(ErrorCode::InvalidArgument,
                            "\"" + name + "\" names \"" + file + "\", which is not in the archive");
            add(disc, member, stored);
        }
        const std::string extension = lowerExtension(name);
        if (extension == ".ccd") {
            // The .img is required, while a missing .sub is ignored.
            if (!sibling(disc, disc.inputPath, ".img"))
                throw Error(ErrorCode::InvalidArgument,
                            "\"" + name + "\": " + CloneCdSource::missingImg(disc.stem).message());
            sibling(disc, disc.inputPath, ".sub");
        }
        // The sheet's own name is tried first, then that of the first file it names: "Game.cue"
        // with "Game (Track 1).bin" looks for "Game.sbi", then "Game (Track 1).sbi". A .ccd has no
        // named files and so no second try.
        if ((extension == ".cue" || extension == ".ccd") && !sibling(disc, disc.inputPath, ".sbi") && !files.empty())
            sibling(disc, disc.inputPath.parent_path() / SheetText::pathFromUtf8(files.front()), ".sbi");
        if (disc.bytes > maxSheetDiscBytes)
            throw Error(ErrorCode::InvalidArgument,
                        "\"" + name + "\" names files larger than any disc (" + std::to_string(disc.bytes) + " bytes)");
        discs.push_back(std::move(disc));
    }
    for (size_t index = 0; index < members.size(); ++index) {
        const std::string extension = lowerExtension(members[index].name);
        if (claimed.count(index) || texts.count(index))
            continue;
        // An .img of a CloneCD set is no hard-disk image.
        const bool cloneCd =
            extension == ".img" &&
            archive.find((SheetText::pathFromUtf8(members[index].name).replace_extension(".ccd")).generic_string()) !=
                std::string::npos;
        // An .img with a .ccd of the same name falls through to the warning below instead of
        // becoming a disc.
        if (extension == ".iso" || extension == ".nrg" ||
            (HardDiskImageSource::isHardDiskExtension(extension) && !cloneCd)) {
            ArchiveDisc disc;
            disc.input = index;
            // A lone image needs no neighbours, so its folders are dropped and the file name alone
            // serves as its path.
            disc.inputPath = SheetText::pathFromUtf8(members[index].name).filename();
            disc.stem = SheetText::utf8FromPath(disc.inputPath.stem());
            disc.members.emplace(index, disc.inputPath);
            disc.bytes = members[index].size;
            discs.push_back(std::move(disc));
        } else if (extension == ".bin" || extension == ".img" || extension == ".raw") {
            job.log(TESSALY_LOG_WARNING, "\"" + members[index].name + "\" is named by no sheet; skipped");
        }
    }
    if (discs.empty()) {
        std::string listing;
        // Lists up to five names; with seven members the text ends in "and 2 more".
        for (size_t i = 0; i < members.size() && i < 5; ++i)
            listing += (i ? ", " : "") + std::string("\"") + members[i].name + "\"";
        if (members.size() > 5)
            listing += " and " + std::to_string(members.size() - 5) + " more";
        // Read, Extract and Hash take a packed CHD; a new CHD is made from discs only, so say what to do instead.
        const bool chd = std::any_of(members.begin(), members.end(),
                                     [](const auto& member) { return lowerExtension(member.name) == ".chd"; });
        throw Error(ErrorCode::InvalidArgument,
                    "holds no disc image (a .cue, .gdi or .toc sheet with its tracks, a CloneCD .ccd set, or an .iso, "
                    ".nrg or hard-disk image); it holds " +
                        (members.empty() ? std::string("nothing") : listing) +
                        (chd ? "; a CHD in an archive is taken by Read, Extract and Hash: unpack it to make a new CHD "
                               "from it"
                             : ""));
    }
    return discs;
}

} // namespace tessaly
