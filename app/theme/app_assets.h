#pragma once

// The embedded images: the four button pictures under ":/assets/" and the window icons under
// ":/assets/icons/". They live in the static tessaly_gui library, whose resource registration the
// linker drops unless code references it, so init() must run before the first load; it is cheap and
// safe to call again. ThemeController::install and DesktopIdentity::apply call it.
class AppAssets {
public:
    static void init();
};
