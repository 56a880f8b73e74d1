#pragma once

#include <QString>
#include <QStringView>

// Trims every code point with the Unicode White_Space property, and U+FEFF (a byte-order mark),
// from both ends. QChar::isSpace covers exactly the White_Space set; the BOM is added here.
QString trimWhiteSpace(QStringView text);
