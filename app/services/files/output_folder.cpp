#include "services/files/output_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

OutputFolder::Places OutputFolder::current(const QString& settingsFile) {
    return {settingsFile, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), QDir::homePath()};
}

QString OutputFolder::resolve(const QString& setting, const QString& inputPath, const Places& places) {
    const QString text = setting.trimmed();
    const QString inputFolder = QFileInfo(inputPath).absolutePath();
    if (text.compare(u"desktop", Qt::CaseInsensitive) == 0)
        return places.desktop;
    if (text.compare(u"logs", Qt::CaseInsensitive) == 0)
        return places.settingsFile.isEmpty()
                   ? inputFolder
                   : QFileInfo(places.settingsFile).absoluteDir().filePath(QStringLiteral("logs"));
    if (text.isEmpty())
        return inputFolder;
    if (text == u"~" || text.startsWith(u"~/"))
        return QDir::cleanPath(places.home + text.sliced(1));
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);
    return QDir::cleanPath(QDir(inputFolder).filePath(text));
}

QString OutputFolder::forEngine(const QString& setting, const QString& inputPath, const Places& places) {
    return setting.trimmed().isEmpty() ? QString() : resolve(setting, inputPath, places);
}
