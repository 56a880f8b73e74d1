#include "cli/terminal_app.h"
#include "screens/tessaly_app.h"
#include "services/settings/settings_store.h"
#include "theme/desktop_identity.h"
#include "theme/theme_controller.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    // Arguments ask for a job in the terminal, which needs no display.
    if (argc > 1)
        return TerminalApp::exec(argc, argv);

    QApplication app(argc, argv);
    DesktopIdentity::apply(app);
    ThemeController::install(app);

    // Every screen reads the settings, so they are loaded before any window exists.
    SettingsStore::instance().load();

    // The process ends when the window says so, once a cancelled job has left the engine, not when the
    // window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    int code = 0;
    bool workerLetGo = false;
    {
        TessalyApp window;
        QObject::connect(&window, &TessalyApp::readyToExit, &app, &QCoreApplication::quit);
        window.show();
        code = app.exec();
        workerLetGo = window.hasJobInEngine();
    }
    // A worker let go inside the engine still runs: static objects must not be destroyed under it.
    if (workerLetGo) {
        std::fflush(nullptr);
        std::quick_exit(code);
    }
    return code;
}
