// Verification against disc databases made here, of CHDs the engine makes here from discs made here.
#include "services/collection/hash_check.h"
#include "services/collection/verification_digests.h"
#include "services/dat/dat_index.h"
#include "services/dat/dat_loader.h"
#include "services/dat/dat_matcher.h"
#include "services/engine/engine_binding.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <thread>

namespace {

using json = nlohmann::json;

// Makes a CD and a DVD image from seeded noise, has the real engine turn them into CHDs and hash
// them, and checks the verdicts that DatMatcher reaches from those records. The two text builders
// compute sizes and digests from the same bytes, so an entry matches exactly as long as its data
// is left alone, and a test breaks it by changing that data. verify() runs the whole path from DAT
// text through DatLoader to the verdict. The last test stands apart and covers which digests get
// computed and which are shown.
QByteArray sha1Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// Padded to eight digits, as a small CRC would otherwise come out shorter than the usual form.
QByteArray crcHex(const QByteArray& bytes) {
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    return QByteArray::number(quint32(crc), 16).rightJustified(8, '0');
}

// The same seed gives the same bytes on each run, and different seeds give tracks that do not
// match. The size should be a multiple of 4, because filling goes by whole 32-bit words and a
// remainder would stay zero.
QByteArray noise(int bytes, quint32 seed) {
    QByteArray data(bytes, '\0');
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return data;
}

// One file of a DAT entry: its name and content, listed with or without a SHA-1.
struct DatFile {
    QByteArray name;
    QByteArray data;
    // False leaves CRC32 and size as the only way to recognise the file.
    bool withSha1 = true;
};
struct DatEntry {
    QByteArray name;
    std::vector<DatFile> files;
};

// Names go into the XML unescaped, so they must not hold quotes, ampersands or angle brackets. The
// fixed version is why titles end in "(1.0)" in the expected lines.
QByteArray logiqx(const QByteArray& name, const std::vector<DatEntry>& entries) {
    QByteArray xml =
        "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>" + name + "</name><version>1.0</version></header>\n";
    for (const DatEntry& entry : entries) {
        xml += "<game name=\"" + entry.name + "\">\n";
        for (const DatFile& file : entry.files)
            xml += "<rom name=\"" + file.name + "\" size=\"" + QByteArray::number(file.data.size()) + "\" crc=\"" +
                   crcHex(file.data) + "\"" + (file.withSha1 ? " sha1=\"" + sha1Hex(file.data) + "\"" : "") + "/>\n";
        xml += "</game>\n";
    }
    return xml + "</datafile>\n";
}

QByteArray clrMamePro(const QByteArray& name, const std::vector<DatEntry>& entries) {
    QByteArray text = "clrmamepro (\n\tname \"" + name + "\"\n\tversion 1.0\n)\n";
    for (const DatEntry& entry : entries) {
        text += "game (\n\tname \"" + entry.name + "\"\n";
        for (const DatFile& file : entry.files)
            text += "\trom ( name \"" + file.name + "\" size " + QByteArray::number(file.data.size()) + " crc " +
                    crcHex(file.data) + (file.withSha1 ? " sha1 " + sha1Hex(file.data) : "") + " )\n";
        text += ")\n";
    }
    return text;
}

// A data track and an audio track with its pregap in its own file, dumped and named as the databases do; and a
// DVD image. The engine makes CHDs of both (under names of their own) and hashes them, once per test process.
class DatMatcherTest : public ::testing::Test {
protected:
    // Runs before the first test of the suite, since making and hashing CHDs is too slow to
    // repeat; the tests must treat these shared values as read-only.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        track1 = noise(300 * 2352, 1);
        // 225 sectors of 2352 bytes: INDEX 01 at 00:02:00 is 2 x 75 = 150 sectors in, so 150
        // sectors of pregap and 75 of sound.
        track2 = noise(225 * 2352, 2);
        iso = noise(64 * 2048, 3);
        // The CRLF line ends are part of what gets compared; the sheet with LF alone below counts
        // as different.
        sheet = "FILE \"Game (USA) (Track 1).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
                "FILE \"Game (USA) (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
                "    INDEX 01 00:02:00\r\n";
        writeAll(dir->filePath("src/Game (USA) (Track 1).bin"), track1);
        writeAll(dir->filePath("src/Game (USA) (Track 2).bin"), track2);
        writeAll(dir->filePath("src/Game (USA).cue"), sheet);
        writeAll(dir->filePath("src/Disc (Europe).iso"), iso);
        // The CHD's name shares nothing with the entry's, so a match has to come from the content.
        cdRecord = makeAndHash("src/Game (USA).cue", "renamed.chd");
        dvdRecord = makeAndHash("src/Disc (Europe).iso", "image.chd");
    }
    static void TearDownTestSuite() { delete dir; }

    // On a thread of its own, whose binding is its own: the main thread's stays free for the job runner's tests in
    // the same process, which load the stand-in engine there.
    static HashRecord makeAndHash(const QString& source, const QString& chd) {
        HashRecord record;
        std::thread([&] {
            EngineBinding& engine = EngineBinding::instance();
            engine.setLibraryPath(QStringLiteral(TESSALY_ENGINE_PATH));
            EXPECT_TRUE(engine.load());
            CreateOptions options;
            // Takes the path of the CHD itself here, and the hash below reads from that same path.
            options.outputFolder = dir->filePath(chd);
            const CreateResult made = engine.compress(dir->filePath(source), options);
            EXPECT_TRUE(made.succeeded()) << made.text.toStdString();
            // Both digests are needed: SHA-1 for entries that list it, CRC32 for those that do
            // not.
            const HashResult hashed = engine.hash(dir->filePath(chd), {HashAlgorithm::sha1, HashAlgorithm::crc32});
            EXPECT_TRUE(hashed.succeeded()) << hashed.text.toStdString();
            // On failure the record stays empty, and the tests then fail on their own
            // expectations. The join below ends the thread before the record is returned.
            if (hashed.succeeded())
                record = *hashed.record;
        }).join();
        return record;
    }

    // The order is relied on below: files[0] and files[1] are the tracks, files[2] is the cue
    // sheet. The sheet's text keeps naming "Game (USA)" whatever name is passed.
    static DatEntry game(const QByteArray& name = "Game (USA)") {
        return {name, {{name + " (Track 1).bin", track1}, {name + " (Track 2).bin", track2}, {name + ".cue", sheet}}};
    }

    // Each call gets a folder of its own, so databases from one case cannot supersede those of
    // another. Warnings fail the test, because a DAT that was refused would look like a plain "no
    // match".
    static DatVerdict verify(const std::vector<std::pair<QString, QByteArray>>& dats, const HashRecord& record,
                             const QString& chdName = "renamed.chd") {
        QTemporaryDir folder;
        for (const auto& [name, text] : dats)
            writeAll(folder.filePath(name), text);
        const DatSet set = DatLoader::load(folder.path());
        EXPECT_TRUE(set.warnings.isEmpty()) << set.warnings.join('\n');
        // No file exists at this path; the name is passed because an entry can also be found by
        // it.
        return DatMatcher::match(*set.index, HashCheck::discOf(record), "/discs/" + chdName);
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QByteArray track1, track2, iso, sheet;
    static inline HashRecord cdRecord, dvdRecord;
};

TEST_F(DatMatcherTest, TheRecordCarriesWhatVerificationNeeds) {
    ASSERT_EQ(cdRecord.tracks.size(), 2);
    // The full 225 sectors: the pregap belongs to the track, as it does in the dumped file that
    // databases list.
    EXPECT_EQ(cdRecord.tracks[1].size, quint64(track2.size()));
    EXPECT_EQ(cdRecord.tracks[1].digests.value(HashAlgorithm::sha1), QString::fromLatin1(sha1Hex(track2)));
    EXPECT_EQ(cdRecord.detectedType, QStringLiteral("CD-ROM"));
    EXPECT_EQ(dvdRecord.detectedType, QStringLiteral("DVD"));
    // A DVD has no cue sheet to compare, which is why its verdict line below says nothing about
    // one.
    EXPECT_FALSE(dvdRecord.redumpCue.has_value());
}

TEST_F(DatMatcherTest, GivesOneVerdictPerDisc) {
    const QByteArray track1Sha1 = sha1Hex(track1), track2Sha1 = sha1Hex(track2);
    DatEntry changedTrack = game();
    changedTrack.files[1].data = noise(225 * 2352, 99);
    DatEntry crcOnly = game();
    for (DatFile& file : crcOnly.files)
        file.withSha1 = false;
    DatEntry lfSheet = game();
    // Only the line ends change. The tracks alone decide the outcome, so this is still a success,
    // with "cue differs" as a remark.
    lfSheet.files[2].data = QByteArray(sheet).replace("\r\n", "\n");
    DatEntry allChanged = game();
    allChanged.files[0].data = noise(300 * 2352, 98);
    allChanged.files[1].data = noise(225 * 2352, 97);
    DatEntry sharesAudio = allChanged;
    sharesAudio.name = "Other (USA)";
    // Track 2 is the disc's own again while track 1 stays foreign, so this entry shares just the
    // audio track.
    sharesAudio.files[1].data = track2;
    DatEntry sharesAudioToo = sharesAudio;
    sharesAudioToo.name = "Another (USA)";
    const DatEntry stranger{"Stranger (Japan)", {{"Stranger (Japan).bin", noise(2352, 5)}}};
    const QString where = "\"Game (USA)\" in \"Test - CD (1.0)\"";

    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> dats;
        QString chdName;
        QStringList lines;
        DatVerdict::Sheet sheet;
    };
    // An entry is found by its tracks first. One shared track is enough if a single entry has it;
    // if two have it, it identifies neither, and the cue sheet they both share does not settle it.
    // With no track in common, a CHD named like the entry still gets a failed verdict with 0/2
    // rather than "no match". A failure lists only the differing tracks, with the DAT's digest as
    // expected and the record's as actual.
    const std::vector<Case> cases = {
        {"full match",
         {{"cd.xml", logiqx("Test - CD", {stranger, game()})}},
         "renamed.chd",
         {"DAT: verified " + where + ": 2/2 tracks, cue matches \u2014 success"},
         DatVerdict::Sheet::Matches},
        {"ClrMamePro text",
         {{"cd.dat", clrMamePro("Test - CD", {game()})}},
         "renamed.chd",
         {"DAT: verified " + where + ": 2/2 tracks, cue matches \u2014 success"},
         DatVerdict::Sheet::Matches},
        {"CRC32 and size only",
         {{"cd.dat", logiqx("Test - CD", {crcOnly})}},
         "renamed.chd",
         {"DAT: verified " + where + ": 2/2 tracks, cue matches \u2014 success"},
         DatVerdict::Sheet::Matches},
        {"cue differs",
         {{"cd.dat", logiqx("Test - CD", {lfSheet})}},
         "renamed.chd",
         {"DAT: verified " + where + ": 2/2 tracks, cue differs \u2014 success"},
         DatVerdict::Sheet::Differs},
        {"one track differs",
         {{"cd.dat", logiqx("Test - CD", {changedTrack})}},
         "renamed.chd",
         {"DAT: verification failed for " + where + ": 1/2 tracks match, cue matches",
          "DAT:   Track 2 failed: expected SHA1 " + sha1Hex(changedTrack.files[1].data) + ", actual SHA1 " +
              track2Sha1},
         DatVerdict::Sheet::Matches},
        {"every track differs from the entry named like the CHD",
         {{"cd.dat", logiqx("Test - CD", {allChanged})}},
         "Game (USA).chd",
         {"DAT: verification failed for " + where + ": 0/2 tracks match, cue matches",
          "DAT:   Track 1 failed: expected SHA1 " + sha1Hex(allChanged.files[0].data) + ", actual SHA1 " + track1Sha1,
          "DAT:   Track 2 failed: expected SHA1 " + sha1Hex(allChanged.files[1].data) + ", actual SHA1 " + track2Sha1},
         DatVerdict::Sheet::Matches},
        {"a track that only one entry has identifies it",
         {{"cd.dat", logiqx("Test - CD", {sharesAudio})}},
         "renamed.chd",
         {"DAT: verification failed for \"Other (USA)\" in \"Test - CD (1.0)\": 1/2 tracks match, cue matches",
          "DAT:   Track 1 failed: expected SHA1 " + sha1Hex(sharesAudio.files[0].data) + ", actual SHA1 " + track1Sha1},
         DatVerdict::Sheet::Matches},
        {"a track that several entries have identifies none",
         {{"cd.dat", logiqx("Test - CD", {sharesAudio, sharesAudioToo})}},
         "renamed.chd",
         {"Warning: DAT: no match in \"Test - CD (1.0)\""},
         DatVerdict::Sheet::NotCompared},
        {"no match in two databases",
         {{"a.dat", logiqx("Test - CD", {stranger})}, {"b.xml", clrMamePro("Other", {stranger})}},
         "renamed.chd",
         {"Warning: DAT: no match in 2 disc databases"},
         DatVerdict::Sheet::NotCompared},
    };
    for (const Case& c : cases) {
        const DatVerdict verdict = verify(c.dats, cdRecord, c.chdName);
        EXPECT_EQ(verdict.lines(), c.lines) << c.name;
        EXPECT_EQ(verdict.sheet, c.sheet) << c.name;
    }
}

TEST_F(DatMatcherTest, AnImageMatchesAOneFileEntry) {
    const DatEntry image{"Disc (Europe)", {{"Disc (Europe).iso", iso}}};
    // Both its files equal the image, and it is listed first, yet it must lose: a disc of one
    // track is not an entry of two files.
    const DatEntry twoFiles{"Disc (Europe) (Two)", {{"a.iso", iso}, {"b.iso", iso}}};
    const DatVerdict verdict = verify({{"dvd.dat", logiqx("Test - DVD", {twoFiles, image})}}, dvdRecord);
    EXPECT_EQ(verdict.lines(),
              QStringList{"DAT: verified \"Disc (Europe)\" in \"Test - DVD (1.0)\": 1/1 tracks \u2014 success"});
    EXPECT_EQ(verdict.datFile.endsWith("dvd.dat"), true);
}

TEST(VerificationDigests, AddsWhatVerificationNeedsAndShowsOnlyTheSelection) {
    using A = HashAlgorithm;
    struct Case {
        QList<A> selected;
        bool verifying;
        QList<A> computed;
    };
    // Verifying adds SHA-1 and CRC32 behind the selection, without repeating one already chosen or
    // changing the chosen order. Without verifying, an empty selection stays empty.
    const std::vector<Case> cases = {
        {{A::md5}, false, {A::md5}},
        {{A::md5}, true, {A::md5, A::sha1, A::crc32}},
        {{A::crc32, A::sha1}, true, {A::crc32, A::sha1}},
        {{}, true, {A::sha1, A::crc32}},
        {{}, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerificationDigests::algorithmsToCompute(c.selected, c.verifying), c.computed);

    HashRecord record;
    record.tracks = {HashTrack{1, {}, 4, {{A::sha1, "a"}, {A::crc32, "b"}, {A::md5, "c"}}}};
    // The digests added for verification are dropped again, so people see just what they selected;
    // the track's size stays.
    VerificationDigests::keepSelected(record, {A::md5});
    EXPECT_EQ(record.tracks[0].digests, (QMap<A, QString>{{A::md5, "c"}}));
    EXPECT_EQ(record.tracks[0].size, 4u);
    // An empty selection means show none, not show all.
    VerificationDigests::keepSelected(record, {});
    EXPECT_TRUE(record.tracks[0].digests.isEmpty());
}

} // namespace
