#pragma once

// What the tests of the verified-files database share: records made up per algorithm, the record as text, files
// aged past the racy margin, and a look at the database file through a connection of the test's own.
#include "services/collection/verified_files.h"

#include "../../test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace verified_files_test {

// A record of `tracks` tracks with a digest of each algorithm, made from the track number and `seed`.
inline HashRecord recordOf(int tracks, const QList<HashAlgorithm>& algorithms, const QString& seed = "a") {
    HashRecord record{QStringLiteral("CD-ROM"), {}, QStringLiteral("FILE \"x (Track 1).bin\" BINARY\n")};
    for (int n = 1; n <= tracks; ++n) {
        HashTrack track{
            n, n == 1 ? QStringLiteral("MODE2/2352") : QStringLiteral("AUDIO"), quint64(n) * 2352 * 300, {}};
        for (HashAlgorithm algorithm : algorithms)
            track.digests.insert(algorithm, QStringLiteral("%1-%2-%3").arg(seed).arg(n).arg(int(algorithm)));
        record.tracks.append(track);
    }
    return record;
}

// The record as text, for comparison.
inline QString textOf(const std::optional<HashRecord>& record) {
    if (!record)
        return QStringLiteral("none");
    QString out = record->detectedType.value_or("?") + " | " + record->redumpCue.value_or("?");
    for (const HashTrack& track : record->tracks) {
        out += QStringLiteral(" | %1 %2 %3")
                   .arg(track.number.value_or(-1))
                   .arg(track.type.value_or("?"))
                   .arg(track.size.value_or(0));
        for (auto digest = track.digests.cbegin(); digest != track.digests.cend(); ++digest)
            out += QStringLiteral(" %1=%2").arg(int(digest.key())).arg(digest.value());
    }
    return out;
}

// Stores the record of a file as a job does: the time, then the file's stamp, then the hashing.
inline void hashed(VerifiedFiles& files, const QString& path, const HashRecord& record,
                   qint64 readNs = VerifiedFiles::nowNs()) {
    const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
    ASSERT_TRUE(before) << path;
    files.remember(path, *before, readNs, record);
}

inline void setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// A file last changed an hour ago, so that a row of it is not distrusted as racy.
inline void writeAged(const QString& path, const QByteArray& bytes) {
    writeAll(path, bytes);
    setModified(path, QDateTime::currentDateTime().addSecs(-3600));
}

inline QString textOf(const std::optional<VerifiedFiles::Remembered>& remembered) {
    return textOf(remembered ? std::optional(remembered->record) : std::nullopt);
}

// Reads the database file through a connection of the test's own.
struct Inspect {
    explicit Inspect(const QString& path) : name(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Inspect() { QSqlDatabase::removeDatabase(name); }
    QStringList column(const QString& statement) const {
        QSqlQuery query(QSqlDatabase::database(name));
        QStringList out;
        if (!query.exec(statement))
            return {"error: " + query.lastError().text()};
        while (query.next())
            out << query.value(0).toString();
        return out;
    }
    QString name;
};

inline const QList<HashAlgorithm> sha1Crc32Md5{HashAlgorithm::sha1, HashAlgorithm::crc32, HashAlgorithm::md5};

class VerifiedFilesTest : public ::testing::Test {
protected:
    QString db() const { return dir.filePath("settings/verified_files.sqlite"); }
    QString chd(const QString& name, const QByteArray& bytes = "chd") const {
        const QString path = dir.filePath("games/" + name);
        writeAged(path, bytes);
        return path;
    }

    QTemporaryDir dir;
};

} // namespace verified_files_test
