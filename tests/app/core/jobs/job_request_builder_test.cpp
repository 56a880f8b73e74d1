/*
 * Checks how texts saved in the settings store turn into the options of a job. Number parsing is
 * tested on its own; the other tests load the store, call buildJobRequest for an operation and
 * compare the options it returns. The store is a single instance shared by these tests, so each of
 * them loads it from a new temporary folder before relying on defaults, and then sets keys on top.
 * The order matters within a test: a key set early still counts in the later expectations unless
 * it is set again.
 */
#include "../../qt_printers.h"
#include "job_harness.h"
#include "services/files/output_folder.h"
#include "services/jobs/job_request_builder.h"
#include "services/settings/settings_store.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

// Surrounding blanks, a sign and a 0x prefix in either case are accepted, so "0x4C80" gives 4*4096
// + 12*256 + 8*16 = 19584. A text that is not wholly a number gives 0 rather than its leading
// digits, as "12abc" and "4.0" show. The range is that of a signed 32-bit integer: 2147483647 is
// kept, while 2147483648 becomes 0 and is neither clamped nor wrapped.
TEST(JobOptions, IntegerSettingsParseLikeTheUsualSyntax) {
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
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    // Builds a new request at each call, so the result reflects the store as it stands at that
    // moment.
    const auto options = [&store](ChdOperation operation) {
        return buildJobRequest(operation, {}, store).options;
    };
    // Every operation's job log and log level, as a store of defaults gives them.
    const auto logged = [&store](const std::function<void(JobOptions&)>& change) {
        // The shared log fields are filled in before `change` runs, because the hash expectations
        // copy o.logTo into o.reportsTo.
        return optionsWith([&](JobOptions& o) {
            o.logLevel = LogLevel::info;
            o.saveLog = true;
            // With no log folder set, logs go to the desktop entry of the current output folders,
            // worked out from the path of the settings file.
            o.logTo = OutputPlace::fixedAt(OutputFolder::current(store.configPath().value_or(QString())).desktop);
            change(o);
        });
    };

    // Beside the settings file.
    const QString verifiedFiles = dir.path() + "/tessaly/verified_files.sqlite";
    const JobRequest request = buildJobRequest(ChdOperation::hash, {"/a.chd", "/b.chd"}, store);
    EXPECT_EQ(request.operation, ChdOperation::hash);
    EXPECT_EQ(request.inputs, QStringList({"/a.chd", "/b.chd"}));

    EXPECT_EQ(options(ChdOperation::read), logged([](JobOptions&) {}));
    // A hash job of defaults computes SHA-1 alone and writes only the first of the three report
    // kinds, the one hash.log_log switches.
    EXPECT_EQ(options(ChdOperation::hash), logged([&](JobOptions& o) {
                  o.algorithms = {HashAlgorithm::sha1};
                  o.reports = {true, false, false};
                  o.reportsTo = o.logTo;
                  o.verifiedFilesPath = verifiedFiles;
              }));
    EXPECT_EQ(options(ChdOperation::extract), logged([](JobOptions& o) { o.extract = {"", true, CueStyle::chdman}; }));
    EXPECT_EQ(options(ChdOperation::compress), logged([](JobOptions& o) { o.create.codecMode = CodecMode::best; }));

    // With no list saved yet a custom codec choice passes no codec, though the settings screen offers a list.
    store.set("compress.lite_codec", "custom");
    // The custom choice in compress.lite_codec wins over compress.comp_codec, whose default gives
    // CodecMode::best above.
    EXPECT_EQ(options(ChdOperation::compress).create.codecMode, CodecMode::custom);
    EXPECT_EQ(options(ChdOperation::compress).create.codecList, QString());
    // Back to "auto", since a custom choice left here would hide the compress.comp_codec value set
    // below.
    store.set("compress.lite_codec", "auto");

    // A folder of blanks counts as no folder: the compress expectation below leaves createTo at
    // its default, while the extract one gets "/out".
    store.set("output.compress_output_dir", "  ");
    store.set("output.extract_output_dir", "/out");
    store.set("extract.cue_style", "redump_catalog");
    store.set("extract.split_bin", false);
    store.set("compress.comp_codec", "chdman");
    // The two sizes go through the integer syntax: the hex text arrives as 19584, and the negative
    // unit size arrives as 0.
    store.set("compress.hunk_size", "0x4C80");
    store.set("compress.unit_size", "-2448");
    store.set("compress.threads", "4");
    // An empty list that was saved stays empty; it does not fall back to the SHA-1 default.
    store.setList(QStringLiteral("hash.algorithms"), {});
    EXPECT_EQ(options(ChdOperation::hash), logged([&](JobOptions& o) {
                  o.algorithms = {};
                  o.reports = {true, false, false};
                  o.reportsTo = o.logTo;
                  o.verifiedFilesPath = verifiedFiles;
              }));
    EXPECT_EQ(options(ChdOperation::extract), logged([](JobOptions& o) {
                  o.extract = {"", false, CueStyle::redumpCatalog};
                  o.extractTo = OutputPlace::fixedAt("/out");
              }));
    // The numbers are hunk size, unit size and thread count, in that order: 19584 from hex, 0 for
    // the refused -2448, and 4.
    EXPECT_EQ(options(ChdOperation::compress),
              logged([](JobOptions& o) { o.create = {"", CodecMode::chdman, "", 19584, 0, 4}; }));

    // A mode of no known key leaves the choice to the engine; keys are read regardless of case and blanks.
    const std::tuple<const char*, const char*, const char*, CodecMode, const char*> codecs[] = {
        {"weird", "auto", "", CodecMode::automatic, ""},
        {"best", "custom", " zstd,flac ", CodecMode::custom, "zstd,flac"},
        {"chdman", "custom", "", CodecMode::custom, ""},
        {"best", " Custom", "zstd", CodecMode::custom, "zstd"},
        {"CHDMAN", "automatic", "zstd", CodecMode::chdman, ""},
    };
    // All three keys are set in each round, so no row inherits from the one before. A custom lite
    // choice decides the mode whatever comp_codec says, and only then is the list passed on,
    // trimmed: " zstd,flac " becomes "zstd,flac". In the last row the mode is chdman, so the saved
    // "zstd" is dropped.
    for (const auto& [comp, lite, list, mode, codecList] : codecs) {
        store.set("compress.comp_codec", QString(comp));
        store.set("compress.lite_codec", QString(lite));
        store.set("compress.lite_codec_list", QString(list));
        const CreateOptions create = options(ChdOperation::compress).create;
        EXPECT_EQ(create.codecMode, mode) << comp << "/" << lite;
        EXPECT_EQ(create.codecList, QString(codecList)) << comp << "/" << lite;
    }

    // A cue style or log level of no known key reads as the setting's default.
    store.set("extract.cue_style", "fancy");
    // The fallback is the default, info, not the last valid level.
    store.set("app.log_level", "verbose");
    EXPECT_EQ(options(ChdOperation::extract).extract.cueStyle, CueStyle::chdman);
    EXPECT_EQ(options(ChdOperation::extract).logLevel, LogLevel::info);
}

// The target, read-back, salvage, .sbi and CloneCD settings as the engine options they become.
TEST(JobOptions, CarryTheTargetAndExtractFlags) {
    // Each case tests only the fields its key should change, through a predicate, so it needs no
    // full set of expected options.
    struct Case {
        const char* key;
        SettingsStore::Value value;
        std::function<bool(const JobOptions&)> holds;
    };
    // Target names are matched after trimming and without regard to case, so " PS2-Android " is
    // found; an unknown name such as "toaster" means no target and is not an error.
    const Case cases[] = {
        {"compress.target", QString("psp"),
         [](const JobOptions& o) {
             return o.create.target == CompressTarget::psp;
         }},
        {"compress.target", QString(" PS2-Android "),
         [](const JobOptions& o) {
             return o.create.target == CompressTarget::ps2Android;
         }},
        {"compress.target", QString("no-zstd"),
         [](const JobOptions& o) {
             return o.create.target == CompressTarget::noZstd;
         }},
        {"compress.target", QString(""),
         [](const JobOptions& o) {
             return o.create.target == CompressTarget::none;
         }},
        {"compress.target", QString("toaster"),
         [](const JobOptions& o) {
             return o.create.target == CompressTarget::none;
         }},
        {"compress.verify", false,
         [](const JobOptions& o) {
             // Verifying is on by default, so this case is the one that shows the key being read.
             return !o.create.verify;
         }},
        {"compress.verify", true,
         [](const JobOptions& o) {
             return o.create.verify;
         }},
        {"extract.salvage", true,
         [](const JobOptions& o) {
             // Salvage and sbi are each checked with the other off, so two keys wired to each
             // other's field would be noticed.
             return o.extract.salvage && !o.extract.sbi;
         }},
        {"extract.sbi", true,
         [](const JobOptions& o) {
             return o.extract.sbi && !o.extract.salvage;
         }},
        {"extract.cue_style", QString("clonecd"),
         [](const JobOptions& o) {
             return o.extract.cueStyle == CueStyle::cloneCd;
         }},
    };
    for (const Case& c : cases) {
        // A new folder and load for each case keep the key set by one case out of the next.
        QTemporaryDir dir;
        SettingsStore& store = SettingsStore::instance();
        store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
        // The operation follows from the key's prefix, because an option is filled in only for the
        // operation it concerns.
        const ChdOperation operation =
            QString(c.key).startsWith("compress") ? ChdOperation::compress : ChdOperation::extract;
        const JobOptions defaults = buildJobRequest(operation, {}, store).options;
        // Confirms the starting point, so that a change seen after set() comes from this case's
        // key.
        EXPECT_TRUE(defaults.create.target == CompressTarget::none && defaults.create.verify &&
                    !defaults.extract.salvage && !defaults.extract.sbi);
        store.set(c.key, c.value);
        EXPECT_TRUE(c.holds(buildJobRequest(operation, {}, store).options)) << c.key;
    }
}

TEST(JobOptions, CarryTheReportAndJobLogSettings) {
    QTemporaryDir dir;
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    store.set("hash.dat_path", "/dats/redump");
    store.set("hash.log_log", false);
    store.set("hash.log_json", true);
    store.set("hash.log_svg", true);
    // A relative folder is resolved against the folder of the settings file, so "logs" becomes
    // tessaly/logs under the temporary folder; the absolute log folder on the next line is used as
    // it is.
    store.set("output.hash_output_dir", "logs");
    store.set("output.log_output_dir", "/var/tessaly");
    store.set("app.log_level", "warning");
    store.set("log.compress", false);

    const JobOptions hash = buildJobRequest(ChdOperation::hash, {}, store).options;
    EXPECT_EQ(hash.datPath, "/dats/redump");
    // The flags are in the order log, JSON, SVG, each taken from its own key.
    EXPECT_EQ(hash.reports, (ReportKinds{false, true, true}));
    EXPECT_EQ(hash.reportsTo, OutputPlace::fixedAt(dir.path() + "/tessaly/logs")) << "beside the settings file";
    // Hash still saves its job log although hash.log_log is off, as that key governs only the
    // report. Extract loses its log together with compress, though no key named after extract was
    // set.
    const std::pair<ChdOperation, bool> saved[] = {{ChdOperation::read, true},
                                                   {ChdOperation::hash, true},
                                                   {ChdOperation::compress, false},
                                                   {ChdOperation::extract, false}};
    for (const auto& [operation, saveLog] : saved) {
        const JobOptions options = buildJobRequest(operation, {}, store).options;
        EXPECT_EQ(options.saveLog, saveLog) << operationName(operation);
        EXPECT_EQ(options.logTo, OutputPlace::fixedAt("/var/tessaly"));
        EXPECT_EQ(options.logLevel, LogLevel::warning);
    }
    EXPECT_EQ(buildJobRequest(ChdOperation::read, {}, store).options.datPath, QString()) << "only hash verifies";
}

// Every operation looks for parents in the folders a terminal run names, then in the setting's; only create names a
// parent for the CHDs it makes.
TEST(JobOptions, CarryWhereParentsAreAndTheParentOfNewChds) {
    QTemporaryDir dir;
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    // With nothing set, no operation gets a parent folder or a parent, which makes the values seen
    // further down the work of the keys and overrides.
    for (const ChdOperation operation :
         {ChdOperation::read, ChdOperation::hash, ChdOperation::extract, ChdOperation::compress}) {
        const JobOptions options = buildJobRequest(operation, {}, store).options;
        EXPECT_EQ(options.parentFolders, QStringList()) << operationName(operation);
        EXPECT_EQ(options.create.parent, QString());
    }
    // The blank entry is skipped and the others keep their order; the parent path on the next line
    // is trimmed.
    store.setList(QStringLiteral("app.parent_dirs"), {"/parents", " ", "/more"});
    store.set("compress.parent", " /base.chd ");
    JobOverrides overrides;
    EXPECT_EQ(buildJobRequest(ChdOperation::hash, {}, store).options.parentFolders, QStringList({"/parents", "/more"}));
    EXPECT_EQ(buildJobRequest(ChdOperation::compress, {}, store).options.create.parent, "/base.chd");
    EXPECT_EQ(buildJobRequest(ChdOperation::extract, {}, store).options.create.parent, QString());

    // The two overrides work differently: the folders are put in front of the saved ones, giving
    // /asked, /parents, /more, whereas the parent replaces the saved /base.chd.
    overrides.parentFolders = QStringList{"/asked"};
    overrides.parent = "/other.chd";
    const JobOptions asked = buildJobRequest(ChdOperation::compress, {}, store, overrides).options;
    EXPECT_EQ(asked.parentFolders, QStringList({"/asked", "/parents", "/more"}));
    EXPECT_EQ(asked.create.parent, "/other.chd");
}
