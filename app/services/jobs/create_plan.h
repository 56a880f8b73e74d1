#pragma once

#include <QList>
#include <QString>

#include "services/lines/log_line.h"
#include "services/model/job_request.h"

// What a create job would do with one input, for a dry run: the CHD it would make or the existing one it would check
// and skip, and the files that would go to the trash. Reads only names and the output folder; never calls the engine.
namespace CreatePlan {

// "Would create: <chd>", "Would skip: <chd> ..." (a file of that name exists: the engine keeps it when it holds this
// disc, else the input fails), or for an archive one line for its discs; then, with the trash on, the sources.
QList<LogLine> lines(const QString& input, const JobOptions& options);

} // namespace CreatePlan
