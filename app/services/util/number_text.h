#pragma once

#include <QString>

// Numbers as the program's lines and reports show them, the same whatever the locale.
namespace NumberText {

// "1,492": digits grouped by three with commas.
QString grouped(qint64 number);
// "704.6 MB": decimal units, as file managers show sizes.
QString dataSize(qint64 bytes);
// "1,474,560 bytes".
QString byteCount(qint64 bytes);
// "850 ms", "12.5 s", "3 min 05 s", "2 h 04 min".
QString duration(qint64 ms);

} // namespace NumberText
