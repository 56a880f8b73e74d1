#pragma once

#include <QString>

struct MaterialScheme;

// The application style sheet that gives buttons, tabs, text fields, drop-downs, scroll bars, dialogs
// and tool tips their Material look, in the colours of one scheme.
//
// Button kinds are picked with the dynamic property "buttonStyle" (see ButtonStyle); text kinds of
// QLabel with "textStyle": "title" (screen titles), "heading" (bold section headings) and "note"
// (small muted help text). Text areas and item views get an outlined rounded frame, scroll areas none
// (settings pages scroll without a frame). Check boxes and radio buttons are drawn by MaterialStyle.
class ThemeStyleSheet {
public:
    static QString build(const MaterialScheme& scheme);
};
