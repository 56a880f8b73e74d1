/*
 * Parses a create's codec text into CompressOptions: the piece before the first semicolon picks a
 * target by its key or else is kept as the codec, and the pieces after it set `verify` and
 * `parent`.
 */
#include "ops/compress_options.h"

#include "ops/compress_target.h"
#include "ops/input_address.h"
#include "sheets/sheet_text.h"
#include "util/ascii.h"
#include "util/error.h"

namespace tessaly {

namespace {

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

} // namespace

void CompressOptions::setCodecText(const std::string& text) {
    const size_t end = text.find(';');
    // Without a semicolon `end` is npos: substr then takes the whole text and the option loop does
    // not run.
    const std::string choice = trimmed(std::string_view(text).substr(0, end));
    // "chdman" names both the mode and the target of the reference defaults; as a mode it keeps a given hunk size.
    target = asciiLower(choice) == "chdman" ? nullptr : CompressTarget::find(choice);
    codec = target ? std::string() : choice;
    // Reset first, so that a second call keeps nothing from an earlier text.
    verify = true;
    parent.clear();
    std::string unknown;
    for (size_t pos = end; pos != std::string::npos;) {
        const size_t next = text.find(';', pos + 1);
        const std::string given = trimmed(std::string_view(text).substr(pos + 1, next - pos - 1));
        // Only the lowered copy is matched; a parent's path is cut from `given`, which keeps its
        // letter case.
        const std::string option = asciiLower(given);
        pos = next;
        if (option == "verify=0")
            verify = false;
        else if (option == "verify=1")
            verify = true;
        else if (option.starts_with("parent="))
            parent = SheetText::pathFromUtf8(InputAddress::percentDecoded(std::string_view(given).substr(7)));
        else if (!option.empty())
            unknown += (unknown.empty() ? "\"" : ", \"") + option + "\"";
    }
    if (!unknown.empty())
        throw Error(ErrorCode::InvalidArgument,
                    "Unknown codec option " + unknown + " (known: verify=0, parent=<file>)");
}

} // namespace tessaly
