#pragma once

#include <QPalette>

struct MaterialScheme;

// Puts a scheme's roles into the palette slots that ThemeRoles reads them from.
class ThemePalette {
public:
    static QPalette fromScheme(const MaterialScheme& scheme);
};
