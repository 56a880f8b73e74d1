/*
 * Converts the text fields of a DAT entry into numbers and digests, and prepares DAT text for
 * messages. parse() runs the three field parsers and collects their results; the parsers return
 * nothing for malformed text instead of a partial value.
 */
#include "services/dat/dat_field_text.h"

#include <array>

namespace {

// The value of each ASCII hex digit, -1 for any other character: digests are parsed by the million.
constexpr std::array<qint8, 128> hexDigits = [] {
    std::array<qint8, 128> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i)
        table['0' + i] = qint8(i);
    for (int i = 0; i < 6; ++i)
        table['a' + i] = table['A' + i] = qint8(10 + i);
    return table;
}();

// The range check comes first because the table covers only ASCII; any character beyond it counts
// as no digit.
int hexValue(QChar c) {
    return c.unicode() < hexDigits.size() ? hexDigits[c.unicode()] : -1;
}

QString badValue(const char* field, QStringView text) {
    return QStringLiteral("%1 \"%2\" is not valid").arg(QLatin1String(field), DatFieldText::printable(text, 64));
}

} // namespace

std::optional<DatIndex::Sha1> DatFieldText::sha1(QStringView text) {
    if (text.size() != 40)
        return std::nullopt;
    DatIndex::Sha1 digest;
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make one byte: "1a" gives 1 << 4 | 10, which is 26.
        digest[i] = quint8(high << 4 | low);
    }
    return digest;
}

std::optional<quint32> DatFieldText::crc32(QStringView text) {
    // Eight digits fill 32 bits exactly, so the shifts below lose nothing. Shorter texts are read
    // as if padded with leading zeros: "ff" is 255.
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : text) {
        const int digit = hexValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | quint32(digit);
    }
    return value;
}

std::optional<quint64> DatFieldText::size(QStringView text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros count towards
    // the limit.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        const quint64 digit = u - '0';
        // Tested before multiplying, since unsigned overflow would wrap silently. After
        // 1844674407370955161 a digit 5 still fits, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

QString DatFieldText::parse(QStringView size, QStringView crc32, QStringView sha1, DatIndex::Digests& digests) {
    QString problem;
    // An empty text returns before its failed parse could count as a problem. For an empty or bad
    // text `into` keeps its previous value.
    const auto take = [&problem](auto parsed, QStringView text, const char* field, auto& into) {
        if (text.isEmpty())
            return;
        if (parsed)
            into = parsed;
        else if (problem.isEmpty())
            problem = badValue(field, text);
    };
    // The order of these calls decides which field is named when several are bad: size, then crc,
    // then sha1.
    take(DatFieldText::size(size), size, "size", digests.size);
    take(DatFieldText::crc32(crc32), crc32, "crc", digests.crc32);
    take(DatFieldText::sha1(sha1), sha1, "sha1", digests.sha1);
    return problem;
}

QString DatFieldText::printable(QStringView text, qsizetype maxLength) {
    // One character is given up for the ellipsis, so a cut text is exactly maxLength long.
    QString out = text.size() > maxLength ? text.left(maxLength - 1).toString() + QChar(0x2026) : text.toString();
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    return out;
}
