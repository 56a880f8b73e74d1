#pragma once

#include <string>
#include <string_view>

namespace tessaly {

// Lowers ASCII letters only: names, extensions and option words are compared without regard to the locale.
inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace tessaly
