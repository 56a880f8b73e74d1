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

class QSqlError;

// Remembers what hashing each CHD found, so that an audit of a large collection hashes only the files that changed
// since: per file its size, modification time and hash record, and per file and set of DAT contents the verdict.
// A SQLite file beside the settings file; a cache only, so no failure of it ever fails a job: a damaged file is
// moved aside and rebuilt, and one that cannot be used at all leaves an empty cache that lives in memory.
//
// One instance per job, on the job's worker thread: its connection is its own and is used only by the thread that
// created it. Several instances, in this process or others, may use one file at once. Writes are kept in memory
// and written in one transaction every so many, and when the instance is flushed or destroyed, so that the write
// lock is held only briefly and never while a file is being hashed.
class VerifiedFiles {
public:
    // What a file looked like: its size and its modification time in nanoseconds since the epoch.
    struct Stamp {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    struct Verdict {
        DatVerdict::Outcome outcome = DatVerdict::Outcome::NoMatch;
        QString entry;
        QString database;
        bool operator==(const Verdict&) const = default;
    };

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

    // The file's size and modification time now; none when it cannot be read.
    static std::optional<Stamp> stampOf(const QString& path);

    // The stored record of the file, only while its size and modification time are those stored and every one of
    // its tracks has a digest of each algorithm asked for. The record holds every digest stored, not only those.
    std::optional<HashRecord> lookup(const QString& path, const QList<HashAlgorithm>& algorithms);
    // Stores the record of a file hashed while it looked like `before` (stat it before hashing). Nothing is stored
    // when the file no longer looks like that, since the record may then describe neither version. Digests stored
    // for the same file as it is now and missing from the record are kept. The file's verdicts are dropped.
    void remember(const QString& path, const Stamp& before, const HashRecord& record);

    // The verdict stored for the file against DAT contents of that key, while the file's stored record is valid.
    std::optional<Verdict> verdict(const QString& path, const QString& datKey);
    // Stores a verdict of the file's stored record; ignored when no valid record of the file is stored.
    void rememberVerdict(const QString& path, const QString& datKey, const Verdict& verdict);

    // The app renamed a file: its record and verdicts follow it.
    void moved(const QString& oldPath, const QString& newPath);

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
        QString record; // JSON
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
    std::optional<FileRow> _validRow(const QString& key);
    void _wrote();
    bool _writePending();

    QString _path;
    QString _connectionName;
    QSqlDatabase _db;
    QHash<QString, QSqlQuery> _statements; // by their text
    bool _persistent = false;
    // Writes not yet stored, applied moves first. Without a usable file they are the whole cache.
    QList<std::pair<QString, QString>> _pendingMoves;
    QHash<QString, FileRow> _pendingFiles;
    QHash<std::pair<QString, QString>, Verdict> _pendingVerdicts; // (path, DAT key)
    int _pendingCount = 0;
};
