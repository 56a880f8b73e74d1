/*
 * Checks a log writer that puts lines into its file in the order of the calls. What flush() and
 * close() return has to be waited on before the file is read. A line written after close() is
 * dropped, and a link already at the log's path must not lead the writer into the linked file.
 */
#include "../../test_files.h"
#include "services/files/log_file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LogFileWriter, WritesLinesInOrderAsUtf8ForItsOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.txt";
    {
        LogFileWriter writer(path);
        writer.writeLine("Processing: /tmp/caf\u00e9.chd");
        writer.writeLine("Progress: 5.0%  File 1/1");
        writer.flush().waitForFinished();
        EXPECT_EQ(readAll(path), QByteArray("Processing: /tmp/caf\xC3\xA9.chd\nProgress: 5.0%  File 1/1\n"));
        writer.close().waitForFinished();
        writer.writeLine("dropped after close");
    }
    EXPECT_EQ(readAll(path), QByteArray("Processing: /tmp/caf\xC3\xA9.chd\nProgress: 5.0%  File 1/1\n"));
    // The masked result is empty only if neither the group nor others may read the log.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST(LogFileWriter, NeverFollowsALinkPlantedAtItsPath) {
    QTemporaryDir dir;
    const QString victim = dir.path() + "/victim.txt";
    const QString path = dir.path() + "/log.txt";
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("precious");
    target.close();
    ASSERT_TRUE(QFile::link(victim, path));
    {
        LogFileWriter writer(path);
        writer.writeLine("line");
        writer.flush().waitForFinished();
    }
    EXPECT_EQ(readAll(victim), QByteArray("precious"));
}
