/*
 * Tests the settings text format in both directions and the store that loads, changes and saves
 * it. Parsing and composing are static and work on plain lists of entries. The store is one shared
 * instance, so each test that uses it starts with load on a fresh temporary folder, which replaces
 * what the test before left in it. load takes three places (the program's folder, an optional
 * application data folder and a support folder) and picks the settings file from them. Saving
 * gives a future whose text is empty on success.
 */
#include "../../qt_printers.h"
#include "../../test_files.h"
#include "services/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Value = SettingsStore::Value;

using Entries = std::vector<SettingsStore::Entry>;

namespace {

// Blocks until the save has ended and returns its error text, which is empty on success.
QString waitForSave(SettingsStore& store) {
    QFuture<QString> future = store.save();
    future.waitForFinished();
    return future.result();
}

struct ParseCase {
    // Printed when the case fails, as the entries alone would not tell which rule broke.
    const char* name;
    QString text;
    Entries expected;
};

} // namespace

// Entries are named "section.key" and stay in file order. A value is a flag for the exact words
// true and false, a list when it is bracketed, and otherwise text, so 42 stays "42".
TEST(SettingsFileReader, FollowsTheLineAndValueRules) {
    const QStringList none;
    // Escapes are undone in quoted list items but not in plain values: the item "C:\\d" becomes
    // C:\d, while the plain value "a \" b" loses its outer quotes and keeps the backslash.
    const std::vector<ParseCase> cases = {
        {"crlf and lf read alike", "[a]\r\nx = 1\r\ny = \"two\"\r\n", {{"a.x", "1"}, {"a.y", "two"}}},
        {"bom, tabs and comments", "\xEF\xBB\xBF# c = 1\n\t[s]\t\n  # [t]\n k\t=\tv  \n", {{"s.k", "v"}}},
        {"header spaces are kept", "[ a ]\nk = 1\n[a]\nk = 2\n", {{" a .k", "1"}, {"a.k", "2"}}},
        {"a bracketed line is a header even with =", "[x=1]\nk=v\n", {{"x=1.k", "v"}}},
        {"flags are case-sensitive",
         "[s]\na = true\nb = false\nc = True\n",
         {{"s.a", true}, {"s.b", false}, {"s.c", "True"}}},
        {"list items lose quotes, blanks and empties",
         "[h]\nl = [\"sha1\", md5 ,, 'x' , \"\" , a\"b]\n",
         {{"h.l", QStringList{"sha1", "md5", "'x'", "ab"}}}},
        {"quoted list items keep commas and escaped quotes and backslashes",
         "[h]\nl = [\"/games, old\", \"say \\\"hi\\\"\" , \"C:\\\\d\"]\n",
         {{"h.l", QStringList{"/games, old", "say \"hi\"", "C:\\d"}}}},
        {"empty list", "[h]\nl = []\n", {{"h.l", none}}},
        {"quotes without escapes",
         "[q]\nd = \"a \\\" b\"\ns = 'it''s'\nn = 42\ne =\n",
         {{"q.d", "a \\\" b"}, {"q.s", "it''s"}, {"q.n", "42"}, {"q.e", ""}}},
        {"a trailing remark stays in the value", "[c]\nhunk = \"0\" # note\n", {{"c.hunk", "\"0\" # note"}}},
        {"keys before any header start with a dot", "k = v\n[s]\nk = w\n", {{".k", "v"}, {"s.k", "w"}}},
        {"dots in the name and the first = splits", "[a]\nb.c = x=y\n", {{"a.b.c", "x=y"}}},
        {"lines without = are ignored", "[a]\njunk\n=v\n", {{"a.", "v"}}},
        {"a lone quote is kept as it stands", "[a]\nq = \"\n", {{"a.q", "\""}}},
    };
    for (const ParseCase& c : cases) {
        const Entries got = SettingsStore::parseText(c.text);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SettingsFileWriter, WritesSectionsInFirstSeenOrderWithTypedValues) {
    // Sections are mixed on purpose: b.list must join b.one although a.flag stands between them.
    // The first dot ends the section, so c.sub.name becomes sub.name under [c]. Names without a
    // dot, or with nothing before it, have no section and are skipped.
    const Entries entries = {
        {"b.one", "1"},       {"a.flag", true},          {"b.list", QStringList{"x", "y"}}, {"nodot", "skipped"},
        {".lead", "skipped"}, {"a.quote", "say \"hi\""}, {"a.empty", QStringList{}},        {"c.sub.name", "v"},
    };
    // A quote inside plain text is written without an escape; reading strips just the outer pair,
    // so the text still comes back.
    EXPECT_EQ(SettingsStore::composeText(entries),
              QString("# Tessaly GUI Settings\n# Auto-generated \u2014 edit with care\n\n"
                      "[b]\none = \"1\"\nlist = [\"x\", \"y\"]\n\n"
                      "[a]\nflag = true\nquote = \"say \"hi\"\"\nempty = []\n\n"
                      "[c]\nsub.name = \"v\"\n\n"));
    EXPECT_EQ(SettingsStore::composeText({}),
              QString("# Tessaly GUI Settings\n# Auto-generated \u2014 edit with care\n\n"));
}

TEST(SettingsFileWriter, WhatIsWrittenReadsBack) {
    // Text that looks like a flag or a list survives because text is written in quotes: "true"
    // reads back as text, the bare false as a flag. The folders list relies on the escapes for its
    // quotes and backslashes, and on quoting for its comma and edge blanks.
    const Entries entries = {
        {"s.text", " in = side # [x] \\ "},
        {"s.looks_true", "true"},
        {"s.looks_list", "[a, b]"},
        {"s.flag", false},
        {"s.list", QStringList{"a b", "c"}},
        {"s.folders", QStringList{"/games, old", "say \"hi\"", "C:\\dir\\", " edge "}},
        {"my sec.a.b", "dots"},
    };
    EXPECT_EQ(SettingsStore::parseText(SettingsStore::composeText(entries)), entries);
}

TEST(SettingsStoreStore, GettersFallBackAndConvert) {
    QTemporaryDir dir;
    // The file lies in the program's folder, so this load is a portable one.
    writeAll(dir.path() + "/app/tessaly.toml",
             "[a]\ntext = hello\nbare = True\nflag = false\nlist = [x, y]\n[hash]\nalgorithms = sha1\n");
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/app", std::nullopt, dir.path() + "/support"});

    EXPECT_EQ(store.get("a.text", "d"), "hello");
    EXPECT_EQ(store.get("a.missing", "d"), "d");
    // The text getter converts other kinds instead of falling back to the default.
    EXPECT_EQ(store.get("a.flag", "d"), "false");
    EXPECT_EQ(store.get("a.list", "d"), "[x, y]");
    // The parser keeps True as text, yet getBool accepts it. Text that is no truth word, such as
    // hello, gives false even with a default of true; the default serves a missing key.
    EXPECT_TRUE(store.getBool("a.bare", false));
    EXPECT_FALSE(store.getBool("a.text", true));
    EXPECT_TRUE(store.getBool("a.missing", true));
    EXPECT_EQ(store.getList(QStringLiteral("hash.algorithms"), {"sha1"}), QStringList{"sha1"})
        << "a bare word is not a list";

    store.setList(QStringLiteral("hash.algorithms"), {});
    // The default must not step in here, or a list that was emptied could not stay empty.
    EXPECT_EQ(store.getList(QStringLiteral("hash.algorithms"), {"sha1"}), QStringList{})
        << "an empty list is returned as it is";
    store.set("a.text", "changed");
    EXPECT_EQ(store.entries().front().first, "app.mode") << "the portable mode is stored before the file is read";
    EXPECT_EQ(store.entries()[1].first, "a.text") << "a replaced value keeps its place";
}

TEST(SettingsStoreStore, ResolvesPortableAppDataAndFallbackLocations) {
    QTemporaryDir dir;
    const QString exe = dir.path() + "/exe";
    const QString support = dir.path() + "/support";
    QDir().mkpath(exe);
    SettingsStore& store = SettingsStore::instance();

    // No settings file lies beside the program yet, so the application data folder is used, with a
    // tessaly folder below it.
    store.load({exe, dir.path() + "/roaming", support});
    EXPECT_EQ(store.configPath(), dir.path() + "/roaming/tessaly/tessaly.toml");
    EXPECT_EQ(store.get("app.mode", ""), "install");
    // The defaults by section: app 2, output 3, hash 2, compress 4, extract 2 and result 1, which
    // makes 14. A new default changes this count here and in the loadFile test, and the text
    // expected from the first save.
    EXPECT_EQ(store.entries().size(), 14u);

    // QString() is an empty value that is present, unlike nullopt, so the path is built from an
    // empty folder name.
    store.load({exe, QString(), support});
    EXPECT_EQ(store.configPath(), "/tessaly/tessaly.toml") << "only the absence of APPDATA is tested";

    // The support folder takes the file directly, without a tessaly folder in between.
    store.load({exe, std::nullopt, support});
    EXPECT_EQ(store.configPath(), support + "/tessaly.toml");

    writeAll(exe + "/tessaly.toml", "[app]\nmode = \"custom\"\n");
    // A file beside the program wins even though an application data folder is given.
    store.load({exe, dir.path() + "/roaming", support});
    EXPECT_EQ(store.configPath(), exe + "/tessaly.toml");
    EXPECT_EQ(store.get("app.mode", ""), "custom") << "the file's own entry replaces the portable mark";
    EXPECT_EQ(store.entries().size(), 1u) << "no defaults are added when a file exists";
}

TEST(SettingsStoreStore, LoadsAGivenFileOrTheDefaultsWhereItIsMissing) {
    QTemporaryDir dir;
    const QString exe = dir.path() + "/exe";
    writeAll(exe + "/tessaly.toml", "[app]\nmode = \"custom\"\n");
    writeAll(dir.path() + "/given.toml", "[a]\nv = \"given\"\n");
    SettingsStore& store = SettingsStore::instance();
    // Starts portable so that loadFile has a state to clear: the flag, the path and the entries.
    store.load({exe, std::nullopt, dir.path()});
    ASSERT_TRUE(store.isPortable());

    store.loadFile(dir.path() + "/given.toml");
    EXPECT_EQ(store.configPath(), dir.path() + "/given.toml");
    EXPECT_FALSE(store.isPortable());
    // The whole list is compared, so this also shows that loadFile adds no app.mode entry of its
    // own.
    EXPECT_EQ(store.entries(), Entries({{"a.v", QString("given")}})) << "nothing of the file loaded before";

    // A missing file is no error: its path is kept for a later save and the install defaults are
    // loaded.
    store.loadFile(dir.path() + "/missing.toml");
    EXPECT_EQ(store.configPath(), dir.path() + "/missing.toml");
    EXPECT_EQ(store.get("app.mode", ""), "install");
    EXPECT_EQ(store.entries().size(), 14u);
}

TEST(SettingsStoreStore, DefaultsAreNotWrittenUntilSaveWhichCreatesTheFolder) {
    QTemporaryDir dir;
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/exe", dir.path() + "/roaming", dir.path() + "/support"});
    const QString path = dir.path() + "/roaming/tessaly/tessaly.toml";
    // load fills the defaults in memory and leaves the disk alone.
    EXPECT_FALSE(QFileInfo::exists(path));

    EXPECT_EQ(waitForSave(store), QString());
    // Compared byte by byte: \xE2\x80\x94 is the UTF-8 form of the dash in the header. Numbers are
    // stored as text and so written in quotes, while the flag split_bin is bare.
    EXPECT_EQ(readAll(path), QByteArray("# Tessaly GUI Settings\n# Auto-generated \xE2\x80\x94 edit with care\n\n"
                                        "[app]\nmode = \"install\"\nlog_level = \"info\"\n\n"
                                        "[output]\nextract_output_dir = \"\"\ncompress_output_dir = \"\"\n"
                                        "hash_output_dir = \"desktop\"\n\n"
                                        "[hash]\nalgorithms = [\"sha1\"]\noutput_format = \"text\"\n\n"
                                        "[compress]\ncodec = \"zstd\"\nhunk_size = \"0\"\nunit_size = \"0\"\n"
                                        "threads = \"0\"\n\n"
                                        "[extract]\nsplit_bin = true\ncue_style = \"chdman\"\n\n"
                                        "[result]\nformat = \"text\"\n\n"));
}

TEST(SettingsStoreStore, SavesInOrderAndLeavesNoPartialFile) {
    QTemporaryDir dir;
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    store.set("a.v", "first");
    QFuture<QString> first = store.save();
    // The value changes between two saves without waiting for the first. The file must end with
    // the later value, so the first write must not land after the second.
    store.set("a.v", "second");
    QFuture<QString> second = store.save();
    first.waitForFinished();
    second.waitForFinished();
    EXPECT_TRUE(readAll(dir.path() + "/tessaly/tessaly.toml").contains("v = \"second\""))
        << readAll(dir.path() + "/tessaly/tessaly.toml").toStdString();
    // The whole folder is listed, so a partial file under some other name would show up too.
    EXPECT_EQ(QDir(dir.path() + "/tessaly").entryList(QDir::Files), QStringList{"tessaly.toml"});
}

TEST(SettingsStoreStore, ReportsAFailedSave) {
    QTemporaryDir dir;
    // A plain file stands where the folder is needed, so blocker/tessaly cannot be created.
    writeAll(dir.path() + "/blocker", "a file where the settings folder should be");
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/exe", dir.path() + "/blocker", dir.path() + "/support"});
    EXPECT_FALSE(waitForSave(store).isEmpty());
}

TEST(SettingsStoreStore, AFileThatIsNotUtf8StartsOnTheReadersDefaults) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/tessaly/tessaly.toml";
    // \xE9 opens a three-byte sequence in UTF-8, and the line end after it breaks that off, so the
    // file cannot be decoded.
    writeAll(path, "[a]\nk = caf\xE9\n");
    SettingsStore& store = SettingsStore::instance();
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    // Empty, unlike the 14 defaults for a missing file: callers get the default they pass to the
    // getter.
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(store.get("a.k", "default"), "default");
    // Loading must leave the unreadable file as it was, since it still holds the user's settings.
    EXPECT_EQ(readAll(path), QByteArray("[a]\nk = caf\xE9\n"));
}
