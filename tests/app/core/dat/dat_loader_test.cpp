// Disc databases read from files: both formats, folders, and the one warning a flawed file gives.
#include "services/dat/dat_cache.h"
#include "services/dat/dat_field_text.h"
#include "services/dat/dat_index.h"
#include "services/dat/dat_loader.h"
#include "services/dat/dat_versions.h"
#include "services/dat/logiqx_file_reader.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes DAT texts to a temporary folder, loads them through DatLoader and compares the resulting
// index and warnings with fixed expectations. The two sample texts describe the same two entries
// in XML and in ClrMamePro form, and contents() flattens an index to lines so that different
// readings can be compared. Later tests go below and above the loader: version ordering by itself,
// the cache that decides when to read again, and the XML reader run whole and in halves on the
// same file.
const char* const sha1A = "0123456789abcdef0123456789abcdef01234567";
// Upper case on purpose: the lookup by SHA-1 and the expected contents hold only if hex digits are
// read in either case.
const char* const sha1B = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";

// Holds details that must not disturb reading: escaped ampersands, a DOCTYPE, an md5 too short to
// be one, and a <machine> element that counts as an entry just as <game> does.
const QByteArray logiqx = QByteArray("<?xml version=\"1.0\"?>\n"
                                     "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                                     "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
                                     "<datafile>\n"
                                     "\t<header>\n\t\t<name>Sony - PlayStation</name>\n"
                                     "\t\t<version>2026-12-01</version>\n\t</header>\n"
                                     "\t<game name=\"Game &amp; Co (USA)\">\n"
                                     "\t\t<description>Game</description>\n"
                                     "\t\t<rom name=\"Game &amp; Co (USA) (Track 1).bin\" size=\"4704\" "
                                     "crc=\"1a2b3c4d\" md5=\"00\" sha1=\"") +
                          sha1A +
                          "\"/>\n"
                          "\t\t<rom name=\"Game &amp; Co (USA).cue\" size=\"90\" crc=\"0000abcd\"/>\n"
                          "\t</game>\n"
                          "\t<machine name=\"Other (Japan)\">\n"
                          "\t\t<rom name=\"other.iso\" size=\"2048\" sha1=\"" +
                          sha1B + "\"/>\n\t</machine>\n</datafile>\n";

// The same data as the XML sample, with quoted and bare values and with blocks on one line or
// several. The resource block has a rom of its own but must not become an entry, or the contents
// would differ from the XML's.
const QByteArray clrMamePro = QByteArray("clrmamepro (\n\tname \"Sony - PlayStation\"\n\tversion 2026-12-01\n)\n\n"
                                         "game (\n\tname \"Game & Co (USA)\"\n\tdescription \"Game\"\n"
                                         "\trom ( name \"Game & Co (USA) (Track 1).bin\" size 4704 crc 1a2b3c4d "
                                         "md5 00 sha1 ") +
                              sha1A +
                              " )\n"
                              "\trom ( name \"Game & Co (USA).cue\" size 90 crc 0000abcd )\n)\n\n"
                              "resource ( name bios rom ( name x size 1 ) )\n"
                              "machine ( name \"Other (Japan)\" rom ( name other.iso size 2048 sha1 " +
                              sha1B + " ) )\n";

// One line per entry and per file: what the index holds, in DAT order.
QStringList contents(const DatIndex& index) {
    QStringList out;
    for (quint32 g = 0; g < index.gameCount(); ++g) {
        const DatIndex::Game& game = index.game(g);
        const DatIndex::Database& database = index.database(game.database);
        out << index.gameName(g).toString() + " @ " + database.name + " (" + database.version + ")";
        // A game owns a run of consecutive roms: with firstRom 2 and romCount 1, only rom 2 is
        // printed.
        for (quint32 r = game.firstRom; r < game.firstRom + game.romCount; ++r) {
            const DatIndex::Rom& rom = index.rom(r);
            // A value is printed only if its flag says the DAT gave it, so a missing size is told
            // apart from a size of 0. The SHA-1 is cut to its first byte in hex without padding:
            // 01 shows as "1...", 89 as "89...".
            out << "  " + index.romName(r) + (rom.hasSize ? " size " + QString::number(rom.size) : QString()) +
                       (rom.hasCrc32 ? " crc " + QString::number(rom.crc32, 16) : QString()) +
                       (rom.hasSha1 ? " sha1 " + QString::number(rom.sha1[0], 16) + "..." : QString());
        }
    }
    return out;
}

// Numbers appear as parsed, not as written: crc "0000abcd" becomes "abcd". The order is that of
// the DAT, for entries and for their files.
const QStringList expectedContents = {
    "Game & Co (USA) @ Sony - PlayStation (2026-12-01)",
    "  Game & Co (USA) (Track 1).bin size 4704 crc 1a2b3c4d sha1 1...",
    "  Game & Co (USA).cue size 90 crc abcd",
    "Other (Japan) @ Sony - PlayStation (2026-12-01)",
    "  other.iso size 2048 sha1 89...",
};

class DatLoaderTest : public ::testing::Test {
protected:
    // Returns the full path, which warnings repeat word for word. The folder belongs to the
    // fixture, and GoogleTest makes a new fixture for each test, so files from one test do not
    // reach another.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        writeAll(path, bytes);
        return path;
    }
    QTemporaryDir _dir;
};

TEST_F(DatLoaderTest, ReadsBothFormatsAlike) {
    // The third file is XML with a UTF-8 byte order mark under a .dat name, so the format has to
    // be found from the content rather than the extension.
    for (const auto& [name, bytes] : {std::pair{"logiqx.xml", logiqx}, std::pair{"cmp.dat", clrMamePro},
                                      std::pair{"bom.dat", "\xEF\xBB\xBF" + logiqx}}) {
        const DatSet set = DatLoader::load(write(name, bytes));
        EXPECT_TRUE(set.warnings.isEmpty()) << name << " " << set.warnings.join('\n').toStdString();
        EXPECT_EQ(contents(*set.index), expectedContents) << name;
        const auto bySha1 = set.index->romsWithSha1(*DatFieldText::sha1(QString::fromLatin1(sha1B)));
        ASSERT_EQ(bySha1.size(), 1u) << name;
        EXPECT_EQ(set.index->romName(bySha1[0]), "other.iso");
        EXPECT_EQ(set.index->romsWithCrc32(0x1a2b3c4d, 4704).size(), 1u) << name;
        // The CRC is right but the size is one byte off. A CRC32 lookup must agree on both, since
        // 32 bits alone are a weak identity.
        EXPECT_TRUE(set.index->romsWithCrc32(0x1a2b3c4d, 4705).empty()) << name;
        EXPECT_EQ(set.index->gamesNamed(u"Other (Japan)").size(), 1u) << name;
    }
}

// A flawed file gives one warning naming it and the line. A file that does not read to its end is refused whole: a
// database cut short would report the discs it lost as missing. A bad value in one entry leaves the rest usable.
TEST_F(DatLoaderTest, AFlawedFileGivesOneWarningWithItsLine) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString warningEnd;
        int entries;
    };
    const QByteArray goodGame = "<datafile>\n<game name=\"A\"><rom name=\"a.bin\" size=\"1\" crc=\"01\"/></game>\n";
    const std::vector<Case> cases = {
        {"mismatched.xml", goodGame + "<game name=\"B\"><rom name=\"b\" size=\"1\"/>\n</datafile>", ", line 4: ", 0},
        {"truncated.xml", goodGame + "<game name=\"B\">\n<rom name=", ", line 4: ", 0},
        {"cut-after-an-entry.xml", goodGame, ", line 3: Premature end of document", 0},
        {"wrong-root.xml", "<?xml version=\"1.0\"?>\n<softwarelist/>",
         ", line 2: the root element is <softwarelist>, "
         "not <datafile>",
         0},
        {"bad-digest.xml",
         goodGame + "<game name=\"B\">\n<rom name=\"b\" size=\"12x\" sha1=\"00\"/></game>\n</datafile>",
         ", line 4: size \"12x\" is not valid", 2},
        {"entities.xml",
         "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n"
         "<datafile><game name=\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"/></datafile>",
         ", line 2: ", 0},
        {"unclosed.dat", "clrmamepro ( name x )\ngame ( name A rom ( name a size 1 crc 01 ) )\ngame (\n name B\n",
         ", line 3: the block opened here is not closed", 0},
        {"unterminated.dat", "game ( name A )\ngame ( name \"B\n)", ", line 2: a quoted text is not closed on its line",
         0},
        {"stray.dat", "game ( name A )\n) game ( name B )", ", line 2: a block name was expected", 0},
        {"bad-crc.dat", "game ( name A rom ( name a size 1 crc xyz ) )\n", ", line 1: crc \"xyz\" is not valid", 1},
    };
    for (const Case& c : cases) {
        const QString path = write(c.name, c.bytes);
        const DatSet set = DatLoader::load(path);
        ASSERT_EQ(set.warnings.size(), 1) << c.name;
        // Compares only the start, because some cases leave out the detail that follows the line
        // number.
        EXPECT_TRUE(set.warnings[0].startsWith("Warning: disc database " + path + c.warningEnd))
            << set.warnings[0].toStdString();
        // Checks both directions: the closing remark must be there for a refused file and must be
        // absent when entries were kept.
        EXPECT_EQ(
            set.warnings[0].endsWith("; it does not read to its end (cut short or damaged), so none of it is used"),
            c.entries == 0)
            << set.warnings[0].toStdString();
        EXPECT_EQ(int(set.index->gameCount()), c.entries) << c.name;
        // A refused file leaves no empty database behind either, which would otherwise show up in
        // the index without games.
        EXPECT_EQ(set.index->databaseCount(), c.entries == 0 ? 0u : 1u) << c.name;
    }
}

TEST_F(DatLoaderTest, AFolderMeansEveryDatAndXmlInIt) {
    write("dats/b.XML", logiqx);
    // The new name matters: with the same name in both files they would be versions of one
    // database, and not both would be kept.
    write("dats/a.dat", QByteArray(clrMamePro).replace("Sony - PlayStation", "Second"));
    write("dats/notes.txt", "not a database");
    write("dats/sub/c.dat", clrMamePro);
    const DatSet set = DatLoader::load(_dir.filePath("dats"));
    EXPECT_TRUE(set.warnings.isEmpty()) << set.warnings.join('\n').toStdString();
    // Two of the four files count: the extension matches in either case, the .txt file is passed
    // over without a warning, and the subfolder is not searched.
    ASSERT_EQ(set.index->databaseCount(), 2u);
    // Databases follow the order of file names, so a.dat comes before b.XML although it was
    // written second.
    EXPECT_EQ(set.index->database(0).name, "Second");
    EXPECT_EQ(set.index->database(1).file, _dir.filePath("dats/b.XML"));
    EXPECT_EQ(set.index->gameCount(), 4u);
    EXPECT_EQ(set.index->gamesNamed(u"Other (Japan)").size(), 2u);
}

TEST_F(DatLoaderTest, AMissingPathOrAnEmptyFolderGivesAWarning) {
    QDir(_dir.path()).mkdir("empty");
    const std::pair<QString, QString> cases[] = {
        {_dir.filePath("missing.dat"), " does not exist"},
        {_dir.filePath("missing-folder/"), " does not exist"},
        {_dir.filePath("empty"), " holds no .dat or .xml file"},
    };
    for (const auto& [path, end] : cases) {
        const DatSet set = DatLoader::load(path);
        // Even with nothing to read, the set holds an index that can be asked; it is simply empty.
        EXPECT_EQ(set.warnings, QStringList{"Warning: disc database " + path + end});
        EXPECT_EQ(set.index->gameCount(), 0u);
        // What a terminal run refuses as a usage error.
        EXPECT_EQ(DatLoader::pathProblem(path), path + end);
    }
    EXPECT_EQ(DatLoader::pathProblem(write("ok.dat", clrMamePro)), std::nullopt);
}

// Of several versions of one database only the newest is used, whatever their files are called; each older one is
// named. Databases of other names are kept.
TEST_F(DatLoaderTest, TheNewestVersionOfADatabaseWinsAndTheOthersAreNamedAsSuperseded) {
    // Each text has one game whose rom has size 1 and CRC 1, so databases differ only in header
    // and game name.
    const auto version = [](const QByteArray& name, const QByteArray& version, const QByteArray& date,
                            const QByteArray& game) {
        return "<datafile><header><name>" + name + "</name><version>" + version + "</version><date>" + date +
               "</date></header><game name=\"" + game +
               "\"><rom name=\"a.bin\" size=\"1\" crc=\"01\"/></game>"
               "</datafile>\n";
    };
    // The file names sort against the versions here, so picking by name would fail. "1.10" must
    // beat "1.9", which plain text order gets wrong, and the two "Dated" files have an empty
    // version and are told apart by date.
    write("dats/z-old.dat", version("Sony - PlayStation", "2024-01-15 12-34-56", "", "Old"));
    write("dats/a-new.dat", version("Sony - PlayStation", "2024-10-02 01-02-03", "", "New"));
    write("dats/m-older.xml", version("Sony - PlayStation", "2023-12-31 23-59-59", "", "Older"));
    write("dats/other.dat", version("Sega - Saturn", "1.9", "", "Saturn"));
    write("dats/other-newer.dat", version("Sega - Saturn", "1.10", "", "Saturn 2"));
    write("dats/dated-a.dat", version("Dated", "", "2025-03-01", "March"));
    write("dats/dated-b.dat", version("Dated", "", "2025-02-28", "February"));
    const DatSet set = DatLoader::load(_dir.filePath("dats"));
    QStringList games;
    for (quint32 g = 0; g < set.index->gameCount(); ++g)
        games << set.index->gameName(g).toString();
    // One game for each database name, in the order of the winning files: a-new.dat, dated-a.dat,
    // other-newer.dat.
    EXPECT_EQ(games, QStringList({"New", "March", "Saturn 2"}));
    const QString dats = _dir.filePath("dats/");
    // Warnings are sorted by the superseded file's name, and each points to the final winner:
    // m-older.xml names a-new.dat, not the in-between z-old.dat.
    EXPECT_EQ(
        set.warnings,
        QStringList({"Warning: disc database " + dats + "dated-b.dat (Dated of 2025-02-28) is superseded by " + dats +
                         "dated-a.dat (Dated of 2025-03-01); only the newest version is used",
                     "Warning: disc database " + dats +
                         "m-older.xml (Sony - PlayStation version 2023-12-31 23-59-59) is superseded by " + dats +
                         "a-new.dat (Sony - PlayStation version 2024-10-02 01-02-03); only the newest version "
                         "is used",
                     "Warning: disc database " + dats + "other.dat (Sega - Saturn version 1.9) is superseded by " +
                         dats + "other-newer.dat (Sega - Saturn version 1.10); only the newest version is used",
                     "Warning: disc database " + dats +
                         "z-old.dat (Sony - PlayStation version 2024-01-15 12-34-56) is superseded by " + dats +
                         "a-new.dat (Sony - PlayStation version 2024-10-02 01-02-03); only the newest version "
                         "is used"}));
    ASSERT_EQ(set.index->databaseCount(), 3u);
    EXPECT_EQ(set.index->database(0).file, dats + "a-new.dat");
    // All seven files list this same rom, so 3 shows that the roms of superseded versions are gone
    // from the lookup too.
    EXPECT_EQ(set.index->romsWithCrc32(1, 1).size(), 3u);
}

// Runs of digits compare as numbers, so 9 is below 10 and "009" is below "10"; a text that merely
// continues another is the newer one.
TEST(DatVersions, ComparesAsPeopleRead) {
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"1.9", "1.10"},
        {"2023-12-31", "2024-01-01"},
        {"20240115-123456", "20240115-123457"},
        {"2024-01-15 12-34-56", "2024-10-02 01-02-03"},
        {"v1", "v2"},
        {"1.0", "1.0a"},
        {"", "1"},
        {"009", "10"},
        {"Alpha", "beta"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(DatVersions::compare(QString::fromLatin1(c.older), QString::fromLatin1(c.newer)), 0) << c.older;
        // The swapped call must give the opposite sign; a comparison that disagreed with itself
        // could not be used for ordering.
        EXPECT_GT(DatVersions::compare(QString::fromLatin1(c.newer), QString::fromLatin1(c.older)), 0) << c.newer;
    }
    // Leading zeros and letter case make no difference: 01.2 and 1.02 are both 1 then 2, so
    // neither supersedes the other.
    EXPECT_EQ(DatVersions::compare(u"01.2", u"1.02"), 0);
    EXPECT_EQ(DatVersions::compare(u"ABC", u"abc"), 0);
}

TEST_F(DatLoaderTest, TheCacheRereadsOnlyWhenAFileChanges) {
    const QString folder = _dir.filePath("cached");
    write("cached/a.dat", clrMamePro);
    DatCache cache;
    const DatSet first = cache.get(folder);
    // Compares the index handles themselves, not their contents: the same handle means that
    // nothing was read again.
    EXPECT_EQ(cache.get(folder).index, first.index);

    write("cached/b.xml", "<datafile><game"); // a new file: read again, with its warning
    const DatSet second = cache.get(folder);
    EXPECT_NE(second.index, first.index);
    // The cut-off b.xml is a flawed file like those above, so the set carries one warning for it
    // while a.dat stays in use.
    EXPECT_EQ(second.warnings.size(), 1);
    EXPECT_EQ(cache.get(folder).warnings, second.warnings); // kept, and told again

    QFile file(_dir.filePath("cached/a.dat")); // same size, new time
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A full minute ahead, so the time differs even where the file system stores times coarsely.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(cache.get(folder).index, second.index);

    // The callback asks to stop from its first call. Were this result kept, the next get() would
    // hand out a set that may lack entries as if it were complete.
    const DatSet cancelled = cache.get(_dir.filePath("cached/a.dat"), [] { return true; });
    EXPECT_NE(cache.get(_dir.filePath("cached/a.dat")).index, cancelled.index); // a cancelled read is not kept
}

// A large file is read in two halves on two threads; nothing of that may show.
TEST_F(DatLoaderTest, AFileReadInHalvesReadsAsAWholeOne) {
    QByteArray games;
    for (int i = 0; i < 400; ++i) {
        const QByteArray element = i % 2 ? "machine" : "game", number = QByteArray::number(i);
        // Each element takes three lines and has its own size and CRC, so a lost, doubled or
        // shifted entry shows in contents(), and a wrong line count shows in the problem's line.
        games += "<" + element + " name=\"G" + number + "\">\n<rom name=\"G" + number + " (Track 1).bin\" size=\"" +
                 QByteArray::number(i + 1) + "\" crc=\"" + QByteArray::number(i, 16) + "\"/>\n</" + element + ">\n";
    }
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n<header><name>Big</name>"
                            "<version>2</version></header>\n";
    // Entry 300 of 400 lies well past the middle, so the faults placed here fall in the second
    // half. Its number is even, hence <game>.
    const qsizetype late = games.indexOf("<game name=\"G300\"");
    // Adding 4 steps over "<rom", so the inserted text becomes the first attribute of that tag.
    const qsizetype lateRom = games.indexOf("<rom name=\"G300 ") + 4;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool halves;
    };
    // The comment case puts element starts around the middle that are not elements, and
    // header-last.xml has its header after all the games. The last two are not split: a second
    // half read by itself would lack the entities declared at the top, and the other file is not
    // UTF-8.
    const Case cases[] = {
        {"plain.xml", head + games + "</datafile>\n", true},
        {"bad-value-late.xml", head + QByteArray(games).insert(lateRom, " sha1=\"no\"") + "</datafile>\n", true},
        {"broken-late.xml", head + QByteArray(games).insert(late, "<game>") + "</datafile>\n", true},
        {"cut-in-a-comment.xml",
         head + QByteArray(games).insert(games.size() / 2 - 200, "<!--").insert(games.size() / 2 + 400, "-->") +
             "</datafile>\n",
         true},
        {"header-last.xml",
         "<datafile>\n" + games + "<header><name>Late</name><version>3</version></header>\n</datafile>\n", true},
        {"declarations.xml", "<!DOCTYPE datafile [<!ENTITY t \"Track\">]>\n<datafile>\n" + games + "</datafile>\n",
         false},
        {"latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<datafile>" + games + "</datafile>", false},
    };
    for (const Case& c : cases) {
        const QString path = write(c.name, c.bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(LogiqxFileReader::splitPoint(file) > 0, c.halves) << c.name;
        DatIndex whole, halves;
        whole.addDatabase(path);
        halves.addDatabase(path);
        // The last argument is the size from which a file is split: 2 to the power 40 bytes is
        // never reached here, while 1000 bytes is exceeded by each of these files.
        const auto wholeProblem = LogiqxFileReader::read(path, whole, {}, qint64(1) << 40);
        const auto halvesProblem = LogiqxFileReader::read(path, halves, {}, 1000);
        whole.finish();
        halves.finish();
        EXPECT_EQ(contents(halves), contents(whole)) << c.name;
        // Must stop the test on a difference, since the lines below read both problems.
        ASSERT_EQ(halvesProblem.has_value(), wholeProblem.has_value()) << c.name;
        if (wholeProblem) {
            // The second half starts somewhere in the file, but its line must still count from the
            // top, as the warning shows it to people.
            EXPECT_EQ(halvesProblem->line, wholeProblem->line) << c.name;
            EXPECT_EQ(halvesProblem->reason, wholeProblem->reason) << c.name;
        }
    }
}

} // namespace
