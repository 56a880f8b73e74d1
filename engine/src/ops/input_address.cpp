/*
 * Turns the input text of an operation into a path and the places to look for parents. Text that
 * does not begin with the file scheme is taken whole as a plain path, so "%" and "?" mean nothing
 * special there. A URI is cut into location, query items, keys and values first, and each piece is
 * percent-decoded only afterwards, which lets an escaped separator stay part of a name.
 */
#include "ops/input_address.h"

#include "sheets/sheet_text.h"
#include "util/ascii.h"
#include "util/error.h"

namespace tessaly {

namespace {

constexpr std::string_view Scheme = "file://";

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Error invalid(const std::string& why) {
    return Error(ErrorCode::InvalidArgument, why);
}

} // namespace

std::string InputAddress::percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text, so "%4" at its end is malformed. A bad first digit
        // makes `low` -1 as well, and one test then covers both. "%2F" gives 2 * 16 + 15 = 47, a
        // "/".
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            throw invalid("A file URI holds a malformed escape at \"" + std::string(text.substr(i, 3)) + "\"");
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

InputAddress InputAddress::parse(const std::string& text) {
    InputAddress address;
    // substr() stops at the end of a shorter text, which then simply fails to match.
    if (asciiLower(std::string_view(text).substr(0, Scheme.size())) != Scheme) {
        address.path = SheetText::pathFromUtf8(text);
        return address;
    }
    std::string_view rest = std::string_view(text).substr(Scheme.size());
    const size_t query = rest.find('?');
    std::string_view location = rest.substr(0, query);
    // Only this machine's files: no host, or "localhost".
    const size_t slash = location.find('/');
    const std::string host = asciiLower(location.substr(0, slash));
    // A location without any slash has no path, whatever its host.
    if (slash == std::string_view::npos || (!host.empty() && host != "localhost"))
        throw invalid("Only a local file's URI (file:///...) can be an input");
    address.path = SheetText::pathFromUtf8(percentDecoded(location.substr(slash)));
    if (query == std::string_view::npos)
        return address;
    std::string_view items = rest.substr(query + 1);
    while (!items.empty()) {
        const size_t end = items.find('&');
        const std::string_view item = items.substr(0, end);
        items = end == std::string_view::npos ? std::string_view() : items.substr(end + 1);
        if (item.empty())
            continue;
        // Only the first "=" divides the item, so a value may hold more of them. An item without
        // one gets an empty value and is refused below.
        const size_t equals = item.find('=');
        const std::string key = asciiLower(percentDecoded(item.substr(0, equals)));
        const std::string value =
            equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1));
        if (key != "parent-dir" && key != "parent")
            throw invalid("Unknown input option \"" + key + "\" (known: parent-dir, parent)");
        if (value.empty())
            throw invalid("The input option \"" + key + "\" names no file");
        (key == "parent" ? address.parents.files : address.parents.folders).push_back(SheetText::pathFromUtf8(value));
    }
    return address;
}

} // namespace tessaly
