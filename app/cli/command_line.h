#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "services/model/chd_operation.h"
#include "services/model/job_overrides.h"

// One job asked for on the command line: the operation, the paths as given, and what it asks for in place of the
// settings for this run (folders and files as typed: the job makes them absolute). An option left out keeps the
// settings file's value.
struct TerminalCommand {
    ChdOperation operation = ChdOperation::read;
    QStringList paths;
    std::optional<QString> settingsFile;
    JobOverrides overrides;
    bool json = false;

    bool operator==(const TerminalCommand&) const = default;
};

// The arguments after the program's name: a job, a request for the help or the version, or a usage error naming
// the option or value at fault.
class CommandLine {
public:
    enum class Action { run, help, version, usageError };

    struct Parsed {
        Action action = Action::usageError;
        TerminalCommand command; // run
        QString error;           // usageError
    };

    static Parsed parse(const QStringList& arguments);
    // Every command and option, as --help prints it.
    static QString usage();
};
