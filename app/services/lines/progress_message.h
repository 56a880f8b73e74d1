#pragma once

// Progress of the whole job, 0 to 1, and of the input in progress: input fileIndex (from 1) of fileCount, done
// to the fraction fileFraction.
struct ProgressMessage {
    double progress = 0.0;
    int fileIndex = 0;
    int fileCount = 1;
    double fileFraction = 0.0;

    bool operator==(const ProgressMessage&) const = default;
};
