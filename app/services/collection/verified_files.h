#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>

#include "services/dat/dat_verdict.h"
#include "services/engine/engine_records.h"
#include "services/model/job_choices.h"
#include "services/util/file_stamp.h"

class QSqlError;

// Remembers what hashing each CHD found, so that an audit of a large collection hashes only the files that changed
// since: per file its stamp (device, inode, size, modification and status-change times), when it was read and its
// hash record, and per file and set of DAT contents the verdict. A SQLite file beside the settings file; a cache
// only, so no failure of it ever fails a job: a damaged file is moved aside and rebuilt, and one that cannot be used
// at all leaves an empty cache that lives in memory.
//
// A stamp vouches only for what was read: a row is trusted while the file's stamp is the one stored and its
// modification time was safely older than the moment the read began, since a change within one tick of the file
// system's clock (two seconds on FAT) could otherwise keep the same stamp. Nothing can tell a change that keeps every
// part of the stamp (bit rot, or a write that restores the times within one tick of the change): the job may re-read
// every file, or those read longer ago than some days.
//
// One instance per job, on the job's worker thread: its connection is its own and is used only by the thread that
// created it. Several instances, in this process or others, may use one file at once. Writes are kept in memory
// and written in one transaction every so many, and when the instance is flushed or destroyed, so that the write
// lock is held only briefly and never while a file is being hashed.
class VerifiedFiles {
public:
    using Stamp = FileStamp;

    struct Verdict {
        DatVerdict::Outcome outcome = DatVerdict::Outcome::NoMatch;
        QString entry;
        QString database;
        bool operator==(const Verdict&) const = default;
    };

    // A record the database vouches for, and when the file was read for it (nanoseconds since the epoch).
    struct Remembered {
        HashRecord record;
        qint64 readNs = 0;
    };

    // How much older than the read a file's modification time must be for the row to be trusted: more than the
    // coarsest tick of a file system's clock (FAT: 2 s) and the lag of the kernel's coarse clock.
    static constexpr qint64 racyMarginNs = 3'000'000'000;
    // Writes are stored after this many, or sooner when flush() is called or the instance is destroyed.
    static constexpr int batchSize = 100;

    explicit VerifiedFiles(QString path);
    ~VerifiedFiles();
    VerifiedFiles(const VerifiedFiles&) = delete;
    VerifiedFiles& operator=(const VerifiedFiles&) = delete;

    // "verified_files.sqlite" in the folder of the settings file; empty when there is no settings file location.
    static QString defaultPath(const QString& settingsFile);

    // Opens the file, creating it and its folder when missing. Returns one "Warning: ..." line when the file was
    // damaged (moved aside as "<path>.damaged-<yyyyMMdd-HHmmss>" and rebuilt) or cannot be used (the cache then
    // lives in memory only); empty otherwise. Calls before open() act on an empty in-memory cache.
    QString open();
    // False when nothing is kept past this instance.
    bool persistent() const { return _persistent; }
    QString path() const { return _path; }

    // The file's stamp now, links followed; none when it cannot be read or is not a regular file.
    static std::optional<Stamp> stampOf(const QString& path);
    // The clock reads are stamped with, in nanoseconds since the epoch.
    static qint64 nowNs();

    // Rows of files read before this moment (nanoseconds since the epoch; 0: any) are no longer trusted.
    void setReadAfter(qint64 ns) { _readAfterNs = ns; }

    // The stored record of the file while the row is trusted (see above) and every one of its tracks has a digest of
    // each algorithm asked for. The record holds every digest stored, not only those.
    std::optional<Remembered> lookup(const QString& path, const QList<HashAlgorithm>& algorithms);
    // The algorithms of the file's stored row, trusted or not: a new read computes them too, so that the row it
    // leaves holds them all from one content.
    QList<HashAlgorithm> storedAlgorithms(const QString& path);
    // Stores the record of a file read from `readNs` on while it had the stamp `before` (take the time, then the
    // stamp, then hash). Nothing is stored when the file no longer has that stamp, since the record may then describe
    // neither version. The record replaces the file's row and its verdicts: digests of two reads are never mixed.
    void remember(const QString& path, const Stamp& before, qint64 readNs, const HashRecord& record);

    // The verdict stored for the file against DAT contents of that key, while the file's row is trusted.
    std::optional<Verdict> verdict(const QString& path, const QString& datKey);
    // Stores a verdict of the file's trusted row; ignored when there is none.
    void rememberVerdict(const QString& path, const QString& datKey, const Verdict& verdict);

    // The app renamed a file that had the stamp `before` just before: its row and verdicts follow it, with the
    // status-change time the rename gave it, when nothing else of the stamp changed; otherwise its row is dropped.
    void moved(const QString& oldPath, const QString& newPath, const std::optional<Stamp>& before);

    // The job verifies against DAT files of this key (see datKey): verdicts of DAT contents no longer present (a
    // file changed, replaced or gone) are dropped, so that old versions of the databases do not pile up.
    void useDats(const QString& datKey, const QStringList& datFiles);

    // Writes what is pending now.
    void flush();

    // A key for the contents of a set of DAT files: a SHA-1 over each file's absolute path, size and modification
    // time, in sorted order. Cheap to compute for every job; an edit that keeps a DAT's size and time is missed, as
    // the DAT cache misses it too. It includes a revision of the matching rules, so verdicts found under other rules
    // are not reused.
    static QString datKey(const QStringList& datFiles);

private:
    struct FileRow {
        Stamp stamp;
        qint64 readNs = 0;
        QString record; // JSON
    };
    // A rename: the row at `from` goes to `to`, with this status-change time, or is dropped when there is none.
    struct Move {
        QString from;
        QString to;
        std::optional<qint64> changedNs;
    };

    // Why a file could not be taken into use: damaged files are moved aside, others left alone.
    struct Problem {
        bool damaged = false;
        QString reason;
    };

    static Problem _problemOf(const QSqlError& error);
    bool _connect();
    void _disconnect();
    std::optional<Problem> _prepare();
    std::optional<Problem> _createSchema();
    QString _unusable(const QString& reason);
    // The statement, prepared on first use, with the values bound.
    QSqlQuery& _statement(const QString& sql, const QVariantList& values);
    std::optional<FileRow> _storedRow(const QString& key);
    std::optional<FileRow> _trustedRow(const QString& key);
    void _pruneVerdicts();
    void _wrote();
    bool _writePending();

    QString _path;
    QString _connectionName;
    QSqlDatabase _db;
    QHash<QString, QSqlQuery> _statements; // by their text
    bool _persistent = false;
    // Writes not yet stored, applied moves first. Without a usable file they are the whole cache.
    QList<Move> _pendingMoves;
    QHash<QString, FileRow> _pendingFiles;
    QHash<std::pair<QString, QString>, Verdict> _pendingVerdicts; // (path, DAT key)
    int _pendingCount = 0;
    qint64 _readAfterNs = 0;
};
