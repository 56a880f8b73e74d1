/*
 * Runs JSON texts through EngineRecordReader and then ResultLines, and compares the log lines, the
 * failed flag and the error text that come out. The line tests share outcomeOf, which pairs each
 * operation's reader with its line builder; the fixture's check covers the records that count as
 * successes, while failed, missing and unreadable ones are checked in tests of their own. Two
 * further tests look at the typed records before they become lines, and at how a compression ratio
 * is written. Expected lines are compared whole, so spacing and order are part of what is tested.
 */
#include <gtest/gtest.h>

#include "../../line_texts.h"
#include "job_harness.h"
#include "services/engine/engine_record_reader.h"
#include "services/jobs/result_lines.h"
#include "services/util/float_text.h"

namespace {

// Each outcome is built for this path, so the errors for a missing or unreadable record can be
// expected word for word with the path in them.
const QString input = QStringLiteral("/games/disc.chd");

// One table row: an operation name that operationNamed turns into the enum value, the record as
// UTF-8 JSON, and the exact lines in their order. An empty list means the record must add no line
// at all.
struct Case {
    const char* operation;
    const char* record;
    QStringList lines;
};

// The record read as the binding reads it, then turned into lines.
ResultOutcome outcomeOf(ChdOperation operation, const std::optional<QString>& record) {
    // Reader and line builder must belong to the same operation, since each reader gives the
    // result type that its builder takes.
    switch (operation) {
    case ChdOperation::read:
        return ResultLines::forRead(input, EngineRecordReader::read(record));
    case ChdOperation::hash:
        return ResultLines::forHash(input, EngineRecordReader::hash(record));
    case ChdOperation::extract:
        return ResultLines::forExtract(input, EngineRecordReader::extract(record));
    case ChdOperation::compress:
        return ResultLines::forCreate(input, EngineRecordReader::create(record));
    }
    // Reached when the value matches none of the cases above; the function still has to return
    // something then.
    return {};
}

// The lines one successful record gives, between the job's per-input lines and its
// closing line.
class ResultLinesTest : public ::testing::Test {
protected:
    // For successes alone, as it also expects the outcome not to be failed. EXPECT rather than
    // ASSERT lets the remaining rows run after a mismatch, and the record printed with it tells
    // which row it was.
    void check(const Case& c) {
        const ResultOutcome outcome =
            outcomeOf(operationNamed(QLatin1String(c.operation)), QString::fromUtf8(c.record));
        EXPECT_EQ(lineTexts(outcome.lines), c.lines) << c.operation << " " << c.record;
        EXPECT_FALSE(outcome.failed) << c.record;
    }
};

} // namespace

// The formatted text is split at line feeds and empty pieces are dropped, so "Title", a blank line
// and "Tracks: 2" give two lines. A piece with just spaces and a carriage return is not empty and
// stays as it is. A formatted member that is absent or null gives no lines and is still a success.
TEST_F(ResultLinesTest, Read) {
    const Case cases[] = {
        {"read", R"({"success":true,"formatted":"Title\n\nTracks: 2\n"})", {"Title", "Tracks: 2"}},
        {"read", R"({"success":true})", {}},
        {"read", R"({"success":true,"formatted":null})", {}},
        {"read", R"({"success":true,"formatted":"  \r\nnext"})", {"  \r", "next"}},
    };
    for (const Case& c : cases)
        check(c);
}

// Digests come out in a fixed order, SHA1, MD5, CRC32, SHA256, XXH3, whatever their order in the
// record: the fourth row lists them the other way round. A null digest and an unknown member such
// as "extra" are left out, while a missing track number or type is written as "null" so that the
// track keeps its line.
TEST_F(ResultLinesTest, Hash) {
    const Case cases[] = {
        {"hash", R"({"success":true,"tracks":[{"track":1,"type":"MODE1/2352"}]})", {"Track 1 (MODE1/2352)"}},
        {"hash",
         R"({"success":true,"tracks":[{"track":2,"type":"AUDIO","sha1":"ab","crc32":"cd","extra":"x"}]})",
         {"Track 2 (AUDIO)  SHA1: ab  CRC32: cd"}},
        {"hash",
         R"({"success":true,"tracks":[{"track":3,"type":"AUDIO","sha1":null,"md5":"ef"}]})",
         {"Track 3 (AUDIO)  MD5: ef"}},
        {"hash",
         R"({"success":true,"tracks":[{"track":1,"type":"T","xxh3":"e","sha256":"d","crc32":"c","md5":"b","sha1":"a"}]})",
         {"Track 1 (T)  SHA1: a  MD5: b  CRC32: c  SHA256: d  XXH3: e"}},
        {"hash", R"({"success":true,"tracks":[{"track":1},{"type":"T"}]})", {"Track 1 (null)", "Track null (T)"}},
        {"hash", R"({"success":true,"tracks":[]})", {}},
        {"hash", R"({"success":true})", {}},
    };
    for (const Case& c : cases)
        check(c);
}

// A missing detected type is written as "null" and does not fail the record. Files follow the two
// fixed lines in the record's order, each indented by two spaces.
TEST_F(ResultLinesTest, Extract) {
    const Case cases[] = {
        {"extract",
         R"({"success":true,"output_path":"/o/x.cue","bytes_written":123,"detected_type":"cd"})",
         {"Output: /o/x.cue", "Written: 123 bytes  Type: cd"}},
        {"extract",
         R"({"success":true,"output_path":"/o/x.cue","bytes_written":5})",
         {"Output: /o/x.cue", "Written: 5 bytes  Type: null"}},
        {"extract",
         R"({"success":true,"output_path":"o","bytes_written":1,"detected_type":"cd","files":["a.cue","b.bin"]})",
         {"Output: o", "Written: 1 bytes  Type: cd", "  a.cue", "  b.bin"}},
    };
    for (const Case& c : cases)
        check(c);
}

// A formatted text with content takes the place of the Output and Ratio lines, even when the
// record has an output path. When it is empty or absent those two lines are built from the single
// members, with "null" for each one missing.
TEST_F(ResultLinesTest, Compress) {
    const Case cases[] = {
        {"compress",
         R"({"success":true,"formatted":"Summary\nall good","output_path":"o.chd"})",
         {"Summary", "all good"}},
        {"compress",
         R"({"success":true,"formatted":"","output_path":"o.chd","compression_ratio":0.45,"codec_used":"zstd"})",
         {"Output: o.chd", "Ratio: 0.45  Codec: zstd"}},
        {"compress", R"({"success":true})", {"Output: null", "Ratio: null  Codec: null"}},
    };
    for (const Case& c : cases)
        check(c);
}

// Shown whole, as it may still say something, and a failure of the input: a record the program cannot read never
// passes for a success.
TEST_F(ResultLinesTest, ARecordThatCannotBeReadIsShownWholeAndFailsTheInput) {
    // Each of these five is valid JSON with one value of the wrong type, so it is the reader's
    // type checks that refuse them and not the parser.
    const char* badTracks = R"({"success":true,"tracks":"x"})";
    // The first track is well formed, yet the number beside it makes the whole record unreadable;
    // no partial track list is shown.
    const char* badTrack = R"({"success":true,"tracks":[{"track":1,"type":"T"},2]})";
    const char* badFormatted = R"({"success":true,"formatted":5})";
    const char* badFiles = R"({"success":true,"output_path":"o","bytes_written":1,"detected_type":"cd","files":"x"})";
    // A record that reports a failure is held to the same checks: an error that is not a text
    // makes it unreadable, not a plain failure.
    const char* badError = R"({"success":false,"error":5})";
    // The last two rows have no object to read from: one is not JSON, the other is an array at the
    // top level.
    const std::pair<const char*, const char*> cases[] = {
        {"hash", badTracks},   {"hash", badTrack}, {"read", badFormatted}, {"compress", badFormatted},
        {"extract", badFiles}, {"read", badError}, {"read", "not json"},   {"read", "[1]"},
    };
    for (const auto& [operation, record] : cases) {
        const ResultOutcome outcome = outcomeOf(operationNamed(QLatin1String(operation)), QString::fromUtf8(record));
        // First the message with the input's path, then the record unchanged on a line of its own.
        EXPECT_EQ(lineTexts(outcome.lines),
                  QStringList({"Error: unreadable result record for /games/disc.chd", QString::fromUtf8(record)}))
            << record;
        EXPECT_TRUE(outcome.failed) << record;
        // The outcome's error is worded differently from the line shown and does not name the
        // input or repeat the record.
        EXPECT_EQ(outcome.error, "the engine's result record could not be read") << record;
    }
}

// No record at all is told apart from a record that reports a failure: the first names the input
// in its line, the second shows the engine's own error, which is also kept in the outcome without
// the "Error: " prefix.
TEST_F(ResultLinesTest, AMissingOrFailedRecordFailsTheInput) {
    const ResultOutcome none = outcomeOf(ChdOperation::read, std::nullopt);
    EXPECT_EQ(lineTexts(none.lines), QStringList{"Error: null result for /games/disc.chd"});
    EXPECT_EQ(none.lines[0].path(), input) << "the path is marked as one";
    EXPECT_TRUE(none.failed);

    const ResultOutcome bad =
        outcomeOf(ChdOperation::hash, QStringLiteral(R"({"success":false,"error":"bad header"})"));
    EXPECT_EQ(lineTexts(bad.lines), QStringList{"Error: bad header"});
    EXPECT_TRUE(bad.failed);
    EXPECT_EQ(bad.error, QStringLiteral("bad header"));
    // A null success counts as a failure, not as unreadable, and without an error text the line
    // falls back to "Unknown error".
    EXPECT_EQ(lineTexts(outcomeOf(ChdOperation::read, QStringLiteral(R"({"success":null})")).lines),
              QStringList{"Error: Unknown error"});
}

// A damaged CHD: after the error, what is lost as warnings; a salvaging extract also lists what it wrote.
TEST_F(ResultLinesTest, ADamagedChdSaysWhatIsLost) {
    // The raw strings here need the delimiter j, because texts such as "(2 hunks)" followed by a
    // quote would end a plain R"( literal early.
    const ResultOutcome hash = outcomeOf(ChdOperation::hash, QStringLiteral(R"j({"success":false,
        "error":"disc.chd: The CHD is damaged: 2 of 90 hunks fail their checks",
        "tracks":[{"track":1,"type":"MODE1/2352","sha1":"ab"},{"track":2,"type":"AUDIO","sha1":"damaged"}],
        "damage":{"hunks":2,"total_hunks":90,"placed":true,"tracks":[],
                  "lines":["Track 2 (AUDIO): damaged at 03:12:40–03:13:05 (2 hunks)","Intact: track 1"]}})j"));
    // The tracks of a failed hash give no lines, although track 1 has a digest; what is lost and
    // what is intact comes from the damage lines.
    EXPECT_EQ(lineTexts(hash.lines),
              QStringList({"Error: disc.chd: The CHD is damaged: 2 of 90 hunks fail their checks",
                           "Track 2 (AUDIO): damaged at 03:12:40–03:13:05 (2 hunks)", "Intact: track 1"}));
    // Stops the test here if the count is wrong, since the checks below index into the list.
    ASSERT_EQ(hash.lines.size(), 3);
    // The error keeps the kind of a result line; the damage lines after it are warnings.
    EXPECT_EQ(hash.lines[0].kind, LogLine::Kind::result);
    EXPECT_EQ(hash.lines[1].kind, LogLine::Kind::warning);
    EXPECT_EQ(hash.lines[2].kind, LogLine::Kind::warning);
    EXPECT_TRUE(hash.failed);

    const ResultOutcome extract = outcomeOf(ChdOperation::extract, QStringLiteral(R"j({"success":false,
        "error":"disc.chd: The CHD is damaged; left out: track 2","left_out":[2],"files":["/o/disc (Track 1).bin"],
        "damage":{"lines":["Track 2 (AUDIO): damaged at 00:02:00–00:02:10 (1 hunk)"]}})j"));
    EXPECT_EQ(lineTexts(extract.lines),
              QStringList({"Error: disc.chd: The CHD is damaged; left out: track 2",
                           "Track 2 (AUDIO): damaged at 00:02:00–00:02:10 (1 hunk)", "  /o/disc (Track 1).bin"}));
    ASSERT_EQ(extract.lines.size(), 3);
    // The path starts after the two spaces of indent, which belong to the line's text but not to
    // the file name.
    EXPECT_EQ(extract.lines[2].path(), u"/o/disc (Track 1).bin");
    EXPECT_TRUE(extract.failed);

    // Lines of the wrong kind are left out; the failure stays.
    const ResultOutcome odd = outcomeOf(ChdOperation::read, QStringLiteral(R"j({"success":false,"error":"damaged",
        "damage":{"lines":[3]},"files":"x"})j"));
    // Neither the number among the damage lines nor the text under "files" makes this failed
    // record unreadable, so its real error is still shown. In a successful extract, a text under
    // "files" does make the record unreadable.
    EXPECT_EQ(lineTexts(odd.lines), QStringList{"Error: damaged"});
    EXPECT_TRUE(odd.failed);
}

// The binding reads each record once; the typed values are what every later step shares.
TEST(EngineRecordReader, ReadsEachRecordIntoItsTypedValue) {
    const HashResult hash = EngineRecordReader::hash(QStringLiteral(
        R"({"success":true,"detected_type":"CD-ROM","redump_cue":"FILE","tracks":[{"track":2,"type":"AUDIO",
            "size":2352,"sha1":"ab","crc32":"cd","future":"x"}]})"));
    // The record is read through an optional-like member below, so the test must stop here if
    // there is none.
    ASSERT_TRUE(hash.succeeded());
    ASSERT_EQ(hash.record->tracks.size(), 1);
    const HashTrack& track = hash.record->tracks[0];
    EXPECT_EQ(track.number, 2);
    EXPECT_EQ(track.type, QStringLiteral("AUDIO"));
    EXPECT_EQ(track.size, 2352u);
    // Digests are keyed by algorithm; the unknown member "future" beside them is skipped and adds
    // no entry.
    EXPECT_EQ(track.digests, (QMap<HashAlgorithm, QString>{{HashAlgorithm::sha1, "ab"}, {HashAlgorithm::crc32, "cd"}}));
    EXPECT_EQ(hash.record->detectedType, QStringLiteral("CD-ROM"));
    EXPECT_EQ(hash.record->redumpCue, QStringLiteral("FILE"));

    const CreateResult create = EngineRecordReader::create(
        QStringLiteral(R"({"success":true,"output_path":"/o/a.chd","outputs":["/o/a.chd","/o/a.m3u"]})"));
    ASSERT_TRUE(create.succeeded());
    EXPECT_EQ(create.record->outputs, QStringList({"/o/a.chd", "/o/a.m3u"}));
    // An absent ratio stays empty instead of becoming 0, which is what lets the lines say "null"
    // for it.
    EXPECT_EQ(create.record->compressionRatio, std::nullopt);

    using Status = ExtractResult::Status;
    // Covers the four statuses. A success that is not a boolean, or a byte count of -1.5, makes
    // the record unreadable, whereas a byte count that is simply absent does not.
    const std::pair<std::optional<QString>, Status> statuses[] = {
        {std::nullopt, Status::missing},
        {QStringLiteral(R"({"success":false})"), Status::failed},
        {QStringLiteral(R"({"success":"yes"})"), Status::unreadable},
        {QStringLiteral(R"({"success":true,"bytes_written":-1.5})"), Status::unreadable},
        {QStringLiteral(R"({"success":true})"), Status::succeeded},
    };
    for (const auto& [text, status] : statuses)
        EXPECT_EQ(EngineRecordReader::extract(text).status, status) << text.value_or("none").toStdString();
}

// Takes the ratio the whole way from JSON text to log line. Whole numbers get ".0", and other
// values keep the digits needed to read back the same double, as with 0.30000000000000004. Plain
// notation holds from 0.000001 up to 1e20; 1.5e-7 and 1e21 are written with an exponent.
TEST(ShortestFloatText, WritesTheRatioAsItReadsBack) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {"45", "45.0"},
        {"2.0", "2.0"},
        {"1E3", "1000.0"},
        {"0.1", "0.1"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"123.456", "123.456"},
        {"-0.0", "-0.0"},
        {"0.000001", "0.000001"},
        {"1.5e-7", "1.5e-7"},
        {"1e20", "100000000000000000000.0"},
        {"1e21", "1e+21"},
        {"1e300", "1e+300"},
        {"2.5e-300", "2.5e-300"},
        {"null", "null"},
    };
    for (const auto& c : cases) {
        const QString record =
            QStringLiteral(R"({"success":true,"compression_ratio":%1,"codec_used":"c"})").arg(QLatin1String(c.json));
        // The ratio is the second line, after "Output: null", as the record has no output path.
        // With value(1) a missing line gives an empty string and a failed comparison instead of an
        // out-of-range access.
        const QStringList lines = lineTexts(outcomeOf(ChdOperation::compress, record).lines);
        EXPECT_EQ(lines.value(1), QStringLiteral("Ratio: %1  Codec: c").arg(QString::fromUtf8(c.text))) << c.json;
    }
}
