#pragma once

#include <QPalette>

// A palette with the theme's colour roles set to distinct Material values, so tests can tell the roles
// apart in rendered pixels.
QPalette testPalette(bool dark = false);
