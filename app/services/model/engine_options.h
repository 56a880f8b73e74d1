#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "services/model/job_choices.h"

// What the engine is told per input of an extract or a create job, as typed values; the binding turns them into
// the engine's arguments. Each field starts at the value the engine reads as "its own choice". A new engine option
// is one field here and one piece of the binding's call.

struct ExtractOptions {
    QString outputFolder; // empty: the CHD's folder
    bool splitBin = false;
    CueStyle cueStyle = CueStyle::chdman;
    bool salvage = false; // a damaged CHD: write its intact tracks
    bool sbi = false;     // a CD with a subchannel: also write its .sbi

    bool operator==(const ExtractOptions&) const = default;
};

// Where the parents of child (delta) CHDs are looked for, besides each child's own folder, which the engine always
// looks in: the parents found earlier in the same job first, then the folders in order (each with its subfolders two
// levels down).
struct ParentSearch {
    QStringList found;
    QStringList folders;

    bool isEmpty() const { return found.isEmpty() && folders.isEmpty(); }
    bool operator==(const ParentSearch&) const = default;
};

struct CreateOptions {
    QString outputFolder; // empty: beside the input
    CodecMode codecMode = CodecMode::automatic;
    QString codecList; // CodecMode::custom: the codecs, "zstd,lzma,..."; empty lets the engine choose
    int32_t hunkSize = 0;
    int32_t unitSize = 0;
    int32_t threads = 0;
    CompressTarget target = CompressTarget::none; // a target sets codecs and hunk size in place of the above
    bool verify = true;                           // read the new CHD back against its source
    QString parent{}; // the CHD the new ones are children of; empty: they hold all their data

    bool operator==(const CreateOptions&) const = default;
};
