#pragma once

#include <QIcon>

class QGuiApplication;

// How the desktop recognises the application: its window icon, and the desktop file name that ties
// its windows to the installed tessaly.desktop entry (and its icon) in docks and task bars.
class DesktopIdentity {
public:
    static constexpr const char* kDesktopFileName = "tessaly";

    // Call once, after the application object exists and before the first window is shown.
    static void apply(QGuiApplication& app);
    static QIcon applicationIcon();
};
