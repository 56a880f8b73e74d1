/*
 * Parses a cue sheet into files and tracks, one command per line, and throws an error with the
 * line number at the first line it can't accept. Commands act on what came before them: TRACK
 * joins the newest FILE, and INDEX, PREGAP, FLAGS and the like change the newest TRACK. A flag
 * records whether that track has its INDEX 01 yet, and it is tested at the next FILE, the next
 * TRACK and the end of the sheet. Times are held as frame counts, 75 to the second.
 */
#include "sheets/cue_sheet.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessaly {

namespace {

Error lineError(int line, const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "line " + std::to_string(line) + ": " + what);
}

// Another command on the same line would otherwise be lost without a word.
void requireEnd(const std::vector<std::string>& words, size_t count, int line) {
    // The count includes the command itself, so 3 stands for FILE, its name and its type.
    if (words.size() <= count)
        return;
    std::string rest;
    for (size_t i = count; i < words.size(); ++i)
        rest += (rest.empty() ? "" : " ") + words[i];
    throw lineError(line, "unexpected text after " + words[0] + ": \"" + rest + "\"; one command per line");
}

std::string upper(std::string_view text) {
    std::string out(text);
    // Taken as unsigned char because toupper is undefined for negative values, which UTF-8 bytes
    // can be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Decimal digits only, with leading zeros allowed, so "08" gives 8. A sign, trailing text, a value
// too big for 32 bits or one above the limit yields nothing.
std::optional<uint32_t> parseNumber(std::string_view text, uint32_t limit) {
    uint32_t value = 0;
    if (text.empty())
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > limit)
        return std::nullopt;
    return value;
}

} // namespace

// Reads mm:ss:ff, or a number without colons as a plain frame count. "02:03:10" gives (2 * 60 + 3)
// * 75 + 10 = 9235. Exactly two colons are needed: with one there is no second separator, and a
// third ends up in the frames text, which then fails as a number.
std::optional<uint32_t> CueSheet::parseTime(std::string_view text) {
    // More than any disc holds, but far from overflowing frame arithmetic.
    constexpr uint32_t maxMinutes = 1000;
    const size_t first = text.find(':');
    if (first == std::string_view::npos)
        return parseNumber(text, maxMinutes * 60 * 75);
    const size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto minutes = parseNumber(text.substr(0, first), maxMinutes);
    const auto seconds = parseNumber(text.substr(first + 1, second - first - 1), 59);
    const auto frames = parseNumber(text.substr(second + 1), 74);
    if (!minutes || !seconds || !frames)
        return std::nullopt;
    return (*minutes * 60 + *seconds) * 75 + *frames;
}

// File names in the sheet are resolved against the folder the sheet lies in.
CueSheet CueSheet::load(const std::filesystem::path& path) {
    return parse(SheetText::load(path), path.parent_path());
}

CueSheet CueSheet::parse(std::string_view text, const std::filesystem::path& folder) {
    CueSheet sheet;
    bool highDensity = false;
    // Starts true so that a first FILE or TRACK passes the tests below. Only TRACK sets it to
    // false, so whenever it is false `track` is not null.
    bool trackHasIndex1 = true;
    int lineNumber = 0;
    for (const std::string& line : SheetText::lines(text)) {
        ++lineNumber;
        const std::vector<std::string> words = SheetText::words(line);
        if (words.empty())
            continue;
        const std::string command = upper(words[0]);
        // Fetched anew for each line, because adding a track can move the vector's elements.
        Track* track = sheet._tracks.empty() ? nullptr : &sheet._tracks.back();

        if (command == "REM") {
            const std::string rest = words.size() >= 2 ? upper(words[1]) : std::string();
            // Stays in force for the tracks that follow until the other density is named; the
            // sheet's own two flags are only ever set.
            if (rest == "SINGLE-DENSITY") {
                sheet._singleDensity = true;
                highDensity = false;
            } else if (rest == "HIGH-DENSITY") {
                sheet._highDensity = true;
                highDensity = true;
            }
        } else if (command == "FILE") {
            if (words.size() < 3)
                throw lineError(lineNumber, "FILE needs a file name and a type");
            // A ripper's layout: the pending track's pregap (INDEX 00) ends the previous file and its INDEX 01
            // follows in this one. Without an INDEX 00, or after a second FILE, the track has no place.
            if (!trackHasIndex1 && (!track->index0 || track->pregapFile + 1 != sheet._files.size()))
                throw lineError(lineNumber,
                                "track " + std::to_string(track->number) + " has no INDEX 01 before the next FILE");
            const std::string type = upper(words[2]);
            // Some rippers name FLAC files as such; WAVE files may hold FLAC too (told apart by content).
            if (type != "BINARY" && type != "MOTOROLA" && type != "WAVE" && type != "FLAC")
                throw lineError(lineNumber, "file type " + words[2] + " is not supported");
            requireEnd(words, 3, lineNumber);
            File file;
            file.name = words[1];
            // An absolute name replaces the folder, as the path operator / defines.
            file.path = folder / SheetText::pathFromUtf8(words[1]);
            file.type = type == "MOTOROLA" ? FileType::Motorola : type == "BINARY" ? FileType::Binary : FileType::Wave;
            file.line = lineNumber;
            sheet._files.push_back(std::move(file));
        } else if (command == "TRACK") {
            if (sheet._files.empty())
                throw lineError(lineNumber, "TRACK before any FILE");
            if (words.size() < 3)
                throw lineError(lineNumber, "TRACK needs a number and a type");
            if (!trackHasIndex1)
                throw lineError(lineNumber, "track " + std::to_string(track->number) + " has no INDEX 01");
            const auto number = parseNumber(words[1], 99);
            if (!number || *number == 0)
                throw lineError(lineNumber, "track number " + words[1] + " is not between 1 and 99");
            // The first track may carry any number from 1 to 99, and each later one must be one
            // higher than the track before it.
            const int expected = track ? track->number + 1 : static_cast<int>(*number);
            if (static_cast<int>(*number) != expected)
                throw lineError(lineNumber,
                                "track " + words[1] + " is out of order (expected " + std::to_string(expected) + ")");
            const auto type = CdTrack::typeFromCueName(words[2]);
            if (!type)
                throw lineError(lineNumber, "track type " + words[2] + " is not supported");
            requireEnd(words, 3, lineNumber);
            Track next;
            next.number = static_cast<int>(*number);
            next.type = *type;
            // Both start at the newest file. INDEX 01 may later move `file` on, while `pregapFile`
            // keeps the file in which the track began.
            next.file = sheet._files.size() - 1;
            next.pregapFile = next.file;
            next.line = lineNumber;
            next.highDensity = highDensity;
            sheet._tracks.push_back(std::move(next));
            trackHasIndex1 = false;
        } else if (command == "INDEX") {
            if (!track)
                throw lineError(lineNumber, "INDEX before any TRACK");
            if (words.size() < 3)
                throw lineError(lineNumber, "INDEX needs a number and a time");
            const auto number = parseNumber(words[1], 99);
            const auto time = parseTime(words[2]);
            if (!number)
                throw lineError(lineNumber, "index number " + words[1] + " is not between 0 and 99");
            if (!time)
                throw lineError(lineNumber, "time " + words[2] + " is not mm:ss:ff");
            requireEnd(words, 3, lineNumber);
            // Indexes 2 to 99 pass the checks above and are then dropped.
            if (*number == 0) {
                if (trackHasIndex1)
                    throw lineError(lineNumber, "INDEX 00 after INDEX 01");
                track->index0 = *time;
            } else if (*number == 1) {
                // The newest file, which differs from pregapFile when a FILE line came between
                // INDEX 00 and INDEX 01.
                track->file = sheet._files.size() - 1;
                // Times count from the start of their own file, so they can be compared only when
                // both indexes lie in one. Equal times are accepted and mean an empty pregap.
                if (track->index0 && track->pregapFile == track->file && *track->index0 > *time)
                    throw lineError(lineNumber, "INDEX 01 lies before INDEX 00");
                track->index1 = *time;
                trackHasIndex1 = true;
            }
        } else if (command == "PREGAP" || command == "POSTGAP") {
            if (!track)
                throw lineError(lineNumber, command + " before any TRACK");
            // A missing time and a malformed one both end in the error below.
            const auto time = words.size() >= 2 ? parseTime(words[1]) : std::nullopt;
            if (!time)
                throw lineError(lineNumber, command + " needs a time mm:ss:ff");
            requireEnd(words, 2, lineNumber);
            if (command == "PREGAP")
                track->pregap = *time;
            else
                track->postgap = *time;
        } else if (command == "FLAGS") {
            if (!track)
                throw lineError(lineNumber, "FLAGS before any TRACK");
            // Replaces the flags of an earlier FLAGS line instead of adding to them; the words are
            // kept as written, without a check.
            track->flags.assign(words.begin() + 1, words.end());
        } else if (command == "ISRC") {
            if (!track)
                throw lineError(lineNumber, "ISRC before any TRACK");
            // ISRC without a value is passed over, as is CATALOG below.
            if (words.size() >= 2)
                track->isrc = words[1];
        } else if (command == "CATALOG") {
            if (words.size() >= 2)
                sheet._catalog = words[1];
        }
        // TITLE, PERFORMER, SONGWRITER, CDTEXTFILE and the like describe nothing a CHD stores.
    }
    // The last track has no FILE or TRACK after it to trigger the test. back() is valid here
    // because the flag is false only once a track exists, so the check for an empty list can
    // follow.
    if (!trackHasIndex1)
        throw lineError(sheet._tracks.back().line,
                        "track " + std::to_string(sheet._tracks.back().number) + " has no INDEX 01");
    if (sheet._tracks.empty())
        throw Error(ErrorCode::InvalidArgument, "the sheet lists no tracks");
    return sheet;
}

} // namespace tessaly
