/*
 * Copies a text character by character and replaces the control characters with visible escapes.
 */
#include "cli/terminal_text.h"

QString TerminalText::escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Lets through 0x20 to 0x7e and everything from 0xa0 on.
        if (code >= 0x20 && code != 0x7f && (code < 0x80 || code >= 0xa0)) {
            out += c;
            continue;
        }
        switch (code) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += code < 0x80 ? QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'))
                               : QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}
