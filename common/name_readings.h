#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// The texts a file name's bytes may stand for, shared by the engine (which opens what a sheet names) and the
// application (which finds the sheet that names a file). Sheets written on Windows keep names in its code pages
// (Windows-1252, Shift-JIS), and names on disk may have been converted to UTF-8 by whatever copied them, or not:
// two names match when their bytes do or when one of their readings does.
namespace NameReadings {

// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isUtf8(std::string_view bytes);
// The readings of `bytes` as UTF-8 texts: the bytes themselves when they are UTF-8; otherwise their reading as
// Windows-1252 (which always succeeds) and, when they decode cleanly, as Shift-JIS (code page 932).
std::vector<std::string> readings(std::string_view bytes);
// Whether the name `bytes` has one of `readings` (those of another name) among its own.
bool readsAs(std::string_view bytes, const std::vector<std::string>& readings);

} // namespace NameReadings

} // namespace tessaly
