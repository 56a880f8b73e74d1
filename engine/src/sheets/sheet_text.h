#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// Reading and tokenising the small text files that describe disc images (CUE, GDI).
class SheetText {
public:
    // Whole file as text; Error(Io) when it cannot be read, Error(InvalidArgument) when it is far larger
    // than any sheet or holds NUL bytes (not a text file).
    static std::string load(const std::filesystem::path& path);
    // Lines without their LF / CR LF / CR endings; a leading UTF-8 byte order mark is dropped.
    static std::vector<std::string> lines(std::string_view text);
    // Blank-separated words; single or double quotes group a word with blanks and are removed.
    static std::vector<std::string> words(std::string_view line);
    static std::filesystem::path pathFromUtf8(const std::string& text);
    static std::string utf8FromPath(const std::filesystem::path& path);
    // The extension with its ASCII letters lowered (".cue"), as file kinds are told apart.
    static std::string lowerExtension(const std::filesystem::path& path);
};

} // namespace tessaly
