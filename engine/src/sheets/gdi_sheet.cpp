/*
 * Reads a GDI track list strictly, refusing a faulty sheet rather than repairing it. load fetches
 * the text and passes it to parse with the sheet's folder; parse takes the first line with words
 * as the track count, then builds one Track per further line. A track is stored only after its
 * fields and its order against the previous one have passed, and the count is compared last. The
 * track files themselves are not opened here.
 */
#include "sheets/gdi_sheet.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

#include <charconv>
#include <optional>

namespace tessaly {

namespace {

Error lineError(int line, const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "line " + std::to_string(line) + ": " + what);
}

// The whole word must be digits worth no more than the limit: "07" gives 7, while "7x", "-7" and
// an empty word give nullopt. A value too large for 32 bits fails through ec.
std::optional<uint32_t> parseNumber(const std::string& text, uint32_t limit) {
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > limit)
        return std::nullopt;
    return value;
}

} // namespace

GdiSheet GdiSheet::load(const std::filesystem::path& path) {
    return parse(SheetText::load(path), path.parent_path());
}

GdiSheet GdiSheet::parse(std::string_view text, const std::filesystem::path& folder) {
    // Frames of a 99-minute disc, with room to spare; bounds every LBA.
    constexpr uint32_t maxLba = 100u * 60 * 75 * 10;
    GdiSheet sheet;
    std::optional<uint32_t> count;
    int lineNumber = 0;
    for (const std::string& line : SheetText::lines(text)) {
        // Counted before blank lines are skipped, so messages match the lines of the file.
        ++lineNumber;
        const std::vector<std::string> words = SheetText::words(line);
        if (words.empty())
            continue;
        if (!count) {
            count = parseNumber(words[0], 99);
            if (!count || *count == 0 || words.size() != 1)
                throw lineError(lineNumber, "the first line must be the track count (1 to 99)");
            continue;
        }
        // Guards the indexing of words[0] to words[4] below.
        if (words.size() < 5)
            throw lineError(lineNumber, "expected: number, LBA, type, sector size, file name, offset");
        Track track;
        track.line = lineNumber;
        const auto number = parseNumber(words[0], 99);
        const auto lba = parseNumber(words[1], maxLba);
        const auto type = parseNumber(words[2], 99);
        const auto sectorSize = parseNumber(words[3], 99999);
        // Tracks must run 1, 2, 3 without gaps: with two stored, only 3 is accepted.
        const int expected = static_cast<int>(sheet._tracks.size()) + 1;
        if (!number || static_cast<int>(*number) != expected)
            throw lineError(lineNumber, "track number " + words[0] + " is out of order (expected " +
                                            std::to_string(expected) + ")");
        if (!lba)
            throw lineError(lineNumber, "LBA " + words[1] + " is not a frame number");
        if (!type || (*type != 0 && *type != 4))
            throw lineError(lineNumber, "track type " + words[2] + " is neither 0 (audio) nor 4 (data)");
        if (!sectorSize || (*sectorSize != 2352 && *sectorSize != 2048))
            throw lineError(lineNumber, "sector size " + words[3] + " is neither 2352 nor 2048");
        if (*type == 0 && *sectorSize != 2352)
            throw lineError(lineNumber, "audio tracks need 2352-byte sectors");
        track.number = static_cast<int>(*number);
        track.lba = *lba;
        track.audio = *type == 0;
        track.sectorSize = *sectorSize;
        track.name = words[4];
        track.path = folder / SheetText::pathFromUtf8(words[4]);
        // Equal LBAs pass; only a step backwards is refused.
        if (!sheet._tracks.empty() && track.lba < sheet._tracks.back().lba)
            throw lineError(lineNumber, "LBA " + words[1] + " lies before the previous track's");
        sheet._tracks.push_back(std::move(track));
    }
    if (!count || sheet._tracks.empty())
        throw Error(ErrorCode::InvalidArgument, "the sheet lists no tracks");
    // Catches a truncated sheet as well as surplus lines: a count of 3 with two tracks fails.
    if (sheet._tracks.size() != *count)
        throw Error(ErrorCode::InvalidArgument, "the sheet announces " + std::to_string(*count) + " tracks but lists " +
                                                    std::to_string(sheet._tracks.size()));
    return sheet;
}

} // namespace tessaly
