#include "../../qt_printers.h"
#include "cli/terminal_overrides.h"
#include "services/jobs/job_request_builder.h"
#include "services/settings/settings_store.h"
#include "services/settings/settings_table.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A run in the working folder with a settings file read.
RunPlaces withSettingsFile() {
    return {true, QDir::currentPath(), QStringLiteral("/home/u/.config/tessaly/tessaly.toml")};
}

// The request a job of `command` gets from a settings file holding `file` (none: the defaults).
JobRequest requestFor(const TerminalCommand& command, const QByteArray& file = {},
                      const RunPlaces& places = withSettingsFile()) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tessaly.toml");
    if (!file.isEmpty()) {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    SettingsStore& store = SettingsStore::instance();
    store.loadFile(path);
    return buildJobRequest(command.operation, {}, store, terminalOverrides(command, places));
}

TerminalCommand commandOf(ChdOperation operation, const std::function<void(TerminalCommand&)>& change) {
    TerminalCommand command;
    command.operation = operation;
    change(command);
    return command;
}

TEST(TerminalJobSettings, TheOutputDirIsTheRunningOperationsFolderMadeAbsolute) {
    const QString here = QDir::currentPath();
    const auto outputTo = [](ChdOperation operation, const char* folder) {
        return commandOf(operation, [folder](TerminalCommand& c) { c.overrides.outputFolder = folder; });
    };
    EXPECT_EQ(requestFor(outputTo(ChdOperation::compress, "/x/new")).options.createTo, OutputPlace::fixedAt("/x/new"));
    EXPECT_EQ(requestFor(outputTo(ChdOperation::extract, "desktop")).options.extractTo,
              OutputPlace::fixedAt(here + "/desktop"))
        << "a relative folder is the working folder's, never a folder setting's word";
    EXPECT_EQ(requestFor(outputTo(ChdOperation::hash, "/r")).options.reportsTo, OutputPlace::fixedAt("/r"));
    EXPECT_EQ(requestFor(outputTo(ChdOperation::hash, "/r")).options.createTo, OutputPlace::besideInput());
}

TEST(TerminalJobSettings, CodecTextMapsToTheCompChoiceOrTheCustomLiteList) {
    const QByteArray customFile = "[compress]\nlite_codec = \"custom\"\nlite_codec_list = \"huff\"\n";
    const QByteArray chdmanFile = "[compress]\ncomp_codec = \"chdman\"\n";
    const struct {
        const char* codec;
        QByteArray file;
        CodecMode mode;
        const char* list;
    } cases[] = {
        {"best", customFile, CodecMode::best, ""},
        {"chdman", {}, CodecMode::chdman, ""},
        {"auto", chdmanFile, CodecMode::automatic, ""},
        {"auto", customFile, CodecMode::automatic, ""},
        {"zstd,lzma", chdmanFile, CodecMode::custom, "zstd,lzma"},
        {"flac", {}, CodecMode::custom, "flac"},
    };
    for (const auto& c : cases) {
        const TerminalCommand command = CommandLine::parse({"create", "--codec", c.codec, "a.cue"}).command;
        const CreateOptions create = requestFor(command, c.file).options.create;
        EXPECT_EQ(create.codecMode, c.mode) << c.codec << " over " << c.file.toStdString();
        EXPECT_EQ(create.codecList, c.list) << c.codec;
    }
}

TEST(TerminalJobSettings, TargetVerifyUnitDatAndAlgorithmsOverrideTheFile) {
    const QByteArray file = "[compress]\ntarget = \"psp\"\nverify = true\nunit_size = \"512\"\n[hash]\n"
                            "dat_path = \"/old.xml\"\nalgorithms = [\"crc32\"]\n";
    const CreateOptions create = requestFor(commandOf(ChdOperation::compress,
                                                      [](TerminalCommand& c) {
                                                          c.overrides.target = CompressTarget::none;
                                                          c.overrides.verify = false;
                                                          c.overrides.unitSize = 2048;
                                                      }),
                                            file)
                                     .options.create;
    EXPECT_EQ(create.target, CompressTarget::none);
    EXPECT_FALSE(create.verify);
    EXPECT_EQ(create.unitSize, 2048);
    EXPECT_EQ(requestFor(commandOf(ChdOperation::compress, [](TerminalCommand&) {}), file).options.create.unitSize,
              512);
    EXPECT_EQ(requestFor(commandOf(ChdOperation::compress, [](TerminalCommand&) {}), file).options.create.target,
              CompressTarget::psp)
        << "what the command leaves out keeps the file's value";

    const JobOptions hash = requestFor(commandOf(ChdOperation::hash,
                                                 [](TerminalCommand& c) {
                                                     c.overrides.datPath = "/dats/new.xml";
                                                     c.overrides.algorithms = {HashAlgorithm::xxh3, HashAlgorithm::md5};
                                                 }),
                                       file)
                                .options;
    EXPECT_EQ(hash.datPath, "/dats/new.xml");
    EXPECT_EQ(hash.algorithms, QList<HashAlgorithm>({HashAlgorithm::xxh3, HashAlgorithm::md5}));
}

TEST(TerminalJobSettings, SwitchesForThisRunOverrideTheFileEitherWay) {
    const QByteArray on = "[compress]\ntrash_sources = true\n[hash]\nrename_to_dat = true\n";
    const QByteArray off = "[compress]\ntrash_sources = false\n[hash]\nrename_to_dat = false\n";
    const struct {
        const char* option;
        QByteArray file;
        bool trash;
        bool rename;
    } cases[] = {
        {"", on, true, true},
        {"", off, false, false},
        {"--no-trash-sources", on, false, true},
        {"--trash-sources", off, true, false},
        {"--no-rename-to-dat", on, true, false},
        {"--rename-to-dat", off, false, true},
    };
    for (const auto& c : cases) {
        const bool forHash = QByteArray(c.option).contains("rename");
        QStringList arguments{forHash ? "hash" : "create"};
        if (*c.option)
            arguments << c.option;
        const TerminalCommand command = CommandLine::parse(arguments << "x").command;
        const JobOptions options = requestFor(command, c.file).options;
        EXPECT_EQ(options.trashSources, forHash ? false : c.trash) << c.option;
        EXPECT_EQ(options.renameToDat, forHash ? c.rename : false) << c.option;
    }
}

TEST(TerminalJobSettings, RehashDryRunAndVerboseReachTheJob) {
    const JobOptions hash =
        requestFor(CommandLine::parse({"hash", "--rehash", "--verbose", "x"}).command, "[app]\nlog_level = \"error\"\n")
            .options;
    EXPECT_TRUE(hash.rehash);
    EXPECT_EQ(hash.logLevel, LogLevel::debug);
    EXPECT_FALSE(requestFor(CommandLine::parse({"hash", "x"}).command).options.rehash);

    const JobOptions dry = requestFor(CommandLine::parse({"hash", "--dry-run", "--log", "x"}).command,
                                      "[hash]\nlog_json = true\nlog_svg = true\n")
                               .options;
    EXPECT_TRUE(dry.dryRun);
    EXPECT_FALSE(dry.saveLog) << "a dry run writes nothing";
    EXPECT_EQ(dry.reports, ReportKinds({false, false, false}));
    EXPECT_EQ(dry.verifiedFilesPath, "");
}

// Where the files of a run go, by whether a settings file was read and what the command says. The file given here
// asks for every log and report and puts them in folders of its own.
TEST(TerminalJobSettings, LogsReportsAndTheDatabaseGoWhereTheRunsTableSays) {
    const QString here = QDir::currentPath();
    const QByteArray file = "[output]\nhash_output_dir = \"/saved/reports\"\nlog_output_dir = \"logs\"\n"
                            "[log]\nread = true\nhash = false\n";
    const QString usualFolder = "/home/u/.config/tessaly";
    const OutputPlace besideUsual = OutputPlace::fixedAt(usualFolder + "/logs");
    const struct {
        const char* name;
        bool settingsFile;
        QStringList arguments;
        bool saveLog;
        OutputPlace logTo;
        OutputPlace reportsTo; // hash only
    } cases[] = {
        {"file, read", true, {"read"}, true, besideUsual, {}},
        {"file, read --no-log", true, {"read", "--no-log"}, false, besideUsual, {}},
        {"file, hash", true, {"hash"}, false, besideUsual, OutputPlace::fixedAt("/saved/reports")},
        {"file, hash --log", true, {"hash", "--log"}, true, besideUsual, OutputPlace::fixedAt("/saved/reports")},
        {"file, hash --output-dir",
         true,
         {"hash", "--output-dir", "mine"},
         false,
         besideUsual,
         OutputPlace::fixedAt(here + "/mine")},
        {"none, read", false, {"read"}, false, OutputPlace::fixedAt(here), {}},
        {"none, read --log", false, {"read", "--log"}, true, OutputPlace::fixedAt(here), {}},
        {"none, hash", false, {"hash"}, false, OutputPlace::fixedAt(here), OutputPlace::fixedAt(here)},
        {"none, hash --log --output-dir",
         false,
         {"hash", "--log", "--output-dir", "/r"},
         true,
         OutputPlace::fixedAt(here),
         OutputPlace::fixedAt("/r")},
    };
    for (const auto& c : cases) {
        const TerminalCommand command = CommandLine::parse(c.arguments + QStringList{"x"}).command;
        const RunPlaces places{c.settingsFile, here, usualFolder + "/tessaly.toml"};
        const JobOptions options = requestFor(command, c.settingsFile ? file : QByteArray(), places).options;
        EXPECT_EQ(options.saveLog, c.saveLog) << c.name;
        EXPECT_EQ(options.logTo, c.logTo) << c.name;
        if (command.operation == ChdOperation::hash) {
            EXPECT_EQ(options.reportsTo, c.reportsTo) << c.name;
            EXPECT_EQ(options.verifiedFilesPath, usualFolder + "/verified_files.sqlite")
                << c.name << ": never beside a --settings file";
        }
    }
}

} // namespace
