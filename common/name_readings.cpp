/*
 * Works out which UTF-8 texts the bytes of a file name may stand for, and whether two names share
 * one. readings asks isUtf8 first: bytes that pass are taken as they are, and the two code page
 * converters see just the rest. readsAs compares the resulting texts exactly, with no folding of
 * case. Nothing is kept between calls.
 */
#include "common/name_readings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace tessaly {

namespace {

// Windows-1252's 0x80-0x9F; the five bytes it leaves undefined read as the C1 controls, as in Latin-1.
constexpr char16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Takes codes below 0x10000, having no four-byte form; the largest that fromWindows1252 passes is
// 0x2122. For 0x20AC the last branch writes E2 82 AC.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::string fromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? char32_t(cp1252High[byte - 0x80]) : char32_t(byte));
    }
    return out;
}

// Empty when the bytes are not Shift-JIS or the system has no converter for it.
std::string fromShiftJis(std::string_view bytes) {
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == iconv_t(-1))
        return {};
    std::string in(bytes);
    // A CP932 character of one or two bytes takes at most three in UTF-8, so the output fits; the
    // 4 more keep the buffer from being empty.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* inAt = in.data();
    size_t inLeft = in.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    // iconv stops with -1 at a byte it cannot decode or a character cut short at the end, and what
    // it wrote by then is dropped.
    if (done == size_t(-1) || inLeft != 0)
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

bool NameReadings::isUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = uint8_t(bytes[i]);
        size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The least code each length may carry, indexed by that length. C0 80 decodes to 0 in two
        // bytes, below 0x80, and is refused as overlong.
        constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::vector<std::string> NameReadings::readings(std::string_view bytes) {
    if (isUtf8(bytes))
        return {std::string(bytes)};
    std::vector<std::string> out = {fromWindows1252(bytes)};
    // An empty string means a failed conversion here, since empty bytes count as UTF-8 and have
    // returned above.
    if (std::string japanese = fromShiftJis(bytes); !japanese.empty() && japanese != out.front())
        out.push_back(std::move(japanese));
    return out;
}

bool NameReadings::readsAs(std::string_view bytes, const std::vector<std::string>& wanted) {
    const std::vector<std::string> own = NameReadings::readings(bytes);
    return std::any_of(own.begin(), own.end(), [&wanted](const std::string& text) {
        return std::find(wanted.begin(), wanted.end(), text) != wanted.end();
    });
}

} // namespace tessaly
