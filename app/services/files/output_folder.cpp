/*
 * Turns the text of a folder setting into an OutputPlace, testing the special words first, then
 * the blank, home and absolute forms. Whatever remains is a path below the input's folder.
 */
#include "services/files/output_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

OutputFolder::Places OutputFolder::current(const QString& settingsFile) {
    return {settingsFile, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), QDir::homePath()};
}

OutputPlace OutputFolder::place(const QString& setting, const Places& places) {
    const QString text = setting.trimmed();
    if (text.compare(u"desktop", Qt::CaseInsensitive) == 0)
        return OutputPlace::fixedAt(places.desktop);
    if (text.compare(u"logs", Qt::CaseInsensitive) == 0)
        return places.settingsFile.isEmpty()
                   ? OutputPlace::besideInput()
                   : OutputPlace::fixedAt(
                         QFileInfo(places.settingsFile).absoluteDir().filePath(QStringLiteral("logs")));
    if (text.isEmpty())
        return OutputPlace::besideInput();
    // sliced(1) drops just the tilde: with home "/home/u", "~/out/" becomes "/home/u/out". A form
    // such as "~bob" fails this test and ends as a folder below the input's.
    if (text == u"~" || text.startsWith(u"~/"))
        return OutputPlace::fixedAt(QDir::cleanPath(places.home + text.sliced(1)));
    if (QDir::isAbsolutePath(text))
        return OutputPlace::fixedAt(QDir::cleanPath(text));
    return OutputPlace::below(text);
}
