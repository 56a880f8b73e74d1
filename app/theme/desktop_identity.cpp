/*
 * Gives the application its desktop file name and an icon assembled from six embedded PNG sizes,
 * registering the resources first because the icon paths point into them.
 */
#include "theme/desktop_identity.h"

#include "theme/app_assets.h"

#include <QGuiApplication>

void DesktopIdentity::apply(QGuiApplication& app) {
    app.setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    app.setWindowIcon(applicationIcon());
}

QIcon DesktopIdentity::applicationIcon() {
    AppAssets::init();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/icons/tessaly-%1.png").arg(size), QSize(size, size));
    return icon;
}
