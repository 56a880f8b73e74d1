/*
 * Fills eight roles of a default palette with fixed light or dark colours; the other roles keep
 * their defaults.
 */
#include "test_palette.h"

QPalette testPalette(bool dark) {
    QPalette palette;
    // Without a colour group, setColor writes the active, inactive and disabled groups alike, so a
    // disabled widget reads the same colours.
    const auto set = [&palette](QPalette::ColorRole role, const char* color) {
        palette.setColor(role, QColor(color));
    };
    set(QPalette::Highlight, dark ? "#D0BCFF" : "#6750A4");       // primary
    set(QPalette::HighlightedText, dark ? "#381E72" : "#FFFFFF"); // on primary
    set(QPalette::Window, dark ? "#141218" : "#FEF7FF");          // surface
    set(QPalette::WindowText, dark ? "#E6E0E9" : "#1D1B20");      // on surface
    set(QPalette::PlaceholderText, dark ? "#CAC4D0" : "#49454F"); // on surface variant
    set(QPalette::AlternateBase, dark ? "#36343B" : "#E6E0E9");   // surface container highest
    set(QPalette::Mid, dark ? "#938F99" : "#79747E");             // outline
    set(QPalette::Midlight, dark ? "#49454F" : "#CAC4D0");        // outline variant
    return palette;
}
