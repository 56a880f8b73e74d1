/*
 * Converts between QString and std::filesystem::path through QFile's encoding, and ends folder
 * names with a separator.
 */
#include "services/util/local_path.h"

#include <QDir>
#include <QFile>

std::filesystem::path LocalPath::toFs(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString LocalPath::fromFs(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString LocalPath::withSeparator(const QString& folder) {
    // A slash is accepted even where the native separator differs.
    return folder.endsWith(u'/') || folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}
