#include "ops/output_names.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

namespace tessaly {

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, or 0 (no overlong forms, surrogates or values past
// U+10FFFF).
size_t sequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

bool OutputNames::isUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequenceLength(text.substr(at));
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string OutputNames::validUtf8(std::string_view name) {
    std::string out;
    for (size_t at = 0; at < name.size();) {
        const size_t length = sequenceLength(name.substr(at));
        out += length == 0 ? std::string_view("_") : name.substr(at, length);
        at += length == 0 ? 1 : length;
    }
    return out;
}

std::string OutputNames::sheetSafe(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '"')
            c = '\'';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    }
    return out;
}

void OutputNames::requireUtf8(const std::filesystem::path& path) {
    const std::string text = SheetText::utf8FromPath(path);
    if (!isUtf8(text))
        throw Error(ErrorCode::InvalidArgument, "the output path \"" + validUtf8(text) +
                                                    "\" is not valid UTF-8, so the result could not name what is "
                                                    "written there; choose another");
}

} // namespace tessaly
