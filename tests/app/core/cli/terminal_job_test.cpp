/*
 * Checks how options given on the command line are laid over the settings file when a job request
 * is built. A test makes a command, by hand or through the command line parser, and a helper
 * writes the settings text to a temporary file, loads it and builds the request from both. The
 * tests then read the request's options: what the command gives must win, and what it leaves out
 * must keep the file's value. The settings store is a single shared instance, so the helper loads
 * it anew for each request.
 */
#include "../../qt_printers.h"
#include "cli/terminal_job.h"
#include "services/jobs/job_request_builder.h"
#include "services/settings/settings_store.h"
#include "services/settings/settings_table.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The request a job of `command` gets from a settings file holding `file` (none: the defaults).
JobRequest requestFor(const TerminalCommand& command, const QByteArray& file = {}) {
    // The folder is removed on return, which is fine because the request is returned by value and
    // the store has read the file by then.
    QTemporaryDir dir;
    const QString path = dir.filePath("tessaly.toml");
    // With no text the file is not created, so the load below meets a missing path and the
    // defaults apply. Otherwise the QFile goes out of scope at the end of this block, which
    // flushes the text before it is loaded.
    if (!file.isEmpty()) {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    SettingsStore& store = SettingsStore::instance();
    store.loadFile(path);
    return buildJobRequest(command.operation, {}, store, TerminalJob::overridesOf(command));
}

// Sets the operation first and then lets the caller change the rest, so a test spells out just the
// overrides it is about.
TerminalCommand commandOf(ChdOperation operation, const std::function<void(TerminalCommand&)>& change) {
    TerminalCommand command;
    command.operation = operation;
    change(command);
    return command;
}

TEST(TerminalJobSettings, TheOutputDirIsTheRunningOperationsFolderMadeAbsolute) {
    const QString here = QDir::currentPath();
    // The folder pointer is captured by value, since the inner lambda outlives this call's
    // parameters only through its own copy.
    const auto outputTo = [](ChdOperation operation, const char* folder) {
        return commandOf(operation, [folder](TerminalCommand& c) { c.overrides.outputFolder = folder; });
    };
    // One output folder option serves all operations, so it must land in the field of the
    // operation that runs: createTo, extractTo or reportsTo.
    EXPECT_EQ(requestFor(outputTo(ChdOperation::compress, "/x/new")).options.createTo, OutputPlace::fixedAt("/x/new"));
    EXPECT_EQ(requestFor(outputTo(ChdOperation::extract, "desktop")).options.extractTo,
              OutputPlace::fixedAt(here + "/desktop"))
        << "a relative folder is the working folder's, never a folder setting's word";
    EXPECT_EQ(requestFor(outputTo(ChdOperation::hash, "/r")).options.reportsTo, OutputPlace::fixedAt("/r"));
    // The same hash command must leave the folder for created files at its default.
    EXPECT_EQ(requestFor(outputTo(ChdOperation::hash, "/r")).options.createTo, OutputPlace::besideInput());
}

TEST(TerminalJobSettings, CodecTextMapsToTheCompChoiceOrTheCustomLiteList) {
    // Both files name a codec of their own that the command has to displace. With "best" over the
    // custom file the list must also come out empty, or the file's "huff" would linger beside a
    // mode that does not use it.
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
        // Goes through the real parser, so the codec text is checked all the way from the argument
        // to the create options.
        const TerminalCommand command = CommandLine::parse({"create", "--codec", c.codec, "a.cue"}).command;
        const CreateOptions create = requestFor(command, c.file).options.create;
        EXPECT_EQ(create.codecMode, c.mode) << c.codec << " over " << c.file.toStdString();
        EXPECT_EQ(create.codecList, c.list) << c.codec;
    }
}

TEST(TerminalJobSettings, TargetVerifyDatAndAlgorithmsOverrideTheFile) {
    const QByteArray file = "[compress]\ntarget = \"psp\"\nverify = true\n[hash]\ndat_path = \"/old.xml\"\n"
                            "algorithms = [\"crc32\"]\n";
    const CreateOptions create = requestFor(commandOf(ChdOperation::compress,
                                                      [](TerminalCommand& c) {
                                                          // These are values that could be mistaken for "not
                                                          // given". The file says "psp" and true, so an
                                                          // override dropped on the way would show up as one
                                                          // of those.
                                                          c.overrides.target = CompressTarget::none;
                                                          c.overrides.verify = false;
                                                      }),
                                            file)
                                     .options.create;
    EXPECT_EQ(create.target, CompressTarget::none);
    EXPECT_FALSE(create.verify);
    EXPECT_EQ(requestFor(commandOf(ChdOperation::compress, [](TerminalCommand&) {}), file).options.create.target,
              CompressTarget::psp)
        << "what the command leaves out keeps the file's value";

    const JobOptions hash = requestFor(commandOf(ChdOperation::hash,
                                                 [](TerminalCommand& c) {
                                                     c.overrides.datPath = "/dats/new.xml";
                                                     // The list replaces the file's "crc32" and is not
                                                     // added to it, and its order is kept.
                                                     c.overrides.algorithms = {HashAlgorithm::xxh3, HashAlgorithm::md5};
                                                 }),
                                       file)
                                .options;
    EXPECT_EQ(hash.datPath, "/dats/new.xml");
    EXPECT_EQ(hash.algorithms, QList<HashAlgorithm>({HashAlgorithm::xxh3, HashAlgorithm::md5}));
}

} // namespace
