/*
 * Orders version texts and picks the newest of the databases that share a header name. The
 * comparison walks both texts run by run, digits against digits by value and other runs as text,
 * and the first unequal run decides. The choice of the newest uses that same comparison for
 * version, date and file name in turn.
 */
#include "services/dat/dat_versions.h"

#include <tuple>

namespace {

// Only ASCII digits count, as compareNumbers strips the ASCII zero and relies on digits sorting by
// value.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of digits or of other characters starting at `at`.
QStringView runAt(QStringView text, qsizetype at) {
    // `at` must lie inside the text. The run then holds at least one character, which keeps the
    // loop in compare() moving.
    const bool digits = isDigit(text[at]);
    qsizetype end = at;
    while (end < text.size() && isDigit(text[end]) == digits)
        ++end;
    return text.sliced(at, end - at);
}

int compareNumbers(QStringView a, QStringView b) {
    // One digit is kept, so "000" becomes "0" and not an empty run.
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.sliced(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.sliced(1);
    // Without leading zeros the longer number is the larger, and equal lengths compare digit by
    // digit. Nothing is converted to an integer, so a long run of digits cannot overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int DatVersions::compare(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView x = runAt(a, i), y = runAt(b, j);
        const bool numbers = isDigit(x.front()) && isDigit(y.front());
        // For "1.10" and "1.9" the runs "1" and "." are equal, then "10" has more digits than "9",
        // so the result is 1.
        if (const int order = numbers ? compareNumbers(x, y) : x.compare(y, Qt::CaseInsensitive); order != 0)
            return order < 0 ? -1 : 1;
        i += x.size();
        j += y.size();
    }
    // When all shared runs are equal, the text with something left is newer: "1.2.1" comes after
    // "1.2".
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

std::vector<size_t> DatVersions::supersededBy(const std::vector<DatIndex::Database>& databases) {
    std::vector<size_t> newest(databases.size());
    for (size_t n = 0; n < databases.size(); ++n)
        newest[n] = n;
    const auto newer = [&databases](size_t a, size_t b) {
        const DatIndex::Database &x = databases[a], &y = databases[b];
        for (const auto& [p, q] : {std::tie(x.version, y.version), std::tie(x.date, y.date), std::tie(x.file, y.file)})
            if (const int order = compare(p, q); order != 0)
                return order > 0;
        // The place in the list breaks a full tie, so two equal databases cannot supersede each
        // other.
        return a > b;
    };
    for (size_t n = 0; n < databases.size(); ++n) {
        // Databases without a name are not taken for versions of one another; each keeps its own
        // place.
        if (databases[n].name.isEmpty())
            continue;
        // Each candidate is held against the best so far, not against n. Versions 1, 3 and 2 of
        // one name thus all give place 1.
        for (size_t other = 0; other < databases.size(); ++other)
            if (other != n && databases[other].name == databases[n].name && newer(other, newest[n]))
                newest[n] = other;
    }
    return newest;
}
