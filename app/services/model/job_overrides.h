#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "services/model/job_choices.h"

// What a run from the terminal asks for in place of the settings, for that run only; a field left empty keeps the
// setting. Paths are absolute.
struct JobOverrides {
    std::optional<QString> outputFolder; // the operation's output folder (created CHDs, extracted images, reports)
    std::optional<CompressTarget> target;
    std::optional<CodecMode> codecMode; // best, chdman, automatic, or custom with codecList
    QString codecList;
    std::optional<bool> verify;
    std::optional<QString> datPath;
    std::optional<QList<HashAlgorithm>> algorithms;
    std::optional<QStringList> parentFolders; // --parent-dir, in the order given; searched before the setting's
    std::optional<QString> parent;            // create --parent

    bool operator==(const JobOverrides&) const = default;
};
