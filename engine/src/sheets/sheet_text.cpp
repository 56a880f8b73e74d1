/*
 * Supplies sheet parsers with checked text, then lines, then words. load refuses oversized files
 * and those with NUL bytes before the text is split; lines and words return copies, so their
 * results outlive the text passed in. The path helpers go through UTF-8 explicitly, because a path
 * built from a plain std::string is read in the platform's narrow encoding, which need not be
 * UTF-8.
 */
#include "sheets/sheet_text.h"

#include "util/ascii.h"
#include "util/error.h"
#include "util/file_reader.h"

#include <algorithm>
#include <cctype>

namespace tessaly {

namespace {

constexpr uint64_t maxSheetBytes = 1 << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string SheetText::load(const std::filesystem::path& path) {
    const FileReader file(path);
    // Tested before the buffer is allocated, so a disc image given by mistake is not pulled into
    // memory.
    if (file.size() > maxSheetBytes)
        throw Error(ErrorCode::InvalidArgument, "far too large for a sheet; is it really one?");
    std::string text(size_t(file.size()), '\0');
    file.readAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
    if (text.find('\0') != std::string::npos)
        throw Error(ErrorCode::InvalidArgument, "not a text file");
    return text;
}

// Empty lines are kept so that callers can count line numbers, while a line end at the very end of
// the text adds no extra line.
std::vector<std::string> SheetText::lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(pos));
            break;
        }
        out.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
        // Takes CR LF as one ending; otherwise each such line would be followed by an empty one.
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return out;
}

std::vector<std::string> SheetText::words(std::string_view line) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        std::string word;
        // A quote opens a group only at the start of a word, and closing it ends the word even
        // without a blank: "a b"c gives two words, a b and c. An unclosed quote takes the rest of
        // the line.
        if (line[pos] == '"' || line[pos] == '\'') {
            const char quote = line[pos++];
            const size_t end = line.find(quote, pos);
            word = std::string(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
            pos = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            const size_t start = pos;
            while (pos < line.size() && !isBlank(line[pos]))
                ++pos;
            word = std::string(line.substr(start, pos - start));
        }
        out.push_back(std::move(word));
    }
    return out;
}

std::filesystem::path SheetText::pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string SheetText::utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string SheetText::lowerExtension(const std::filesystem::path& path) {
    return asciiLower(utf8FromPath(path.extension()));
}

} // namespace tessaly
