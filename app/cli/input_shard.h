#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One of N shares of a job's inputs, so that N processes (on one machine or many) convert one collection with no two
// taking the same disc. An input belongs to share hash(key) mod N, where the key is its path relative to the dropped
// folder it was found in (a path given by itself: its file name), with the disc number of a disc set left out so
// that the discs of one title, and their playlist, stay in one share. The hash is SHA-256: the same on every machine
// and run, whatever the folder is mounted as.
struct InputShard {
    int index = 1; // from 1
    int count = 1;

    // "K/N" with 1 <= K <= N; none for anything else.
    static std::optional<InputShard> parse(const QString& text);

    // The inputs of this share, in their order. dropped: the paths given (absolute), to find each input's folder.
    QStringList take(const QStringList& inputs, const QStringList& dropped) const;
    // The key an input is shared out by.
    static QString key(const QString& input, const QStringList& dropped);

    bool operator==(const InputShard&) const = default;
};
