/*
 * Stores databases, entries and roms in flat vectors, with all names in one shared text, and looks
 * them up by digest or name. Records refer to each other by position, and new entries go to the
 * last database, so each database's entries and each entry's roms are contiguous. Build with
 * addDatabase(), then beginGame(), addRom() and endGame() for each entry, and call finish() before
 * any lookup. The lookup lists are built only by finish(), so a later change to the entries needs
 * another call.
 */
#include "services/dat/dat_index.h"

#include <algorithm>
#include <tuple>

namespace {

// The run of `sorted` (indices ordered by keyOf) whose key equals `key`.
template <typename Key, typename KeyOf>
std::span<const quint32> equalRange(const std::vector<quint32>& sorted, const Key& key, KeyOf keyOf) {
    // Two binary searches find the start and the end of the run, which works only if `sorted` is
    // ordered by the same key that keyOf returns. An absent key gives an empty span.
    const auto first = std::partition_point(sorted.begin(), sorted.end(), [&](quint32 i) { return keyOf(i) < key; });
    const auto last = std::partition_point(first, sorted.end(), [&](quint32 i) { return !(key < keyOf(i)); });
    return {first, last};
}

} // namespace

void DatIndex::addDatabase(const QString& file) {
    _databases.push_back({file, {}, {}, {}});
}

// Applies to the database added last; there must be one.
void DatIndex::setDatabaseHeader(const QString& name, const QString& version, const QString& date) {
    _databases.back().name = name;
    _databases.back().version = version;
    _databases.back().date = date;
}

void DatIndex::reserveFor(qint64 fileBytes) {
    // Generous guesses from real databases (about 200 bytes of DAT per file listed, 1,000 per entry, a tenth of
    // the bytes in names once the entry's name is not repeated): capacity that is never written to costs address space,
    // not memory.
    const auto bytes = size_t(std::max<qint64>(fileBytes, 0));
    // A file of 1,048,576 bytes reserves room for 8,192 more roms, 2,048 more entries and 131,072
    // more characters. A negative size counts as 0.
    _roms.reserve(_roms.size() + bytes / 128);
    _games.reserve(_games.size() + bytes / 512);
    _text.reserve(_text.size() + qsizetype(bytes / 8));
}

// Returns a position and not a view, because the text may move in memory as it grows.
quint32 DatIndex::_appendText(QStringView text) {
    const auto start = quint32(_text.size());
    _text.append(text);
    return start;
}

// Opens an entry in the last database, first dropping one that was begun but not ended. Its roms
// start at the current end of _roms and must follow directly, since only the start and a count are
// stored.
void DatIndex::beginGame(QStringView name) {
    discardGame();
    Game game;
    game.nameStart = _appendText(name);
    game.nameLength = quint32(name.size());
    game.firstRom = quint32(_roms.size());
    game.database = quint32(_databases.size() - 1);
    _games.push_back(game);
    _gameOpen = true;
}

void DatIndex::addRom(QStringView name, const Digests& digests) {
    Rom rom;
    rom.game = quint32(_games.size() - 1);
    const QStringView game = gameName(rom.game);
    // A rom name that starts with the entry's name is stored without it: for entry "Foo", "Foo
    // (Track 1).bin" keeps only " (Track 1).bin". `game` is a view into _text, so it is used only
    // before _appendText(), which may move the text.
    rom.nameAfterGame = name.startsWith(game);
    const QStringView stored = rom.nameAfterGame ? name.sliced(game.size()) : name;
    rom.nameStart = _appendText(stored);
    rom.nameLength = quint32(stored.size());
    // The flag tells a missing value from a real 0, since both are stored as 0.
    rom.hasSize = digests.size.has_value();
    rom.size = digests.size.value_or(0);
    rom.hasCrc32 = digests.crc32.has_value();
    rom.crc32 = digests.crc32.value_or(0);
    rom.hasSha1 = digests.sha1.has_value();
    if (digests.sha1)
        rom.sha1 = *digests.sha1;
    _roms.push_back(rom);
    ++_games.back().romCount;
}

void DatIndex::endGame() {
    _gameOpen = false;
}

// An open entry is the last one, and its name was appended before its rom names, so cutting at
// firstRom and nameStart removes exactly what it added.
void DatIndex::discardGame() {
    if (!_gameOpen)
        return;
    const Game& open = _games.back();
    _roms.resize(open.firstRom);
    _text.truncate(open.nameStart);
    _games.pop_back();
    _gameOpen = false;
}

// Copies all entries of `other` into the last database here; the databases of `other` are not
// taken over. Positions shift by what is already present: with 100 entries here, a rom of entry 3
// there belongs to entry 103.
void DatIndex::appendGames(const DatIndex& other) {
    discardGame();
    const auto textShift = quint32(_text.size());
    const auto romShift = quint32(_roms.size());
    const auto gameShift = quint32(_games.size());
    _text.append(other._text);
    for (Rom rom : other._roms) {
        rom.nameStart += textShift;
        rom.game += gameShift;
        _roms.push_back(rom);
    }
    for (Game game : other._games) {
        game.nameStart += textShift;
        game.firstRom += romShift;
        game.database = quint32(_databases.size() - 1);
        _games.push_back(game);
    }
}

void DatIndex::removeDatabaseGames() {
    discardGame();
    const auto database = quint32(_databases.size() - 1);
    auto first = _games.end();
    // The last database's entries sit at the end, so walking back to the first one of another
    // database finds them all.
    while (first != _games.begin() && std::prev(first)->database == database)
        --first;
    // Everything from the first entry's roms and text onwards belongs to this database. The
    // database itself stays, with its file but an empty header.
    if (first != _games.end()) {
        _roms.resize(first->firstRom);
        _text.truncate(first->nameStart);
        _games.erase(first, _games.end());
    }
    _databases.back().name.clear();
    _databases.back().version.clear();
    _databases.back().date.clear();
}

void DatIndex::removeDatabase() {
    removeDatabaseGames();
    _databases.pop_back();
}

// Copies the databases marked in `keep`, which needs one value per database, along with their
// entries and texts. The copy has no lookup lists until finish() is called on it.
DatIndex DatIndex::keeping(const std::vector<bool>& keep) const {
    DatIndex out;
    out._text.reserve(_text.size());
    out._roms.reserve(_roms.size());
    out._games.reserve(_games.size());
    // The new number of each database, or -1 if it is dropped: keeping the first and third of
    // three gives 0, -1, 1.
    std::vector<qint64> placeOf(_databases.size(), -1);
    for (size_t database = 0; database < _databases.size(); ++database) {
        if (!keep[database])
            continue;
        placeOf[database] = qint64(out._databases.size());
        out._databases.push_back(_databases[database]);
    }
    for (const Game& game : _games) {
        if (placeOf[game.database] < 0)
            continue;
        Game copy = game;
        copy.nameStart = out._appendText(QStringView(_text).mid(game.nameStart, game.nameLength));
        copy.firstRom = quint32(out._roms.size());
        copy.database = quint32(placeOf[game.database]);
        for (quint32 rom = game.firstRom; rom < game.firstRom + game.romCount; ++rom) {
            Rom kept = _roms[rom];
            // The entry is appended only after its roms, so the current count is the position it
            // will get.
            kept.game = quint32(out._games.size());
            kept.nameStart = out._appendText(QStringView(_text).mid(kept.nameStart, kept.nameLength));
            out._roms.push_back(kept);
        }
        out._games.push_back(copy);
    }
    return out;
}

void DatIndex::finish() {
    discardGame();
    // The sorts run over contiguous keys (the rom records are too large to shuffle through the cache); ties are
    // broken by position, so lookups list entries in DAT order.
    struct Sha1Key {
        quint64 prefix;
        quint32 rom;
    };
    std::vector<Sha1Key> sha1Keys;
    struct Crc32Key {
        quint32 crc32;
        quint32 rom;
        quint64 size;
    };
    std::vector<Crc32Key> crc32Keys;
    for (quint32 i = 0; i < _roms.size(); ++i) {
        const Rom& rom = _roms[i];
        if (rom.hasSha1) {
            // The first eight bytes, most significant first, so that comparing prefixes as numbers
            // orders them like the bytes themselves.
            quint64 prefix = 0;
            for (int b = 0; b < 8; ++b)
                prefix = prefix << 8 | rom.sha1[b];
            sha1Keys.push_back({prefix, i});
        }
        // Lookups by CRC32 also ask for the size, so a rom that lacks either is left out of this
        // list.
        if (rom.hasCrc32 && rom.hasSize)
            crc32Keys.push_back({rom.crc32, i, rom.size});
    }
    std::sort(sha1Keys.begin(), sha1Keys.end(), [this](const Sha1Key& a, const Sha1Key& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        // The full digests are read only when the prefixes are equal. This order must agree with
        // the plain digest comparison in romsWithSha1(), or its binary search would miss entries.
        return std::tie(_roms[a.rom].sha1, a.rom) < std::tie(_roms[b.rom].sha1, b.rom);
    });
    std::sort(crc32Keys.begin(), crc32Keys.end(), [](const Crc32Key& a, const Crc32Key& b) {
        return std::tie(a.crc32, a.size, a.rom) < std::tie(b.crc32, b.size, b.rom);
    });
    _bySha1.clear();
    for (const Sha1Key& key : sha1Keys)
        _bySha1.push_back(key.rom);
    _byCrc32.clear();
    for (const Crc32Key& key : crc32Keys)
        _byCrc32.push_back(key.rom);
    _byName.resize(_games.size());
    for (quint32 i = 0; i < _games.size(); ++i)
        _byName[i] = i;
    // A stable sort keeps entries of the same name in DAT order.
    std::stable_sort(_byName.begin(), _byName.end(),
                     [this](quint32 a, quint32 b) { return gameName(a) < gameName(b); });
}

// The view points into the shared text, so it must not be kept across a change to the index.
QStringView DatIndex::gameName(quint32 index) const {
    const Game& game = _games[index];
    return QStringView(_text).mid(game.nameStart, game.nameLength);
}

// Puts back the entry's name that addRom() left out.
QString DatIndex::romName(quint32 index) const {
    const Rom& rom = _roms[index];
    const QStringView stored = QStringView(_text).mid(rom.nameStart, rom.nameLength);
    return rom.nameAfterGame ? gameName(rom.game).toString().append(stored) : stored.toString();
}

bool DatIndex::romNameEndsWith(quint32 index, QStringView suffix, Qt::CaseSensitivity cs) const {
    const Rom& rom = _roms[index];
    const QStringView stored = QStringView(_text).mid(rom.nameStart, rom.nameLength);
    // The stored part alone decides if it is at least as long as the suffix, or if it is the whole
    // name.
    if (stored.size() >= suffix.size() || !rom.nameAfterGame)
        return stored.endsWith(suffix, cs);
    // The end of the name reaches into the entry's name.
    const qsizetype fromGame = suffix.size() - stored.size();
    // Compares in two pieces without building the full name. For entry "Foo", stored ".bin" and
    // suffix "oo.bin", fromGame is 2: ".bin" must equal the stored part and "Foo" must end with
    // "oo".
    return stored.compare(suffix.sliced(fromGame), cs) == 0 && gameName(rom.game).endsWith(suffix.first(fromGame), cs);
}

std::span<const quint32> DatIndex::romsWithSha1(const Sha1& sha1) const {
    return equalRange(_bySha1, sha1, [this](quint32 i) -> const Sha1& { return _roms[i].sha1; });
}

// Matches the pair, so a rom with the same CRC32 but another size is not returned.
std::span<const quint32> DatIndex::romsWithCrc32(quint32 crc32, quint64 size) const {
    return equalRange(_byCrc32, std::make_pair(crc32, size),
                      [this](quint32 i) { return std::make_pair(_roms[i].crc32, _roms[i].size); });
}

std::span<const quint32> DatIndex::gamesNamed(QStringView name) const {
    return equalRange(_byName, name, [this](quint32 i) { return gameName(i); });
}

// An estimate from the elements in use; capacity reserved by reserveFor() but not filled is not
// counted.
size_t DatIndex::memoryBytes() const {
    size_t bytes = size_t(_text.size()) * sizeof(QChar);
    bytes += _roms.size() * sizeof(Rom) + _games.size() * sizeof(Game);
    bytes += (_bySha1.size() + _byCrc32.size() + _byName.size()) * sizeof(quint32);
    for (const Database& database : _databases)
        bytes += sizeof(Database) + size_t(database.file.size() + database.name.size() + database.version.size()) * 2;
    return bytes;
}
