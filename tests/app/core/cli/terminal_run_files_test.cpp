// Where a terminal run writes its logs, reports and database, and what its records and end lines say of them.
#include "terminal_run.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>

#include <zlib.h>

#include <nlohmann/json.hpp>

namespace {

// Every file below the folder, relative to it, but those under `except`.
QStringList filesBelow(const QString& folder, const QStringList& except) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(folder).relativeFilePath(it.next());
        if (!std::any_of(except.begin(), except.end(), [&file](const QString& e) { return file.startsWith(e); }))
            files << file;
    }
    files.sort();
    return files;
}

// Run with a private home that has a desktop folder: (settings file or not) x (--log, --no-log or neither) x
// (--output-dir or not), read and hash. Each file written matches one pattern of its row and is named at the end,
// each pattern matches one file, and nothing else appears anywhere, the desktop included. The settings file saves
// read logs, no hash logs, and names a report and a log folder; read writes no reports, so --output-dir is a usage
// error there.
TEST_F(TerminalRun, LogsReportsAndTheDatabaseLandWhereTheTableSaysAndNowhereElse) {
    const QString chd = madeChds().first();
    const QString settings = path("conf/mine.toml");
    writeAll(settings, QStringLiteral("[output]\nhash_output_dir = \"%1\"\nlog_output_dir = \"%2\"\n"
                                      "[log]\nread = true\nhash = false\n")
                           .arg(path("saved-reports"), path("saved-logs"))
                           .toUtf8());
    const QString log = "tessaly_%1_\\d{8}-\\d{6}\\.log";
    const QString readSaved = "saved-logs/" + log.arg("read"), readHere = "cwd/" + log.arg("read");
    const QString hashSaved = "saved-logs/" + log.arg("hash"), hashHere = "cwd/" + log.arg("hash");
    const QString inSaved = "saved-reports/a\\.hashes\\.txt", inOut = "o/a\\.hashes\\.txt";
    const QString inHere = "cwd/a\\.hashes\\.txt", base = "config/tessaly/verified_files\\.sqlite";
    const bool file = true, none = false, out = true, no = false;
    const struct {
        const char* operation;
        bool settingsFile;
        const char* log; // "", "--log" or "--no-log"
        bool outputDir;
        int status;
        QStringList written; // patterns, relative to the test's folder
    } cases[] = {
        // clang-format off
        {"read", file, "",         no,  0, {readSaved}},
        {"read", file, "",         out, 2, {}},
        {"read", file, "--log",    no,  0, {readSaved}},
        {"read", file, "--log",    out, 2, {}},
        {"read", file, "--no-log", no,  0, {}},
        {"read", file, "--no-log", out, 2, {}},
        {"read", none, "",         no,  0, {}},
        {"read", none, "",         out, 2, {}},
        {"read", none, "--log",    no,  0, {readHere}},
        {"read", none, "--log",    out, 2, {}},
        {"read", none, "--no-log", no,  0, {}},
        {"read", none, "--no-log", out, 2, {}},
        {"hash", file, "",         no,  0, {inSaved, base}},
        {"hash", file, "",         out, 0, {inOut, base}},
        {"hash", file, "--log",    no,  0, {inSaved, hashSaved, base}},
        {"hash", file, "--log",    out, 0, {inOut, hashSaved, base}},
        {"hash", file, "--no-log", no,  0, {inSaved, base}},
        {"hash", file, "--no-log", out, 0, {inOut, base}},
        {"hash", none, "",         no,  0, {inHere, base}},
        {"hash", none, "",         out, 0, {inOut, base}},
        {"hash", none, "--log",    no,  0, {inHere, hashHere, base}},
        {"hash", none, "--log",    out, 0, {inOut, hashHere, base}},
        {"hash", none, "--no-log", no,  0, {inHere, base}},
        {"hash", none, "--no-log", out, 0, {inOut, base}},
        // clang-format on
    };
    const QStringList kept = {"src/", "out/", "conf/", "tessaly.toml"};
    for (const auto& c : cases) {
        QStringList arguments = c.settingsFile ? QStringList{"--settings", settings} : QStringList();
        arguments << c.operation;
        if (*c.log)
            arguments << c.log;
        if (c.outputDir)
            arguments << "--output-dir" << path("o");
        const QString name = arguments.join(' ');
        for (const char* folder : {"home", "config", "cwd", "o", "saved-reports", "saved-logs"})
            QDir(path(folder)).removeRecursively();
        QDir().mkpath(path("home/Desktop"));
        const Outcome done = run(arguments << chd, false, path("cwd"));
        EXPECT_EQ(done.status, c.status) << name << done.out << done.err;
        QStringList written = filesBelow(path("."), kept);
        QStringList named = done.lines().filter(QRegularExpression("^(Report|Audit|Log): "));
        for (const QString& pattern : c.written) {
            const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
            const QStringList matching = written.filter(whole);
            EXPECT_EQ(matching.size(), 1) << name << ": " << pattern << " among " << written.join(' ');
            for (const QString& found : matching) {
                written.removeAll(found);
                if (found.endsWith(".sqlite"))
                    continue;
                const qsizetype at =
                    named.indexOf(QRegularExpression("^\\w+: " + QRegularExpression::escape(path(found)) + "$"));
                EXPECT_GE(at, 0) << name << ": the end names " << found << " in " << done.out;
                if (at >= 0)
                    named.removeAt(at);
            }
        }
        EXPECT_EQ(written, QStringList()) << name << ": nothing else, nowhere else";
        EXPECT_EQ(named, QStringList()) << name;
    }
}

// With --json the records are the only thing on standard output; the log, with its verdicts, renames and warnings,
// goes to the error stream, and each record carries its verdict, new name and reports.
// A disc database naming the first of madeChds() "Real Name".
void writeDat(const QString& file, const QByteArray& image) {
    const QByteArray sha1 = QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex();
    const QByteArray crc =
        QByteArray::number(quint32(crc32(0, reinterpret_cast<const Bytef*>(image.constData()), uInt(image.size()))), 16)
            .rightJustified(8, '0');
    writeAll(file, "<?xml version=\"1.0\"?>\n<datafile><header><name>Test</name><version>1</version></header>\n"
                   "<game name=\"Real Name\"><rom name=\"Real Name.iso\" size=\"" +
                       QByteArray::number(image.size()) + "\" crc=\"" + crc + "\" sha1=\"" + sha1 +
                       "\"/></game>\n</datafile>\n");
}

TEST_F(TerminalRun, JsonRecordsCarryTheVerdictTheNewNameAndTheReports) {
    const QByteArray image = readAll(iso("a.iso", 32, 1));
    const QStringList chdPaths = madeChds();
    writeDat(path("dats/test.xml"), image);
    const Outcome done = run(QStringList{"hash", "--json", "--rename-to-dat", "--dat", path("dats")} + chdPaths);
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    ASSERT_EQ(done.lines().size(), 2) << done.out;
    const auto first = nlohmann::json::parse(done.lines()[0].toStdString());
    const auto second = nlohmann::json::parse(done.lines()[1].toStdString());
    EXPECT_EQ(first["input"], chdPaths[0].toStdString());
    EXPECT_EQ(first["path"], path("out/Real Name.chd").toStdString());
    EXPECT_TRUE(QFile::exists(path("out/Real Name.chd")));
    EXPECT_EQ(first["verdict"]["outcome"], "verified");
    EXPECT_EQ(first["verdict"]["entry"], "Real Name");
    EXPECT_EQ(second["verdict"]["outcome"], "no_match");
    EXPECT_FALSE(second.contains("path")) << "not renamed";
    ASSERT_TRUE(first.contains("reports")) << done.lines()[0];
    EXPECT_EQ(first["reports"], second["reports"]) << "one report set for the job";
    for (const auto& report : first["reports"])
        EXPECT_TRUE(QFile::exists(QString::fromStdString(report.get<std::string>()))) << report;
    for (const QString& said :
         {QString("Renamed: " + chdPaths[0]), QString("Warning: "), QString("DAT: verified"),
          QString("Report: " + path("reports/tessaly_hash_")), QString("Audit: " + path("reports/tessaly_audit_"))})
        EXPECT_TRUE(done.err.contains(said)) << said << " in " << done.err;
}

TEST_F(TerminalRun, ADryRunHashSaysWhatWouldBeRenamedAndWritesNothing) {
    const QByteArray image = readAll(iso("a.iso", 32, 1));
    const QStringList chdPaths = madeChds();
    writeDat(path("dats/test.xml"), image);
    const Outcome done = run(QStringList{"hash", "--dry-run", "--rename-to-dat", "--dat", path("dats")} + chdPaths);
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_TRUE(done.lines().contains("Would rename: " + chdPaths[0] + " \u2192 Real Name.chd")) << done.out;
    EXPECT_TRUE(QFile::exists(chdPaths[0]));
    EXPECT_FALSE(QDir(path("reports")).exists()) << "no report, no audit";
    EXPECT_FALSE(QDir(path("config")).exists()) << "no database";
}

} // namespace
