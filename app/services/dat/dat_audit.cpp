/*
 * Collects the result of each hashed CHD and sums them up against the disc databases. add() and
 * addFailure() append in input order, Chd::outcome() reduces a result to one category, and
 * summary() counts the categories and then walks the index to split the entries of every matched
 * database into found and missing. lines() turns that summary into text.
 */
#include "services/dat/dat_audit.h"

#include "services/util/number_text.h"

#include "services/dat/dat_field_text.h"
#include "services/dat/dat_index.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace {

// The database of the entry a verdict names: the verdict gives the entry's name and DAT file.
std::optional<quint32> databaseOf(const DatIndex& index, const DatVerdict& verdict) {
    // Entries of one name can occur in several databases, so the file decides. If x.dat and y.dat
    // both list the name and the verdict says y.dat, the first is passed over and the second
    // returned.
    for (quint32 game : index.gamesNamed(verdict.entry)) {
        const quint32 database = index.game(game).database;
        if (index.database(database).file == verdict.datFile)
            return database;
    }
    return std::nullopt;
}

} // namespace

// The order of the checks matters: an error outranks a verdict, and a verdict that searched zero
// databases is NotChecked whatever outcome it carries.
DatAudit::Outcome DatAudit::Chd::outcome() const {
    if (!error.isEmpty())
        return Outcome::Failed;
    if (!verdict || verdict->databases == 0)
        return Outcome::NotChecked;
    switch (verdict->outcome) {
    case DatVerdict::Outcome::Verified:
        return Outcome::Verified;
    case DatVerdict::Outcome::Mismatch:
        return Outcome::Mismatch;
    case DatVerdict::Outcome::NoMatch:
        break;
    }
    return Outcome::NoMatch;
}

void DatAudit::add(const QString& chdPath, const std::optional<DatVerdict>& verdict) {
    _chds.append({chdPath, verdict, {}});
}

// outcome() recognises a failure by its non-empty error, so an empty text is replaced; otherwise
// the CHD would count as not checked.
void DatAudit::addFailure(const QString& chdPath, const QString& error) {
    _chds.append({chdPath, std::nullopt, error.isEmpty() ? QStringLiteral("Unknown error") : error});
}

DatAudit::Summary DatAudit::summary(const DatIndex& index) const {
    Summary summary;
    // The databases matched, with the title the verdicts give them and the entries verified in each.
    QHash<quint32, Database> matched;
    QHash<quint32, QSet<QString>> verified;
    for (const Chd& chd : _chds) {
        const Outcome outcome = chd.outcome();
        // Each CHD raises exactly one of the three counters, so together they equal the number of
        // CHDs.
        summary.verified += outcome == Outcome::Verified ? 1 : 0;
        summary.failed += outcome == Outcome::Mismatch || outcome == Outcome::Failed ? 1 : 0;
        summary.unknown += outcome == Outcome::NoMatch || outcome == Outcome::NotChecked ? 1 : 0;
        if (outcome != Outcome::Verified && outcome != Outcome::Mismatch)
            continue;
        // The verdict can be dereferenced, since outcome() gives Verified or Mismatch only when
        // there is one.
        const std::optional<quint32> database = databaseOf(index, *chd.verdict);
        if (!database)
            continue;
        // The first CHD that matches a database supplies its title. A mismatch is enough to list
        // the database, but it marks no entry as found.
        if (!matched.contains(*database))
            matched.insert(*database, {chd.verdict->database, chd.verdict->datFile, 0, {}, {}});
        if (outcome == Outcome::Verified)
            verified[*database].insert(chd.verdict->entry);
    }
    if (matched.isEmpty())
        return summary;

    // Per database of the index, its place in summary.databases, or -1 when no CHD matched it.
    std::vector<int> slot(index.databaseCount(), -1);
    QList<QSet<QString>> verifiedAt;
    // Walking the index's numbers, not the hash, gives the databases a stable order. With matches
    // in databases 0 and 2 of three, slot becomes 0, -1, 1.
    for (quint32 database = 0; database < index.databaseCount(); ++database) {
        if (matched.contains(database)) {
            slot[database] = int(summary.databases.size());
            summary.databases.append(matched.value(database));
            verifiedAt.append(verified.value(database));
        }
    }
    QList<QSet<QStringView>> seen(summary.databases.size());
    for (quint32 game = 0; game < index.gameCount(); ++game) {
        const int at = slot[index.game(game).database];
        if (at < 0)
            continue;
        const QStringView name = index.gameName(game);
        // Entries that share a name count once, so A, A, B gives two games. The views in `seen`
        // point into the index, which does not change during this call.
        if (seen[at].contains(name))
            continue;
        seen[at].insert(name);
        Database& audit = summary.databases[at];
        ++audit.games;
        const QString text = name.toString();
        (verifiedAt[at].contains(text) ? audit.found : audit.missing).append(text);
    }
    return summary;
}

QStringList DatAudit::Summary::lines() const {
    // "failed" only when some did: the word colours the line.
    QStringList counts{NumberText::grouped(verified) + QStringLiteral(" verified")};
    if (failed > 0)
        counts << NumberText::grouped(failed) + QStringLiteral(" failed");
    counts << NumberText::grouped(unknown) + QStringLiteral(" unknown");
    QStringList out{QStringLiteral("Audit: ") + counts.join(QStringLiteral(", "))};
    // Titles come from DAT files: joined, never passed through arg().
    for (const Database& database : databases)
        out << DatFieldText::printable(database.title) + QStringLiteral(": have ") +
                   NumberText::grouped(database.found.size()) + QStringLiteral(" of ") +
                   NumberText::grouped(database.games);
    return out;
}
