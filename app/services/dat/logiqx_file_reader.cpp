/*
 * Reads a datafile whole or, when it is large and can be cut between two entries, as two slices
 * parsed at the same time. Each slice is completed to a document of its own by an added root tag.
 * The first half goes straight into the caller's index, the second into a temporary one that is
 * appended afterwards, which keeps the entries in file order. If either half stops, the games read
 * so far are removed and the file is read again from the start.
 */
#include "services/dat/logiqx_file_reader.h"

#include "services/dat/dat_index.h"
#include "services/dat/file_slice_device.h"
#include "services/dat/logiqx_dat_reader.h"

#include <QFile>

#include <system_error>
#include <thread>

namespace {

std::optional<DatProblem> readSlice(const QString& path, qint64 begin, qint64 end, const QByteArray& prefix,
                                    const QByteArray& suffix, DatIndex& index, const DatCancelCheck& cancelled) {
    FileSliceDevice slice(path, begin, end, prefix, suffix);
    if (!slice.open(QIODevice::ReadOnly))
        return DatProblem{0, slice.errorString(), true};
    return LogiqxDatReader::read(slice, index, cancelled);
}

// Counts line breaks in chunks of at most 1 MiB, the last one cut to end at `offset`. A read
// failure only makes the count too low.
qint64 linesBefore(const QString& path, qint64 offset) {
    QFile file(path);
    qint64 lines = 0;
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    while (file.pos() < offset) {
        const QByteArray chunk = file.read(std::min<qint64>(1 << 20, offset - file.pos()));
        if (chunk.isEmpty())
            break;
        lines += chunk.count('\n');
    }
    return lines;
}

} // namespace

// Moves the file's position once it seeks to the middle, so a caller that goes on reading must
// seek first.
qint64 LogiqxFileReader::splitPoint(QFile& file) {
    const QByteArray head = file.peek(64 * 1024);
    const qsizetype root = head.indexOf("<datafile");
    // The searches here compare single bytes, which UTF-16 text would not match. A root tag beyond
    // the first 64 KiB also means no split.
    if (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") || root < 0)
        return 0;
    const QByteArray prolog = head.left(root).toLower();
    if (prolog.contains('[')) // an internal DTD subset may declare entities the second half would not know
        return 0;
    // The 10 skips the nine characters of "encoding=" and the opening quote. A prolog that names
    // no encoding passes, since XML then defaults to UTF-8.
    const qsizetype encoding = prolog.indexOf("encoding=");
    if (encoding >= 0 && prolog.mid(encoding + 10, 5) != "utf-8")
        return 0;
    const qint64 middle = file.size() / 2;
    if (!file.seek(middle))
        return 0;
    const QByteArray window = file.read(4 << 20);
    qint64 best = -1;
    // The nearer closing tag wins: "</game>" at 100 ends at 107, "</machine>" at 50 ends at 60, so
    // the cut is at 60. With neither in the 4 MiB window, the file is read whole.
    for (const QByteArray& tag : {QByteArray("</game>"), QByteArray("</machine>")})
        if (const qsizetype at = window.indexOf(tag); at >= 0 && (best < 0 || at + tag.size() < best))
            best = at + tag.size();
    return best < 0 ? 0 : middle + best;
}

std::optional<DatProblem> LogiqxFileReader::read(const QString& path, DatIndex& index, const DatCancelCheck& cancelled,
                                                 qint64 splitAbove) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DatProblem{0, file.errorString(), true};
    const qint64 split = file.size() > splitAbove ? splitPoint(file) : 0;
    if (split > 0) {
        DatIndex second;
        // The reader fills the index's last database, so the temporary index needs one first.
        second.addDatabase(path);
        second.reserveFor(file.size() - split);
        std::optional<DatProblem> secondProblem;
        std::optional<DatProblem> firstProblem;
        try {
            // The worker is joined when the try block ends, so both results are complete before
            // they are looked at. Each thread writes to its own index, but `cancelled` is called
            // from both and must allow that.
            const std::jthread worker(
                [&] { secondProblem = readSlice(path, split, file.size(), "<datafile>", {}, second, cancelled); });
            firstProblem = readSlice(path, 0, split, {}, "\n</datafile>", index, cancelled);
        } catch (const std::system_error&) {
            firstProblem = secondProblem = DatProblem{0, {}, true}; // no thread: read it whole below
        }
        const bool stopped = (firstProblem && firstProblem->stopped) || (secondProblem && secondProblem->stopped);
        if (!stopped) {
            index.appendGames(second);
            // A header may stand anywhere; a whole read keeps the last value of each field.
            const DatIndex::Database& first = index.database(index.databaseCount() - 1);
            const DatIndex::Database& later = second.database(0);
            index.setDatabaseHeader(later.name.isEmpty() ? first.name : later.name,
                                    later.version.isEmpty() ? first.version : later.version,
                                    later.date.isEmpty() ? first.date : later.date);
            if (!firstProblem && secondProblem)
                secondProblem->line += linesBefore(path, split);
            return firstProblem ? firstProblem : secondProblem;
        }
        // Clears what the first half stored, or the whole read below would add those entries
        // twice.
        index.removeDatabaseGames();
    }
    // splitPoint() may have left the position in the middle of the file.
    if (!file.seek(0))
        return DatProblem{0, file.errorString(), true};
    return LogiqxDatReader::read(file, index, cancelled);
}
