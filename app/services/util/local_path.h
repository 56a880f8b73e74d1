#pragma once

#include <QString>

#include <filesystem>

// Paths between Qt's text and the file system's bytes, in the local encoding QFile uses.
namespace LocalPath {

std::filesystem::path toFs(const QString& path);
QString fromFs(const std::filesystem::path& path);
// The folder with one separator at its end, to put a name after.
QString withSeparator(const QString& folder);

} // namespace LocalPath
