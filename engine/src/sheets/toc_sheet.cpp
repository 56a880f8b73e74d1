/*
 * Parses cdrdao .toc text into tracks made of pieces, each a stretch of a file or a run of zeros.
 * tokens splits the whole text first, TokenStream then hands the tokens out in order, and
 * TocSheet::parse chooses a branch by keyword; statements about a track change the one added last.
 * Named files are collected in one table, and pieces refer to them by index. The files are not
 * opened here, so a length the sheet leaves out stays unset in the piece. The first error ends the
 * parse.
 */
#include "sheets/toc_sheet.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

#include <cctype>
#include <cstdio>
#include <map>

namespace tessaly {

namespace {

// One audio frame is 588 * 4 = 2352 bytes; the length helpers below depend on this product.
constexpr uint32_t samplesPerFrame = 588;
constexpr uint32_t sampleBytes = 4;

// The quoted flag keeps a string such as "TRACK" from passing for a keyword; line is where the
// token starts, for messages.
struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
};

Error lineError(int line, const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "line " + std::to_string(line) + ": " + what);
}

// cdrdao's lexical rules: "//" comments, quoted strings with backslash escapes, braces and colons apart.
std::vector<Token> tokens(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<Token> out;
    int line = 1;
    size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n') {
            ++line;
            ++pos;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++pos;
        } else if (text.substr(pos, 2) == "//") {
            while (pos < text.size() && text[pos] != '\n')
                ++pos;
        } else if (c == '"') {
            Token token{"", true, line};
            for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
                if (text[pos] == '\n')
                    throw lineError(line, "a quoted text does not end on its line");
                // The backslash is dropped and the next character taken as it stands, so an
                // escaped quote joins the text instead of ending it.
                if (text[pos] == '\\' && pos + 1 < text.size())
                    ++pos;
                token.text += text[pos];
            }
            if (pos >= text.size())
                throw lineError(line, "a quoted text does not end");
            ++pos;
            out.push_back(std::move(token));
        } else if (c == '{' || c == '}' || c == ',') {
            out.push_back({std::string(1, c), false, line});
            ++pos;
        } else {
            Token token{"", false, line};
            // The tests above guarantee that at least one character is taken here, so the outer
            // loop advances. A colon does not end a word: 00:02:00 stays one token, while a comma,
            // brace, quote or double slash splits even without a blank.
            while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '{' &&
                   text[pos] != '}' && text[pos] != '"' && text[pos] != ',' && text.substr(pos, 2) != "//")
                token.text += text[pos++];
            out.push_back(std::move(token));
        }
    }
    return out;
}

// Matches whole words in capitals only. ZERO also uses it to see whether an optional mode follows.
std::optional<CdTrackType> trackMode(const std::string& word) {
    static const std::map<std::string, CdTrackType> modes = {{"AUDIO", CdTrackType::Audio},
                                                             {"MODE1", CdTrackType::Mode1},
                                                             {"MODE1_RAW", CdTrackType::Mode1Raw},
                                                             {"MODE2", CdTrackType::Mode2},
                                                             {"MODE2_FORM1", CdTrackType::Mode2Form1},
                                                             {"MODE2_FORM2", CdTrackType::Mode2Form2},
                                                             {"MODE2_FORM_MIX", CdTrackType::Mode2FormMix},
                                                             {"MODE2_RAW", CdTrackType::Mode2Raw}};
    const auto found = modes.find(word);
    return found == modes.end() ? std::nullopt : std::optional(found->second);
}

// Digits only, with no sign. The limit of 12 digits keeps std::stoull within range, and
// multiplying by 4 in lengthBytes still fits in 64 bits.
bool isNumber(const std::string& text) {
    if (text.empty() || text.size() > 12)
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "mm:ss:ff" as frames, nullopt when it is not one.
std::optional<uint32_t> msfFrames(const std::string& text) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const std::string m = text.substr(0, first), s = text.substr(first + 1, second - first - 1),
                      f = text.substr(second + 1);
    // A third colon ends up in f and fails isNumber. At most four minute digits keep the sum
    // within 32 bits: 9999:59:74 is 44,999,999 frames. "01:02:03" gives 4500 + 150 + 3 = 4653.
    if (!isNumber(m) || !isNumber(s) || !isNumber(f) || m.size() > 4 || std::stoul(s) > 59 || std::stoul(f) > 74)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(m) * 4500 + std::stoul(s) * 75 + std::stoul(f));
}

// Reads the tokens in order, with the line of the last one for messages.
class TokenStream {
public:
    explicit TokenStream(std::vector<Token> list) : _list(std::move(list)) {}

    bool atEnd() const { return _next >= _list.size(); }
    const Token* peek() const { return atEnd() ? nullptr : &_list[_next]; }
    bool peekIs(const char* word) const { return peek() && !peek()->quoted && peek()->text == word; }
    int line() const { return _list.empty() ? 1 : _list[std::min(_next, _list.size()) - (_next > 0)].line; }
    // The reference stays valid for the stream's life, as the list does not change after
    // construction; parse relies on this when it holds one token while taking more.
    const Token& take(const char* what) {
        if (atEnd())
            throw lineError(line(), std::string("the sheet ends where ") + what + " should follow");
        return _list[_next++];
    }
    std::string takeString(const char* what) {
        const Token& token = take(what);
        if (!token.quoted)
            throw lineError(token.line, std::string(what) + " must be quoted");
        return token.text;
    }
    // A block in braces, skipped with whatever it holds.
    void skipBlock() {
        const Token& open = take("{");
        if (open.quoted || open.text != "{")
            throw lineError(open.line, "\"{\" should follow");
        // Blocks may nest, so the depth is counted; a brace inside a quoted string does not count.
        // If a closing brace is missing, take throws at the end of the sheet.
        for (int depth = 1; depth > 0;) {
            const Token& token = take("}");
            if (!token.quoted && token.text == "{")
                ++depth;
            else if (!token.quoted && token.text == "}")
                --depth;
        }
    }

private:
    std::vector<Token> _list;
    size_t _next = 0;
};

// A length or position in frames: MSF, or a plain number of `unit`-byte items.
uint64_t lengthBytes(const Token& token, uint32_t frameBytes, uint32_t unit) {
    // With 2352-byte frames and 4-byte samples, 00:02:00 and 88200 both give 352,800 bytes.
    if (const auto frames = msfFrames(token.text))
        return uint64_t(*frames) * frameBytes;
    if (!token.quoted && isNumber(token.text))
        return std::stoull(token.text) * unit;
    throw lineError(token.line, "\"" + token.text + "\" is neither a time (mm:ss:ff) nor a number");
}

bool isLength(const Token* token) {
    return token && !token->quoted && (msfFrames(token->text) || isNumber(token->text));
}

uint32_t frameCount(const Token& token, const char* what) {
    const uint64_t bytes = lengthBytes(token, samplesPerFrame * sampleBytes, sampleBytes);
    // 588 samples make one sector; 600 samples are 2400 bytes and are refused, since the result
    // holds whole frames only.
    if (bytes % (samplesPerFrame * sampleBytes) != 0)
        throw lineError(token.line, std::string(what) + " is not a whole number of sectors");
    // Tested in 64 bits before the cast, which would otherwise cut the value silently.
    if (bytes / (samplesPerFrame * sampleBytes) > UINT32_MAX / 2)
        throw lineError(token.line, std::string(what) + " is far too long");
    return static_cast<uint32_t>(bytes / (samplesPerFrame * sampleBytes));
}

std::string msf(uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(frames / 4500),
                  static_cast<unsigned long long>(frames / 75 % 60), static_cast<unsigned long long>(frames % 75));
    return text;
}

} // namespace

Error TocSheet::tooLong(int line, uint64_t frames) {
    return lineError(line, "the disc would last " + msf(frames) + ", longer than the " + msf(maxDiscFrames) +
                               " a CD can hold");
}

TocSheet TocSheet::load(const std::filesystem::path& path) {
    return parse(SheetText::load(path), path.parent_path());
}

TocSheet TocSheet::parse(std::string_view text, const std::filesystem::path& folder) {
    TocSheet sheet;
    TokenStream in(tokens(text));
    // Frames the sheet states, so that a few bytes of text cannot ask for hours of zeros.
    uint64_t stated = 0;
    const auto state = [&stated](uint64_t frames, int line) {
        // The sum runs over all tracks and is tested at each addition, so the message names the
        // statement that crossed the limit. File pieces without a length add nothing here.
        stated += frames;
        if (stated > maxDiscFrames)
            throw tooLong(line, stated);
    };
    auto fileIndex = [&](const std::string& name, bool wave) {
        // The same name with the same wave flag shares one entry. A differing flag makes a second
        // one, so a file can serve DATAFILE as raw bytes and AUDIOFILE as a container.
        for (size_t i = 0; i < sheet._files.size(); ++i)
            if (sheet._files[i].name == name && sheet._files[i].wave == wave)
                return i;
        sheet._files.push_back({folder / SheetText::pathFromUtf8(name), name, wave});
        return sheet._files.size() - 1;
    };
    while (!in.atEnd()) {
        const Token& token = in.take("a statement");
        const std::string& word = token.text;
        // Fetched anew for each statement, because adding a track may move the vector's storage
        // and leave an old pointer dangling. It is null until the first TRACK, so branches call
        // needTrack before using it.
        Track* track = sheet._tracks.empty() ? nullptr : &sheet._tracks.back();
        auto needTrack = [&] {
            if (!track)
                throw lineError(token.line, word + " comes before the first TRACK");
        };
        if (token.quoted)
            throw lineError(token.line, "unexpected text \"" + word + "\"");
        // The disc type and the track flags are accepted but leave no trace in the sheet.
        if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I" || word == "COPY" ||
            word == "PRE_EMPHASIS" || word == "TWO_CHANNEL_AUDIO" || word == "FOUR_CHANNEL_AUDIO") {
            continue;
        } else if (word == "NO") {
            const Token& what = in.take("COPY or PRE_EMPHASIS");
            if (what.text != "COPY" && what.text != "PRE_EMPHASIS")
                throw lineError(what.line, "NO " + what.text + " is not a track flag");
        } else if (word == "CATALOG" || word == "ISRC") {
            in.takeString(word.c_str());
        } else if (word == "CD_TEXT") {
            in.skipBlock();
        } else if (word == "TRACK") {
            const Token& mode = in.take("the track mode");
            const auto type = trackMode(mode.text);
            if (!type)
                throw lineError(mode.line, "unknown track mode " + mode.text);
            if (in.peekIs("RW") || in.peekIs("RW_RAW"))
                throw lineError(mode.line, "track subchannel data (" + in.peek()->text +
                                               ") is not read from .toc sheets yet; convert the image to "
                                               "CUE/BIN (without subchannel) first");
            if (sheet._tracks.size() == 99)
                throw lineError(token.line, "a disc holds at most 99 tracks");
            sheet._tracks.push_back({*type, {}, std::nullopt, 0, false, std::nullopt, token.line});
        } else if (word == "FILE" || word == "AUDIOFILE") {
            needTrack();
            const std::string name = in.takeString("the file name");
            // The name's extension alone decides, in either letter case, and the result is part of
            // the file's identity in fileIndex.
            const bool wave = SheetText::lowerExtension(SheetText::pathFromUtf8(name)) == ".wav" ||
                              SheetText::lowerExtension(SheetText::pathFromUtf8(name)) == ".flac";
            bool swap = false;
            if (in.peekIs("SWAP")) {
                in.take("SWAP");
                swap = true;
            }
            Piece piece;
            piece.line = token.line;
            piece.file = fileIndex(name, wave);
            // Raw audio files are big-endian unless SWAP says otherwise; WAVE data is little-endian.
            piece.littleEndianAudio = swap != wave;
            if (in.peek() && !in.peek()->quoted && in.peek()->text.starts_with("#")) {
                const Token& offset = in.take("#offset");
                if (!isNumber(offset.text.substr(1)))
                    throw lineError(offset.line, "\"" + offset.text + "\" is not a byte offset");
                piece.byteOffset = std::stoull(offset.text.substr(1));
            }
            // The start is required and adds to the # offset: "#44 00:00:01" gives 44 + 2352 =
            // 2396. The length after it may be missing, which isLength finds out by looking ahead.
            piece.byteOffset += lengthBytes(in.take("the start"), samplesPerFrame * sampleBytes, sampleBytes);
            if (isLength(in.peek()))
                piece.bytes = lengthBytes(in.take("the length"), samplesPerFrame * sampleBytes, sampleBytes);
            if (track->type != CdTrackType::Audio)
                throw lineError(token.line, word + " holds audio; use DATAFILE in a data track");
            if (piece.bytes)
                state(*piece.bytes / (samplesPerFrame * sampleBytes), token.line);
            track->pieces.push_back(piece);
        } else if (word == "DATAFILE") {
            needTrack();
            Piece piece;
            piece.line = token.line;
            piece.file = fileIndex(in.takeString("the file name"), false);
            if (in.peek() && !in.peek()->quoted && in.peek()->text.starts_with("#")) {
                const Token& offset = in.take("#offset");
                if (!isNumber(offset.text.substr(1)))
                    throw lineError(offset.line, "\"" + offset.text + "\" is not a byte offset");
                piece.byteOffset = std::stoull(offset.text.substr(1));
            }
            // Only a length can follow, not a start position. Plain numbers are bytes, and times
            // count sectors of the track's own data size: at 2048 bytes, 00:00:02 and 4096 are
            // equal.
            if (isLength(in.peek()))
                piece.bytes = lengthBytes(in.take("the length"), CdTrack::dataSize(track->type), 1);
            if (piece.bytes)
                state(*piece.bytes / CdTrack::dataSize(track->type), token.line);
            track->pieces.push_back(piece);
        } else if (word == "SILENCE" || word == "ZERO") {
            needTrack();
            if (word == "ZERO") {
                // A mode may stand before the length; it is taken so that the length comes next,
                // and its value is not used.
                if (in.peek() && trackMode(in.peek()->text))
                    in.take("the mode");
                if (in.peekIs("RW") || in.peekIs("RW_RAW"))
                    throw lineError(token.line, "subchannel data is not read from .toc sheets yet");
            }
            Piece piece;
            piece.line = token.line;
            piece.zeroFrames = frameCount(in.take("the length"), "the length");
            state(piece.zeroFrames, token.line);
            track->pieces.push_back(piece);
        } else if (word == "START") {
            needTrack();
            // START and PREGAP exclude each other, and a track accepts one of them once.
            if (track->start || track->startSoFar || track->pregap)
                throw lineError(token.line, "the track already has its pregap");
            // Records how many pieces lie before START: with SILENCE, START, FILE it is 1. When
            // START has no length, startSoFar says that those pieces make up the pregap.
            track->startPieces = track->pieces.size();
            if (isLength(in.peek()))
                track->start = frameCount(in.take("the pregap"), "the pregap");
            else
                track->startSoFar = true;
        } else if (word == "PREGAP") {
            needTrack();
            if (track->start || track->startSoFar || track->pregap || !track->pieces.empty())
                throw lineError(token.line, "PREGAP must come before the track's data, without START");
            track->pregap = frameCount(in.take("the pregap"), "the pregap");
            // PREGAP adds frames of its own and so counts towards the limit, while START marks a
            // point within the track's pieces and adds none.
            state(*track->pregap, token.line);
        } else if (word == "INDEX" || word == "END") {
            needTrack();
            // INDEX needs a position and END may go without; the value is checked for form and
            // then dropped.
            if (word == "INDEX" || isLength(in.peek()))
                frameCount(in.take("the position"), "the position");
        } else if (word == "FIFO") {
            throw lineError(token.line, "FIFO data cannot be read from a sheet");
        } else {
            throw lineError(token.line, "unknown statement " + word);
        }
    }
    if (sheet._tracks.empty())
        throw Error(ErrorCode::InvalidArgument, "the sheet lists no tracks");
    return sheet;
}

} // namespace tessaly
