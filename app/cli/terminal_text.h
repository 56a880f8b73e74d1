#pragma once

#include <QString>

// Text shown on a terminal: a file name may hold control characters that would move the cursor, clear the screen or
// retitle the window. Pure.
namespace TerminalText {

// The text with each control character (C0, DEL, C1) written as an escape: "\n", "\r", "\t", else "\xHH" or
// "\u0085"-style for C1.
QString escaped(const QString& text);

} // namespace TerminalText
