#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "services/dat_verdict.h"
#include "services/job_request.h"

class DatIndex;

// What a hash job adds to each hashed CHD: the check against the disc databases, when a database is set, and
// the reports the settings ask for. Blocking: runs on the job's thread.
class HashCheck {
public:
    struct Checked {
        std::optional<QString> shownResult; // the engine's result holding only the selected digests
        std::optional<DatVerdict> verdict;  // none without a database or a successful record
    };

    // index: the databases read for the job, or none.
    HashCheck(const JobOptions& options, std::shared_ptr<const DatIndex> index);

    // The algorithms the engine computes: SHA-1 and CRC32 as well as the selected ones when verifying.
    QStringList algorithms() const;
    Checked check(const QString& chdPath, const std::optional<QString>& result) const;
    // Saves the wanted reports of one CHD; the warning lines of those that could not be written.
    QStringList saveReports(const QString& chdPath, const nlohmann::json& shownRecord,
                            const std::optional<DatVerdict>& verdict, const QStringList& lines) const;

private:
    const JobOptions& _options;
    std::shared_ptr<const DatIndex> _index;
};
