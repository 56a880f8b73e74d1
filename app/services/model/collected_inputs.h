#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Something the listing of a drop could not take: a folder that could not be listed whole, a name the job cannot
// pass on, a link it did not follow.
struct ListingProblem {
    QString path;
    QString reason;
    // True when files may be missing from the job because of it: the job fails, naming it. False for a note.
    bool failed = true;
    // When it is about some entries of the folder `path` only: their names.
    QStringList entries{};

    bool operator==(const ListingProblem&) const = default;
};

// What input collection found in a drop: the job's inputs in processing order, what it could not take, and how long
// the listing took (a job's total time counts it).
struct CollectedInputs {
    QStringList inputs;
    QList<ListingProblem> problems;
    qint64 listingMs = 0;

    bool operator==(const CollectedInputs&) const = default;
};
