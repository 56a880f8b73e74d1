/*
 * Presents metadata entries in two forms, a short line for reading and a JSON record for programs.
 * Both ask text() whether the value is text and fall back to hex when it is not, so they agree on
 * the kind of each entry and differ only in how much they show.
 */
#include "ops/metadata_listing.h"

#include "ops/output_names.h"
#include "ops/summary_lines.h"

#include <algorithm>
#include <cstdio>

namespace tessaly {

namespace {

// The four characters, or the number when any of them is not printable.
std::string tagName(uint32_t tag) {
    std::string name;
    // Takes the highest byte first, so 0x43485432 reads "CHT2". A byte above 0x7F fails the range
    // test whether char is signed or not.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(tag >> shift);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", tag);
            return hex;
        }
        name += c;
    }
    return name;
}

std::string hexOf(const std::vector<uint8_t>& data, size_t count) {
    return toHex(data.data(), std::min(count, data.size()));
}

// At most `chars` characters of valid UTF-8 text, line breaks and tabs as spaces.
std::string shortText(const std::string& text, size_t chars) {
    std::string out;
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls where
        // character `chars` + 1 would start, so no character is split and a text of exactly
        // `chars` gets no ellipsis.
        const bool starts = (c & 0xC0) != 0x80;
        if (starts && count++ == chars)
            return out + "…";
        out += c == '\t' || c == '\r' || c == '\n' ? ' ' : text[i];
    }
    return out;
}

} // namespace

std::optional<std::string> MetadataListing::text(const MetadataEntry& entry) {
    std::string value(entry.data.begin(), entry.data.end());
    // Only one final NUL is dropped; another one left in the value fails the control character
    // test and makes it binary.
    if (!value.empty() && value.back() == '\0')
        value.pop_back();
    if (!OutputNames::isUtf8(value))
        return std::nullopt;
    for (const char c : value)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return std::nullopt;
    return value;
}

std::string MetadataListing::line(const MetadataEntry& entry) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02X", entry.flags);
    std::string out = tagName(entry.tag) + " #" + std::to_string(entry.index) + ", flags " + flags + ": ";
    if (const auto value = text(entry))
        return out + (value->empty() ? "empty text" : shortText(*value, lineTextChars));
    out += SummaryLines::grouped(entry.data.size()) + " bytes";
    // A 512-byte value shows its first 16 bytes and an ellipsis; one of 16 or fewer is shown
    // whole, without it.
    if (!entry.data.empty())
        out += ", " + hexOf(entry.data, lineHexBytes) + (entry.data.size() > lineHexBytes ? "…" : "");
    return out;
}

nlohmann::json MetadataListing::record(const std::vector<MetadataEntry>& entries) {
    nlohmann::json out = nlohmann::json::array();
    for (const MetadataEntry& entry : entries) {
        nlohmann::json item = {
            {"tag", tagName(entry.tag)}, {"index", entry.index}, {"flags", entry.flags}, {"bytes", entry.data.size()}};
        if (const auto value = text(entry))
            item["text"] = *value;
        else
            item["hex"] = hexOf(entry.data, recordHexBytes);
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace tessaly
