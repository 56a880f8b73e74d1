#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "services/model/job_choices.h"

// The engine's result records as typed values, each read once by the binding (EngineRecordReader). Optional fields
// are those a record may leave out. A new record key is one field here and one line in the reader.

struct ReadRecord {
    QString formatted; // the readable summary, lines separated by line feeds
};

struct HashTrack {
    std::optional<qint64> number;
    std::optional<QString> type;
    std::optional<quint64> size;
    QMap<HashAlgorithm, QString> digests; // hexadecimal, of the algorithms computed
};

struct HashRecord {
    std::optional<QString> detectedType;
    QList<HashTrack> tracks;
    std::optional<QString> redumpCue; // CD only: the sheet a split redump-style extract writes
};

struct ExtractRecord {
    std::optional<QString> outputPath;
    std::optional<qint64> bytesWritten;
    std::optional<QString> detectedType;
    QStringList files;
};

struct CreateRecord {
    QString formatted;
    std::optional<QString> outputPath;
    std::optional<double> compressionRatio;
    std::optional<QString> codecUsed;
    QStringList outputs;              // every file the call made, playlists included
    bool skipped = false;             // the CHD was there already and holds this disc: nothing was written
    bool verified = false;            // the new CHD was read back and equals its source
    QStringList sources;              // the files the input consists of: sheet, tracks, sidecars, or the archive
    std::optional<qint64> inputBytes; // their size on disk
};

// One engine call's answer for one input.
template <typename Record> struct EngineResult {
    enum class Status {
        missing,    // the engine gave no record, or the binding is not loaded
        failed,     // a record whose "success" is not true
        unreadable, // not a JSON object, or a value of the wrong kind
        succeeded,
    };
    Status status = Status::missing;
    QString error;                // failed: the record's error ("Unknown error" when it gives none)
    QString text;                 // the record as the engine wrote it
    QStringList damage;           // failed on a damaged CHD: the engine's lines on what is lost
    QStringList salvaged;         // failed extract of a damaged CHD: the intact tracks' files it wrote
    QStringList sources;          // failed create: the files the engine had found for the input
    QStringList parents;          // succeeded: the files of a child CHD's parents, nearest first
    std::optional<Record> record; // succeeded

    bool succeeded() const { return status == Status::succeeded; }
};

using ReadResult = EngineResult<ReadRecord>;
using HashResult = EngineResult<HashRecord>;
using ExtractResult = EngineResult<ExtractRecord>;
using CreateResult = EngineResult<CreateRecord>;
