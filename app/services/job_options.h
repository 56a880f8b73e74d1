#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <variant>

// One value of a job's options: a text, an integer, a flag or a list of texts.
using JobOptionValue = std::variant<QString, qint64, bool, QStringList>;

// A job's options by key. The worker reads algorithms (list), output_dir, output_path, codec (texts),
// split_bin (flag), cue_style, hunk_size, unit_size, threads (integers); a key that is missing or holds
// another kind of value counts as absent, and other keys are ignored.
using JobOptions = std::map<QString, JobOptionValue>;
