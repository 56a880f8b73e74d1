/*
 * A fixture that runs the program as a separate process and returns its exit status and both
 * outputs. Setup writes a settings file that sends the output folders into a temporary folder, and
 * the helpers make disc images and CHDs there. run() prepares a process, starts it, waits and
 * collects the result; a test that needs to act while the program runs can call prepare() itself,
 * start the process and pass it to finished() once it has ended.
 */
#pragma once

// The built program run as a user would, with a settings file of its own, a private home and no display.
#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct Outcome {
    // Stays -1 when the program did not exit normally, for instance when a signal ended it, so a
    // crash cannot pass for an exit code.
    int status = -1;
    QString out;
    QString err;

    // Blank lines are left out, so indexes count only lines with text.
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

class TerminalRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        // Read, hash and compress logs are switched off, so a test that wants one has to turn it
        // on.
        _settingsText = QStringLiteral("[output]\ncompress_output_dir = \"%1\"\nextract_output_dir = \"%2\"\n"
                                       "hash_output_dir = \"%3\"\nlog_output_dir = \"%4\"\n"
                                       "[log]\nread = false\nhash = false\ncompress = false\n"
                                       "[compress]\ncomp_codec = \"chdman\"\n")
                            .arg(path("out"), path("extracted"), path("reports"), path("logs"))
                            .toUtf8();
        writeAll(settingsFile(), _settingsText);
    }

    QString path(const QString& name) const { return _dir.filePath(name); }
    QString settingsFile() const { return path("tessaly.toml"); }
    // The text as setup wrote it, not read back from disk, so it can be compared with the file
    // after a run.
    QByteArray settingsText() const { return _settingsText; }

    // An ISO image of random sectors under src/.
    QString iso(const QString& name, int sectors = 32, quint32 seed = 1) const {
        // The default 32 sectors make 65,536 bytes, filled as 16,384 values of 32 bits. Equal size
        // and seed give equal bytes, so images meant to differ need different seeds. Using a name
        // again overwrites that image.
        QByteArray bytes(sectors * 2048, '\0');
        QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeAll(path("src/" + name), bytes);
        return path("src/" + name);
    }

    // The program with no display and nothing of the user's: its home and configuration are the test's.
    void prepare(QProcess& process, const QStringList& arguments, bool withSettings,
                 const QString& workingFolder = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed because the test run inherits the caller's environment, and a desktop session or
        // a chosen Qt platform would otherwise reach the program.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(TESSALY_EXECUTABLE_PATH));
        // Without the settings option the program has to find its configuration by itself, and the
        // private home set above keeps it away from the user's.
        process.setArguments(withSettings ? QStringList{"--settings", settingsFile()} + arguments : arguments);
        if (!workingFolder.isEmpty()) {
            // The folder must exist before the start, since a process cannot be started in a
            // missing one.
            QDir().mkpath(workingFolder);
            process.setWorkingDirectory(workingFolder);
        }
    }

    Outcome run(const QStringList& arguments, bool withSettings = true, const QString& workingFolder = {}) const {
        QProcess process;
        prepare(process, arguments, withSettings, workingFolder);
        process.start();
        // Not fatal: after five minutes the test is marked as failed with the arguments shown, and
        // what was printed so far is still collected.
        EXPECT_TRUE(process.waitForFinished(300000)) << arguments.join(' ');
        return finished(process);
    }

    // Call it once for a process that has ended: reading the outputs empties them, so a second
    // call would return no text.
    static Outcome finished(QProcess& process) {
        Outcome result;
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // File names without their folder, sorted by name; an output folder that does not exist yet
    // gives an empty list.
    QStringList chds() const { return QDir(path("out")).entryList({"*.chd"}, QDir::Files); }

    // Two CHDs made from two ISOs.
    QStringList madeChds() {
        // Different seeds, so the two CHDs differ in content and not just in name.
        const Outcome made = run({"create", iso("a.iso", 32, 1), iso("b.iso", 32, 2)});
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        return {path("out/a.chd"), path("out/b.chd")};
    }

private:
    // Deleted with the fixture after each test, together with all that was made in it.
    QTemporaryDir _dir;
    QByteArray _settingsText;
};
