#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The entries of one or more disc databases (DAT files), packed for hundreds of thousands of files: all names
// share one text buffer (a file's name without the entry's name it begins with), each file is a fixed-size record, and
// the lookups (by SHA-1, by CRC32 and size, by entry name) are binary searches over sorted arrays of indices. The DAT
// readers fill it, finish() seals it; once sealed it is read-only and may be shared between threads.
class DatIndex {
public:
    using Sha1 = std::array<quint8, 20>;

    // What a DAT states about one file; any part may be missing.
    struct Digests {
        std::optional<quint64> size;
        std::optional<quint32> crc32;
        std::optional<Sha1> sha1;
    };

    struct Database {
        QString file;    // the DAT file it was read from
        QString name;    // from the DAT's header; may be empty
        QString version; // from the DAT's header; may be empty
        QString date;    // from the DAT's header; may be empty
    };

    // One file of an entry ("rom" in the DAT formats).
    struct Rom {
        Sha1 sha1{};
        quint64 size = 0;
        quint32 crc32 = 0;
        quint32 game = 0;
        quint32 nameStart = 0;
        quint32 nameLength = 0;
        bool hasSize = false;
        bool hasCrc32 = false;
        bool hasSha1 = false;
        // The name is the entry's name followed by the stored text, as in "<entry> (Track 1).bin": most are.
        bool nameAfterGame = false;
    };

    // One entry ("game" or "machine"): a disc and its files, which are roms firstRom .. firstRom + romCount - 1.
    struct Game {
        quint32 nameStart = 0;
        quint32 nameLength = 0;
        quint32 firstRom = 0;
        quint32 romCount = 0;
        quint32 database = 0;
    };

    // Filling, in this order: addDatabase, then per entry beginGame, addRom..., endGame (or discardGame for an
    // entry cut short). Entries belong to the last database added.
    void addDatabase(const QString& file);
    // Makes room for a DAT file of this many bytes, so that filling it copies nothing.
    void reserveFor(qint64 fileBytes);
    void setDatabaseHeader(const QString& name, const QString& version, const QString& date = {});
    void beginGame(QStringView name);
    void addRom(QStringView name, const Digests& digests);
    void endGame();
    void discardGame();
    bool gameOpen() const { return _gameOpen; }
    // Adds the entries of another unsealed index to the last database.
    void appendGames(const DatIndex& other);
    // Forgets the entries and the header of the last database.
    void removeDatabaseGames();
    // Forgets the last database and its entries.
    void removeDatabase();
    // An unsealed copy with only the databases `keep` says, in their order.
    DatIndex keeping(const std::vector<bool>& keep) const;
    // Sorts the lookup arrays; call once after the last entry.
    void finish();

    quint32 gameCount() const { return quint32(_games.size()); }
    const Game& game(quint32 index) const { return _games[index]; }
    const Rom& rom(quint32 index) const { return _roms[index]; }
    const Database& database(quint32 index) const { return _databases[index]; }
    quint32 databaseCount() const { return quint32(_databases.size()); }
    QStringView gameName(quint32 index) const;
    QString romName(quint32 index) const;
    // Whether the rom's name ends with `suffix`, without making the name.
    bool romNameEndsWith(quint32 index, QStringView suffix, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    // Roms with this SHA-1, or with this CRC32 and size (roms without a SHA-1 included), in DAT order.
    std::span<const quint32> romsWithSha1(const Sha1& sha1) const;
    std::span<const quint32> romsWithCrc32(quint32 crc32, quint64 size) const;
    // Entries with exactly this name, in DAT order.
    std::span<const quint32> gamesNamed(QStringView name) const;

    // Bytes in use, for the benchmark.
    size_t memoryBytes() const;

private:
    quint32 _appendText(QStringView text);

    QString _text;
    std::vector<Database> _databases;
    std::vector<Game> _games;
    std::vector<Rom> _roms;
    std::vector<quint32> _bySha1;
    std::vector<quint32> _byCrc32;
    std::vector<quint32> _byName;
    bool _gameOpen = false;
};
