/*
 * Moves two indexes inward from the ends, then copies what lies between; text of white space alone
 * comes back empty.
 */
#include "services/util/white_space.h"

namespace {

bool isTrimmed(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF);
}

} // namespace

QString trimWhiteSpace(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}
