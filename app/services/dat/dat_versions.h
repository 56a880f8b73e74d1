#pragma once

#include "services/dat/dat_index.h"

#include <QString>
#include <QStringView>

#include <vector>

// Which of several versions of one disc database to use: databases of the same header name are versions of one
// another, and the newest by its header's version, then its date, then its file name wins. Versions are compared as
// people read them ("2024-01-15" after "2023-12-31", "1.10" after "1.9"): runs of digits by their value, the rest
// letter by letter, case aside.
namespace DatVersions {

// Below zero when `a` is older than `b`, above when newer, zero when they read the same.
int compare(QStringView a, QStringView b);
// Per database, the newer version of it that supersedes it, or its own place when none does.
std::vector<size_t> supersededBy(const std::vector<DatIndex::Database>& databases);

} // namespace DatVersions
