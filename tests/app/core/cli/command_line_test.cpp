/*
 * Checks how terminal arguments become a command, an error message or a decision to open the
 * window. Two tables drive most of it: ValidCase rows pair arguments with the full command
 * expected from CommandLine::parse, and ErrorCase rows pair them with a text the error must
 * contain. commandWith() builds the expected commands from a default one plus a small change.
 * Plain tests after the tables cover help and version, the choice between window and terminal, and
 * the usage text. To cover a new option, add a row for its accepted form, one for each way it can
 * be refused, and its name in the usage list.
 */
#include "../../qt_printers.h"
#include "cli/command_line.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Builds an expected command: a default TerminalCommand with operation and paths set, then
// whatever `change` alters. Rows therefore spell out just the fields their options are meant to
// touch.
TerminalCommand commandWith(ChdOperation operation, QStringList paths,
                            const std::function<void(TerminalCommand&)>& change = {}) {
    TerminalCommand command;
    command.operation = operation;
    command.paths = std::move(paths);
    // Rows without options leave `change` empty, and calling an empty std::function would throw
    // std::bad_function_call.
    if (change)
        change(command);
    return command;
}

// One accepted command line. `name` becomes part of the test's name, so it must be unique in the
// table and made of letters and digits.
struct ValidCase {
    const char* name;
    QStringList arguments;
    TerminalCommand expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its output
// instead of the raw bytes of the struct.
void PrintTo(const ValidCase& c, std::ostream* out) {
    *out << c.name;
}

// Empty on purpose: it ties the parameter type to the TEST_P below and to the table instantiated
// for it.
class CommandLineValid : public testing::TestWithParam<ValidCase> {};

TEST_P(CommandLineValid, ParsesToTheCommand) {
    const CommandLine::Parsed parsed = CommandLine::parse(GetParam().arguments);
    // ASSERT rather than EXPECT: without the run action there is no command worth comparing, and
    // the parser's own message explains the failure.
    ASSERT_EQ(parsed.action, CommandLine::Action::run) << parsed.error;
    // Compares whole commands instead of single fields, so a row's expected value has to include
    // every change its arguments cause.
    EXPECT_EQ(parsed.command, GetParam().expected);
}

// Besides single options, the rows pin rules of reading. The word create maps to the compress
// operation. Paths keep their blanks (" a.chd " stays as typed), while the unit size " 2448" is
// read as 2448. A lone "-" is a path. After the first "--" everything is a path, so "--json", "-h"
// and even a second "--" end up in the path list.
INSTANTIATE_TEST_SUITE_P(
    CommandLineForms, CommandLineValid,
    testing::Values(
        ValidCase{"read", {"read", "a.chd", "b.chd"}, commandWith(ChdOperation::read, {"a.chd", "b.chd"})},
        ValidCase{"createIsCompress", {"create", "a.cue"}, commandWith(ChdOperation::compress, {"a.cue"})},
        ValidCase{"everyCreateOption",
                  {"create", "--output-dir", "out", "--target=ps2-android", "--codec", " zstd, lzma ,", "--no-verify",
                   "a.cue"},
                  commandWith(ChdOperation::compress, {"a.cue"},
                              [](TerminalCommand& c) {
                                  // A value may follow as its own argument, as here, or be joined
                                  // with "=", as in --target=ps2-android.
                                  c.overrides.outputFolder = "out";
                                  c.overrides.target = CompressTarget::ps2Android;
                                  // A list of codec names sets two fields, the custom mode and the
                                  // list; a mode word such as BEST in the next row sets the mode
                                  // alone.
                                  c.overrides.codecMode = CodecMode::custom;
                                  // " zstd, lzma ," loses the blanks around its names, and the
                                  // trailing comma adds no empty entry.
                                  c.overrides.codecList = "zstd,lzma";
                                  c.overrides.verify = false;
                              })},
        ValidCase{"codecModeAnyCase",
                  {"create", "--codec", "BEST", "a.cue"},
                  commandWith(ChdOperation::compress, {"a.cue"},
                              [](TerminalCommand& c) { c.overrides.codecMode = CodecMode::best; })},
        ValidCase{
            "unitSizeForRawData",
            {"create", "--unit-size", " 2448", "data.dat"},
            commandWith(ChdOperation::compress, {"data.dat"}, [](TerminalCommand& c) { c.overrides.unitSize = 2448; })},
        ValidCase{"targetNone",
                  {"create", "--target", "none", "a.cue"},
                  commandWith(ChdOperation::compress, {"a.cue"},
                              [](TerminalCommand& c) { c.overrides.target = CompressTarget::none; })},
        ValidCase{
            "hashOptionsBeforeTheCommand",
            {"--json", "--settings", "s.toml", "hash", "--dat", "d.xml", "--algorithms", "md5,SHA1,md5", "x"},
            commandWith(ChdOperation::hash, {"x"},
                        [](TerminalCommand& c) {
                            // Options may stand before the command word. The parser has to take
                            // s.toml as the value of --settings, or it would be mistaken for the
                            // command.
                            c.json = true;
                            c.settingsFile = "s.toml";
                            c.overrides.datPath = "d.xml";
                            // From "md5,SHA1,md5": upper case is accepted and the repeated md5
                            // counts once.
                            c.overrides.algorithms = QList<HashAlgorithm>{HashAlgorithm::md5, HashAlgorithm::sha1};
                        })},
        ValidCase{"extractOutputDir",
                  {"extract", "x.chd", "--output-dir=/tmp/o"},
                  commandWith(ChdOperation::extract, {"x.chd"},
                              [](TerminalCommand& c) { c.overrides.outputFolder = "/tmp/o"; })},
        ValidCase{"parentsForEveryCommand",
                  {"hash", "--parent-dir", "/p", "x.chd", "--parent-dir=q"},
                  commandWith(ChdOperation::hash, {"x.chd"},
                              [](TerminalCommand& c) {
                                  // A repeated --parent-dir adds to the list instead of replacing
                                  // it, in the order typed, and it may come after a path.
                                  c.overrides.parentFolders = QStringList{"/p", "q"};
                              })},
        ValidCase{"createWithAParent",
                  {"create", "--parent", "base.chd", "--parent-dir", "/p", "a.cue"},
                  commandWith(ChdOperation::compress, {"a.cue"},
                              [](TerminalCommand& c) {
                                  // --parent names one file and --parent-dir a folder to add, so
                                  // they fill separate fields and can be given together.
                                  c.overrides.parent = "base.chd";
                                  c.overrides.parentFolders = QStringList{"/p"};
                              })},
        ValidCase{"doubleDashEndsOptions",
                  {"read", "--", "--json", "-h", "--"},
                  commandWith(ChdOperation::read, {"--json", "-h", "--"})},
        ValidCase{"loneDashIsAPath", {"read", "-"}, commandWith(ChdOperation::read, {"-"})},
        ValidCase{"pathsAsTyped", {"read", " a.chd ", "\tb"}, commandWith(ChdOperation::read, {" a.chd ", "\tb"})},
        ValidCase{"everyNewHashOption",
                  {"hash", "--rehash", "--dry-run", "--rename-to-dat", "--no-log", "-q", "--shard", "2/3", "x"},
                  commandWith(ChdOperation::hash, {"x"},
                              [](TerminalCommand& c) {
                                  c.overrides.rehash = true;
                                  c.overrides.dryRun = true;
                                  c.overrides.renameToDat = true;
                                  c.overrides.saveLog = false;
                                  // -q is the short form of --quiet; the noFormsTurnOff row uses
                                  // the long one.
                                  c.verbosity = TerminalCommand::Verbosity::quiet;
                                  // "2/3" is read as index 2 of count 3, in that order.
                                  c.shard = InputShard{2, 3};
                              })},
        ValidCase{"everyNewCreateOption",
                  {"create", "--trash-sources", "--no-trash-sources", "--log", "--verbose", "--shard=1/1", "a"},
                  commandWith(ChdOperation::compress, {"a"},
                              [](TerminalCommand& c) {
                                  // --trash-sources comes first and --no-trash-sources second; the
                                  // later one wins, so the result is false.
                                  c.overrides.trashSources = false;
                                  c.overrides.saveLog = true;
                                  c.verbosity = TerminalCommand::Verbosity::verbose;
                                  // The smallest shard that is valid, here in the joined form
                                  // --shard=1/1.
                                  c.shard = InputShard{1, 1};
                              })},
        ValidCase{"noFormsTurnOff",
                  {"hash", "--no-rename-to-dat", "-v", "--quiet", "x"},
                  commandWith(ChdOperation::hash, {"x"},
                              [](TerminalCommand& c) {
                                  c.overrides.renameToDat = false;
                                  // -v is followed by --quiet, and again the last one given
                                  // decides.
                                  c.verbosity = TerminalCommand::Verbosity::quiet;
                              })}),
    [](const testing::TestParamInfo<ValidCase>& info) { return info.param.name; });

// Help and version are recognised even when the rest would be a usage error: create with --help
// but no path gives help, not a complaint about the missing path. The doubleDashEndsOptions row
// shows the limit, as -h after "--" is a path.
TEST(CommandLine, HelpAndVersionWinWhereverTheyStand) {
    const std::pair<QStringList, CommandLine::Action> cases[] = {
        {{"--help"}, CommandLine::Action::help},
        {{"-h"}, CommandLine::Action::help},
        {{"create", "--target", "pc", "--help"}, CommandLine::Action::help},
        {{"read", "-h", "x"}, CommandLine::Action::help},
        {{"--version"}, CommandLine::Action::version},
        {{"hash", "--version"}, CommandLine::Action::version},
    };
    for (const auto& [arguments, action] : cases)
        EXPECT_EQ(CommandLine::parse(arguments).action, action) << arguments.join(' ');
}

// One refused command line, with the same naming rule as ValidCase.
struct ErrorCase {
    const char* name;
    QStringList arguments;
    const char* named; // what the message names
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineError : public testing::TestWithParam<ErrorCase> {};

// Checks for a piece of the message, not all of it, so the wording around the named option or
// value can change without breaking a row.
TEST_P(CommandLineError, IsAUsageErrorNamingTheFault) {
    const CommandLine::Parsed parsed = CommandLine::parse(GetParam().arguments);
    EXPECT_EQ(parsed.action, CommandLine::Action::usageError);
    EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(GetParam().named))) << parsed.error;
}

// Rows cover no command, no path, unknown names, missing or unwanted values, and options given to
// a command they do not belong to. An empty value as in --dat= counts as missing, and a list of
// bare commas as holding nothing. Numbers are tried just outside their limits: unit sizes 0 and
// 1048577 around the range 1 to 1048576, shards 0/3 and 4/3 around 1 to 3. compress is refused as
// a command word although the operation has that name.
INSTANTIATE_TEST_SUITE_P(
    CommandLineFaults, CommandLineError,
    testing::Values(
        ErrorCase{"nothing", {}, "no command"}, ErrorCase{"onlyOptions", {"--json"}, "no command"},
        ErrorCase{"unknownCommand", {"compress", "a"}, "'compress'"},
        ErrorCase{"noPaths", {"create"}, "create needs at least one PATH"},
        ErrorCase{"noPathsAfterOptions", {"hash", "--json", "--"}, "hash needs at least one PATH"},
        ErrorCase{"unknownOption", {"read", "--fast", "a"}, "'--fast'"},
        ErrorCase{"unknownShortOption", {"read", "-x", "a"}, "'-x'"},
        ErrorCase{"missingValue", {"create", "a", "--output-dir"}, "--output-dir needs a value"},
        ErrorCase{"emptyValue", {"hash", "--dat=", "a"}, "--dat needs a value"},
        ErrorCase{"valueOnAFlag", {"create", "--no-verify=yes", "a"}, "--no-verify takes no value"},
        ErrorCase{"unknownTarget", {"create", "--target", "dreamcast", "a"}, "'dreamcast'"},
        ErrorCase{"targetKeysListed", {"create", "--target", "x", "a"}, "ps2-android"},
        ErrorCase{"unknownAlgorithm", {"hash", "--algorithms", "sha1,blake3", "a"}, "'blake3'"},
        ErrorCase{"noAlgorithm", {"hash", "--algorithms", ",", "a"}, "--algorithms needs"},
        ErrorCase{"noCodec", {"create", "--codec", ",,", "a"}, "--codec needs"},
        ErrorCase{"outputDirForRead", {"read", "--output-dir", "o", "a"}, "--output-dir is not for read"},
        ErrorCase{"targetForHash", {"hash", "--target", "pc", "a"}, "--target is not for hash"},
        ErrorCase{"codecForExtract", {"extract", "--codec", "best", "a"}, "--codec is not for extract"},
        ErrorCase{"noVerifyForRead", {"read", "--no-verify", "a"}, "--no-verify is not for read"},
        ErrorCase{"datForCreate", {"create", "a", "--dat", "d"}, "--dat is not for create"},
        ErrorCase{"algorithmsForExtract", {"extract", "--algorithms", "md5", "a"}, "--algorithms is not for extract"},
        ErrorCase{"unitSizeNotANumber",
                  {"create", "--unit-size", "big", "a"},
                  "--unit-size needs a number of bytes from 1 to 1048576, not 'big'"},
        ErrorCase{"unitSizeZero", {"create", "--unit-size=0", "a"}, "not '0'"},
        ErrorCase{"unitSizeOverAHunk", {"create", "--unit-size", "1048577", "a"}, "not '1048577'"},
        ErrorCase{"unitSizeForExtract", {"extract", "--unit-size", "512", "a"}, "--unit-size is not for extract"},
        ErrorCase{"shardNotKOfN", {"create", "--shard", "3", "a"}, "--shard needs K/N"},
        ErrorCase{"shardPastN", {"create", "--shard=4/3", "a"}, "'4/3'"},
        ErrorCase{"shardZero", {"create", "--shard", "0/3", "a"}, "'0/3'"},
        ErrorCase{"rehashForCreate", {"create", "--rehash", "a"}, "--rehash is not for create"},
        ErrorCase{"dryRunForRead", {"read", "--dry-run", "a"}, "--dry-run is not for read"},
        ErrorCase{"trashForHash", {"hash", "--trash-sources", "a"}, "--trash-sources is not for hash"},
        ErrorCase{"renameForCreate", {"create", "--no-rename-to-dat", "a"}, "--no-rename-to-dat is not for create"},
        ErrorCase{"logTakesNoValue", {"read", "--log=yes", "a"}, "--log takes no value"},
        ErrorCase{"parentForHash", {"hash", "--parent", "p.chd", "a"}, "--parent is not for hash"},
        ErrorCase{"emptyParentDir", {"read", "--parent-dir=", "a"}, "--parent-dir needs a value"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Decides between window and terminal: no arguments, or only Qt's own and the session manager's,
// open the window, and anything left over means terminal use. An option that takes a value
// swallows the next argument, so in "-qwindowtitle read" the word read is a title and not the
// command. In "-session x read a.chd" x is swallowed, but read remains, so no window opens.
// "-sessionx" shows that a matching prefix is not enough.
TEST(CommandLine, QtAndSessionArgumentsAloneOpenTheWindow) {
    const std::pair<QStringList, bool> cases[] = {
        {{}, true},
        {{"-session", "1012abcdef"}, true},
        {{"-style", "fusion", "-reverse"}, true},
        {{"-style=fusion"}, true},
        {{"--style", "fusion", "-platform", "offscreen"}, true},
        {{"-qwindowtitle", "read", "-session=x"}, true},
        {{"read", "a.chd"}, false},
        {{"--help"}, false},
        {{"-session", "x", "read", "a.chd"}, false},
        {{"--settings", "s.toml"}, false},
        {{"a.chd"}, false},
        {{"-sessionx"}, false},
    };
    for (const auto& [arguments, window] : cases)
        EXPECT_EQ(CommandLine::opensWindow(arguments), window) << arguments.join(' ');
}

// The list is kept by hand, so a new command or option goes unchecked until it is added here.
// Besides options it holds value names such as xxh3, a file name and the labels of output lines,
// which the usage text has to mention as well.
TEST(CommandLine, UsageNamesEveryCommandAndOption) {
    const QString usage = CommandLine::usage();
    for (const char* word : {"read",
                             "create",
                             "extract",
                             "hash",
                             "--output-dir",
                             "--target",
                             "--codec",
                             "--dat",
                             "--algorithms",
                             "--unit-size",
                             "--no-verify",
                             "--parent",
                             "--parent-dir",
                             "--settings",
                             "--json",
                             "--help",
                             "-h",
                             "--version",
                             "--",
                             "no-zstd",
                             "xxh3",
                             "--rehash",
                             "--dry-run",
                             "--quiet",
                             "-q",
                             "--verbose",
                             "-v",
                             "--log",
                             "--no-log",
                             "--trash-sources",
                             "--no-trash-sources",
                             "--rename-to-dat",
                             "--no-rename-to-dat",
                             "--shard",
                             "Files:",
                             "verified_files.sqlite",
                             "Report: ",
                             "Audit: ",
                             "Log: "})
        EXPECT_TRUE(usage.contains(QLatin1String(word))) << word;
}

} // namespace
