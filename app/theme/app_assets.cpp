#include "theme/app_assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAssets() {
    Q_INIT_RESOURCE(assets);
}

void AppAssets::init() {
    static const bool registered = (registerAssets(), true);
    Q_UNUSED(registered);
}
