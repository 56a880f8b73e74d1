/*
 * Checks how stored settings become the options of a job. Numbers kept as text are parsed first,
 * then buildJobRequest picks from the store what the given operation uses. The store is one shared
 * instance and the second test changes it step by step, so each expectation depends on the
 * settings made above it.
 */
#include "../qt_printers.h"
#include "job_harness.h"
#include "services/job_request_builder.h"
#include "services/settings_manager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(JobOptions, IntegerSettingsParseLikeTheUsualSyntax) {
    // Space around the number, a sign and a 0x prefix in either case are accepted. Text that is
    // not wholly a number gives 0, and so does a value outside 32 bits: 2147483647 is kept, while
    // 2147483648 becomes 0 and is not clamped.
    const std::pair<const char*, qint64> cases[] = {
        {"0", 0},
        {"19584", 19584},
        {"  42 ", 42},
        {"+7", 7},
        {"-5", -5},
        {"0x4C80", 19584},
        {"0XfF", 255},
        {"-0x10", -16},
        {"four", 0},
        {"", 0},
        {"1 2", 0},
        {"0x", 0},
        {"12abc", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483648LL},
        {"99999999999999999999", 0},
        {"4.0", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseIntegerSetting(text), expected) << text;
}

TEST(JobOptions, AreBuiltPerOperationFromTheStore) {
    QTemporaryDir dir;
    SettingsManager& store = SettingsManager::instance();
    // Loads from a fresh folder, so the first expectations see the defaults and not values left by
    // another test.
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    // Builds a new request on each call, so a setting changed in between shows in the next result.
    const auto options = [&store](ChdOperation operation) {
        return buildJobRequest(operation, {}, store).options;
    };

    const JobRequest request = buildJobRequest(ChdOperation::hash, {"/a.chd", "/b.chd"}, store);
    EXPECT_EQ(request.operation, ChdOperation::hash);
    EXPECT_EQ(request.inputs, QStringList({"/a.chd", "/b.chd"}));

    // Read takes no settings, so its options equal a default JobOptions.
    EXPECT_EQ(options(ChdOperation::read), JobOptions{});
    EXPECT_EQ(options(ChdOperation::hash), optionsWith([](JobOptions& o) { o.algorithms = {"sha1"}; }));
    EXPECT_EQ(options(ChdOperation::extract), optionsWith([](JobOptions& o) {
                  o.splitBin = true;
                  o.cueStyle = 0;
              }));
    EXPECT_EQ(options(ChdOperation::compress), optionsWith([](JobOptions& o) {
                  o.codec = "best";
                  o.splitBin = true;
                  o.cueStyle = 0;
              }));

    // With no list saved yet a custom codec choice passes no codec, though the settings screen offers a list.
    store.set("compress.lite_codec", "custom");
    EXPECT_EQ(options(ChdOperation::compress).codec, QString());
    // Set back so that the codec expected below comes from compress.comp_codec.
    store.set("compress.lite_codec", "auto");

    store.set("output.compress_output_dir", "  ");
    store.set("output.extract_output_dir", "/out");
    store.set("extract.cue_style", "redump_catalog");
    store.set("extract.split_bin", false);
    store.set("compress.comp_codec", "chdman");
    store.set("compress.hunk_size", "0x4C80");
    store.set("compress.unit_size", "-2448");
    store.set("compress.threads", "4");
    store.setList({});
    // An emptied list stays empty and does not fall back to sha1.
    EXPECT_EQ(options(ChdOperation::hash), optionsWith([](JobOptions& o) { o.algorithms = {}; }));
    EXPECT_EQ(options(ChdOperation::extract), optionsWith([](JobOptions& o) {
                  o.outputDir = "/out";
                  o.splitBin = false;
                  o.cueStyle = 2;
              }));
    // The output folder goes to outputPath here, spaces and all, while extract fills outputDir.
    // The cue style and bin splitting set under extract apply too. The hunk size 0x4C80 becomes
    // 19584, and the negative unit size ends as 0, although parseIntegerSetting itself lets
    // negative numbers through.
    EXPECT_EQ(options(ChdOperation::compress), optionsWith([](JobOptions& o) {
                  o.outputPath = "  ";
                  o.codec = "chdman";
                  o.splitBin = false;
                  o.cueStyle = 2;
                  o.hunkSize = 19584;
                  o.unitSize = 0;
                  o.threads = 4;
              }));

    // An empty codec leaves the choice to the engine, as a missing one did.
    const std::tuple<const char*, const char*, const char*, const char*> codecs[] = {
        {"weird", "auto", "", "auto"},
        {"best", "custom", "zstd,flac", "zstd,flac"},
        {"chdman", "custom", "", ""},
        {"best", "Custom", "zstd", "best"},
    };
    // Only the exact word custom brings in the list: with Custom the zstd entry is ignored and
    // best is used. With custom and an empty list the codec is empty, and chdman does not step in.
    for (const auto& [comp, lite, list, expected] : codecs) {
        store.set("compress.comp_codec", QString(comp));
        store.set("compress.lite_codec", QString(lite));
        store.set("compress.lite_codec_list", QString(list));
        EXPECT_EQ(options(ChdOperation::compress).codec, QString(expected)) << comp << "/" << lite;
    }
}
