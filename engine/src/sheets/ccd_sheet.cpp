/*
 * Turns the text of a CCD sheet into TOC entries and track sections, throwing an error with the
 * line number at the first thing that breaks a rule. A single pass over the lines keeps a current
 * section: a header line opens it, and the key=value lines below fill the newest entry or track.
 * Rules that need the whole sheet, such as a missing Point, repeated points and the stated entry
 * count, are checked after the last line. Keys may therefore come in any order within their
 * section.
 */
#include "sheets/ccd_sheet.h"

#include "sheets/sheet_text.h"
#include "util/ascii.h"
#include "util/error.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace tessaly {

namespace {

// More sectors than any disc holds (99 minutes and more); keeps sums of positions far from overflow.
constexpr int64_t maxSectors = 100LL * 60 * 75 * 10;

Error lineError(int line, const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "line " + std::to_string(line) + ": " + what);
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Accepts decimal or 0x hexadecimal with an optional minus in front, so "-0x10" gives -16. The
// whole text must be used up: "12a" and a bare "0x" yield nothing, as does a magnitude above
// maxSectors.
std::optional<int64_t> parseNumber(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Unsigned: a second sign is no number, and no value is negated out of range.
    uint64_t value = 0;
    // Reached with blank input and also with a lone "-", whose sign has been removed by now.
    if (text.empty())
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || value > uint64_t(maxSectors))
        return std::nullopt;
    return negative ? -int64_t(value) : int64_t(value);
}

enum class Section { Other, Disc, Entry, Track };

struct Parser {
    // Points at the newest element of the sheet's vector, and is null outside an [Entry] section.
    // It must be cleared before the vector grows, since growth can move the elements.
    CcdSheet::Entry* entry = nullptr;
    CcdSheet::Track* track = nullptr;
    std::string name;
    int line = 0;

    // Both bounds are inclusive. Callers narrow the result to int or uint32_t without another
    // check, so the bounds they pass must fit the field that receives it.
    int64_t number(std::string_view key, std::string_view value, int64_t low, int64_t high) const {
        const auto parsed = parseNumber(value);
        if (!parsed || *parsed < low || *parsed > high)
            throw lineError(line, "[" + name + "]: " + std::string(key) + "=" + std::string(trim(value)) +
                                      " is not a number from " + std::to_string(low) + " to " + std::to_string(high));
        return *parsed;
    }
};

} // namespace

CcdSheet CcdSheet::load(const std::filesystem::path& path) {
    return parse(SheetText::load(path));
}

// Looks at session 1 alone and returns the first match in sheet order. Entries of the same point
// with different ADR values may coexist, so the order written decides. The pointer leads into this
// sheet's own storage.
const CcdSheet::Entry* CcdSheet::entry(int point) const {
    for (const Entry& candidate : _entries)
        if (candidate.session == 1 && candidate.point == point)
            return &candidate;
    return nullptr;
}

const CcdSheet::Track* CcdSheet::track(int number) const {
    for (const Track& candidate : _tracks)
        if (candidate.number == number)
            return &candidate;
    return nullptr;
}

CcdSheet CcdSheet::parse(std::string_view text) {
    CcdSheet sheet;
    Parser parser;
    Section section = Section::Other;
    std::set<std::string> seen;
    std::optional<int64_t> tocEntries;
    int tocEntriesLine = 0;
    // PMin/PSec/PFrame of the entry being read, for entries without PLBA.
    int64_t pmsf[3] = {-1, -1, -1};
    // An explicit PLBA wins, and a time with a part missing leaves plba empty. Otherwise the time
    // becomes a sector counted from 00:02:00: 0, 2, 0 gives (0 * 60 + 2) * 75 + 0 - 150 = 0. It
    // runs only when the section is over, because PLBA may be written after the PMin, PSec and
    // PFrame lines.
    const auto finishEntry = [&] {
        if (parser.entry && !parser.entry->plba && pmsf[0] >= 0 && pmsf[1] >= 0 && pmsf[2] >= 0)
            parser.entry->plba = (pmsf[0] * 60 + pmsf[1]) * 75 + pmsf[2] - 150;
    };
    for (const std::string& raw : SheetText::lines(text)) {
        // Counted before blank and comment lines are skipped, so reported numbers match the file.
        ++parser.line;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // Also rejects a lone "[", so at least two characters remain for the substr below,
            // which takes size - 2.
            if (line.back() != ']')
                throw lineError(parser.line, "section name \"" + std::string(line) + "\" lacks its closing ]");
            // Must come before the pointer is cleared and before pmsf is reset for the next entry.
            finishEntry();
            parser.entry = nullptr;
            parser.track = nullptr;
            parser.name = std::string(trim(line.substr(1, line.size() - 2)));
            const std::string key = asciiLower(parser.name);
            // Names are compared in lower case, so [ENTRY 1] repeats [Entry 1]. Sections this
            // parser otherwise ignores are held to the same rule.
            if (!seen.insert(key).second)
                throw lineError(parser.line, "[" + parser.name + "] appears twice");
            section = Section::Other;
            if (key == "disc") {
                section = Section::Disc;
            } else if (key.rfind("entry ", 0) == 0) {
                // The number is only checked for being one; its value is not stored, and entries
                // keep the order written.
                if (!parseNumber(key.substr(6)))
                    throw lineError(parser.line, "[" + parser.name + "] is not numbered");
                // Entries are bounded by the sheet's size, never by a count it states.
                section = Section::Entry;
                sheet._entries.push_back({});
                parser.entry = &sheet._entries.back();
                parser.entry->line = parser.line;
                parser.entry->name = parser.name;
                // Replaces the default 0, which is a value Point may take, so that an entry
                // without a Point line can be recognised after the pass.
                parser.entry->point = -1;
                // Without this an entry lacking some of the three keys would inherit them from the
                // entry before it.
                pmsf[0] = pmsf[1] = pmsf[2] = -1;
            } else if (key.rfind("track ", 0) == 0) {
                const auto number = parseNumber(key.substr(6));
                if (!number || *number < 1 || *number > 99)
                    throw lineError(parser.line, "[" + parser.name + "]: the track number is not from 1 to 99");
                section = Section::Track;
                sheet._tracks.push_back({});
                parser.track = &sheet._tracks.back();
                parser.track->number = static_cast<int>(*number);
                parser.track->line = parser.line;
            }
            continue;
        }
        // Applies in ignored sections too: their keys are dropped, but each line must still have
        // an equals sign.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw lineError(parser.line, "\"" + std::string(line) + "\" is neither a [section] nor a key=value line");
        const std::string key = asciiLower(trim(line.substr(0, equals)));
        const std::string_view value = line.substr(equals + 1);
        if (section == Section::Disc) {
            if (key == "datatracksscrambled")
                sheet._scrambled = parser.number("DataTracksScrambled", value, 0, 1) == 1;
            else if (key == "sessions")
                sheet._sessions = static_cast<int>(parser.number("Sessions", value, 1, 99));
            else if (key == "tocentries") {
                // Only remembered here, with its line for the error message, because the entries
                // it counts have not all been read yet.
                tocEntries = parser.number("TocEntries", value, 0, 999);
                tocEntriesLine = parser.line;
            }
        } else if (section == Section::Entry) {
            Entry& entry = *parser.entry;
            if (key == "session")
                entry.session = static_cast<int>(parser.number("Session", value, 1, 99));
            else if (key == "point")
                entry.point = static_cast<int>(parser.number("Point", value, 0, 255));
            else if (key == "adr")
                entry.adr = static_cast<int>(parser.number("ADR", value, 0, 15));
            else if (key == "control")
                entry.control = static_cast<int>(parser.number("Control", value, 0, 15));
            else if (key == "plba")
                entry.plba = parser.number("PLBA", value, -150, maxSectors);
            else if (key == "pmin")
                pmsf[0] = parser.number("PMin", value, 0, 99);
            else if (key == "psec")
                pmsf[1] = parser.number("PSec", value, 0, 59);
            else if (key == "pframe")
                pmsf[2] = parser.number("PFrame", value, 0, 74);
        } else if (section == Section::Track) {
            Track& track = *parser.track;
            if (key == "mode") {
                track.mode = static_cast<int>(parser.number("MODE", value, 0, 2));
            } else if (key.rfind("index", 0) == 0) {
                // The text after "index" is trimmed by parseNumber, so "INDEX 1" and "INDEX1" both
                // give 1, while a bare "INDEX" is an error.
                const auto index = parseNumber(key.substr(5));
                if (!index || *index < 0 || *index > 99)
                    throw lineError(parser.line, "[" + parser.name + "]: \"" +
                                                     std::string(trim(line.substr(0, equals))) +
                                                     "\" is not an index from 0 to 99");
                const std::string name(trim(line.substr(0, equals)));
                const auto sector = static_cast<uint32_t>(parser.number(name, value, 0, maxSectors));
                // Indexes 2 to 99 are checked like the others but not stored.
                if (*index == 0)
                    track.index0 = sector;
                else if (*index == 1)
                    track.index1 = sector;
            }
        }
    }
    // No header follows the last section, so an entry that ends the sheet is completed here.
    finishEntry();
    // A point given twice would lay a track out twice, or turn it into another kind.
    std::map<std::tuple<int, int, int>, const Entry*> points;
    // The entries no longer move from here on, which lets the map hold pointers to them.
    for (const Entry& entry : sheet._entries) {
        if (entry.point < 0)
            throw lineError(entry.line, "the TOC entry has no Point");
        // The highest session seen raises the stated count but does not lower it: Sessions=1 with
        // an entry in session 2 gives 2.
        if (entry.session > sheet._sessions)
            sheet._sessions = entry.session;
        // ADR is part of the key, so one point may appear in a session under different ADR values.
        const auto [first, fresh] = points.emplace(std::tuple(entry.session, entry.adr, entry.point), &entry);
        if (!fresh) {
            char point[8];
            std::snprintf(point, sizeof point, "0x%02X", unsigned(entry.point));
            throw lineError(entry.line, "[" + entry.name + "] gives Point=" + point + " of session " +
                                            std::to_string(entry.session) + " again, as [" + first->second->name +
                                            "] on line " + std::to_string(first->second->line) + " does");
        }
    }
    // A sheet that leaves out TocEntries is accepted with whatever entries it has.
    if (tocEntries && *tocEntries != int64_t(sheet._entries.size()))
        throw lineError(tocEntriesLine, "TocEntries says " + std::to_string(*tocEntries) + " but the sheet holds " +
                                            std::to_string(sheet._entries.size()) + " [Entry] sections");
    return sheet;
}

} // namespace tessaly
