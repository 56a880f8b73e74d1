#pragma once

#include "services/dat/dat_index.h"

#include <QString>
#include <QStringView>

#include <optional>

// The texts of a DAT's file fields: size in decimal, CRC32 and SHA-1 in hexadecimal (either case).
class DatFieldText {
public:
    // Exactly 40 hex digits.
    static std::optional<DatIndex::Sha1> sha1(QStringView text);
    // One to eight hex digits.
    static std::optional<quint32> crc32(QStringView text);
    // Decimal digits that fit 64 bits.
    static std::optional<quint64> size(QStringView text);
    // Fills `digests` from the three texts, an empty text meaning "not stated"; a text that does not parse is left
    // out, and the reason names the first such field.
    static QString parse(QStringView size, QStringView crc32, QStringView sha1, DatIndex::Digests& digests);
    // A DAT's text made safe for one output line: control characters become U+FFFD, and a text longer than
    // `maxLength` is cut with an ellipsis.
    static QString printable(QStringView text, qsizetype maxLength = 200);
};
