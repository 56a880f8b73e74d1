/*
 * Checks how the JSON record of an operation becomes the lines shown for it, and how a single JSON
 * value is written as text. The tables of cases go through one fixture method, which turns an
 * operation name and a record into a ResultOutcome and compares its lines. A separate test covers
 * the outcome's other parts, failed, error and record, for absent, good, failing and unreadable
 * records. The number formats are tested through the ratio line of a compress record, so they also
 * depend on how the record is parsed.
 */
#include <gtest/gtest.h>

#include "job_harness.h"
#include "services/json_value_text.h"
#include "services/result_lines.h"

namespace {

// Appears in the expected text for an absent record below, so the two must change together.
const QString input = QStringLiteral("/games/disc.chd");

struct Case {
    // Looked up with operationNamed, so it has to be a name that function knows.
    const char* operation;
    const char* record;
    QStringList lines;
};

// The lines one successful (or unreadable) record gives, between the job's per-input lines and its
// closing line.
class ResultLinesTest : public ::testing::Test {
protected:
    // Requires failed to be false, so a record with "success":false does not belong in the tables.
    // A readable success and a value of the wrong kind both pass.
    void check(const Case& c) {
        const ResultOutcome outcome =
            ResultLines::forResult(operationNamed(QLatin1String(c.operation)), input, QString::fromUtf8(c.record));
        EXPECT_EQ(outcome.lines, c.lines) << c.operation << " " << c.record;
        EXPECT_FALSE(outcome.failed) << c.record;
    }
};

} // namespace

// Text is split at \n and empty lines are dropped: "Title\n\nTracks: 2\n" gives two lines. Nothing
// is trimmed, so "  \r" still counts as a line with content.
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

// Digests come out in a fixed order (SHA1, MD5, CRC32, SHA256, XXH3) whatever order the record
// has. A null or missing digest is left out, while a missing track number or type is written as
// null.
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

// The listed files follow the two fixed lines, indented by two spaces.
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

// A formatted text with content replaces the output and ratio lines altogether. An empty or
// missing one falls back to those two lines, with null for what the record lacks.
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

TEST_F(ResultLinesTest, ValueOfTheWrongKindShowsTheRecordAfterTheLinesBeforeIt) {
    const char* badTracks = R"({"success":true,"tracks":"x"})";
    // The first track is well formed and gets its line; the second element is a number, not an
    // object, and there the raw record takes over.
    const char* badTrack = R"({"success":true,"tracks":[{"track":1,"type":"T"},2]})";
    const char* badFormatted = R"({"success":true,"formatted":5})";
    const char* badFiles = R"({"success":true,"output_path":"o","bytes_written":1,"detected_type":"cd","files":"x"})";
    const Case cases[] = {
        {"hash", badTracks, {badTracks}},
        {"hash", badTrack, {"Track 1 (T)", badTrack}},
        {"read", badFormatted, {badFormatted}},
        {"compress", badFormatted, {badFormatted}},
        {"extract", badFiles, {"Output: o", "Written: 1 bytes  Type: cd", badFiles}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(ResultLinesTest, KeepsTheDecodedRecordOfASuccessOnly) {
    // No record at all is a failure, unlike a record that cannot be read, checked at the end of
    // this test.
    const std::optional<QString> none;
    EXPECT_EQ(ResultLines::forResult(ChdOperation::read, input, none).lines,
              QStringList{"Error: null result for /games/disc.chd"});
    EXPECT_TRUE(ResultLines::forResult(ChdOperation::read, input, none).failed);

    const ResultOutcome good =
        ResultLines::forResult(ChdOperation::hash, input, QStringLiteral(R"({"success":true,"tracks":[]})"));
    ASSERT_TRUE(good.record.has_value());
    EXPECT_TRUE(good.record->contains("tracks"));

    const ResultOutcome bad =
        ResultLines::forResult(ChdOperation::hash, input, QStringLiteral(R"({"success":false,"error":"bad header"})"));
    EXPECT_EQ(bad.lines, QStringList{"Error: bad header"});
    EXPECT_TRUE(bad.failed);
    EXPECT_EQ(bad.error, QStringLiteral("bad header"));
    EXPECT_FALSE(bad.record.has_value());

    const ResultOutcome unreadable =
        ResultLines::forResult(ChdOperation::hash, input, QStringLiteral(R"({"success":true,"tracks":"x"})"));
    // The operation itself succeeded, so this is no failure, yet the record is dropped. Test
    // record for a value before using it, even when failed is false.
    EXPECT_FALSE(unreadable.failed);
    EXPECT_FALSE(unreadable.record.has_value());
}

// Integers keep their digits, even 18446744073709551615, which a double could not hold exactly.
// Floating values keep a decimal point when whole, so 1E3 gives 1000.0. Exponents start at 1e21
// and below 0.000001.
TEST(JsonValueText, WritesValuesAsTheirKind) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("zstd")", "zstd"},
        {"45", "45"},
        {"-3", "-3"},
        {"18446744073709551615", "18446744073709551615"},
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
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"[1,\"a\"]", "[1,\"a\"]"},
    };
    for (const auto& c : cases) {
        // The JSON text goes in unquoted, so the string case has to bring its own quotes.
        const QString record =
            QStringLiteral(R"({"success":true,"compression_ratio":%1,"codec_used":"c"})").arg(QLatin1String(c.json));
        const QStringList lines = ResultLines::forResult(ChdOperation::compress, input, record).lines;
        EXPECT_EQ(lines.value(1), QStringLiteral("Ratio: %1  Codec: c").arg(QString::fromUtf8(c.text))) << c.json;
    }
    EXPECT_EQ(jsonValueText(nullptr), QStringLiteral("null"));
}
