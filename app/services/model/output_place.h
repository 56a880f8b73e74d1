#pragma once

#include <QString>

// Where a job writes files of one kind, as its folder setting resolved when the job was built: beside each input,
// in a folder relative to each input's folder, or in one folder for every input.
struct OutputPlace {
    enum class Kind { besideInput, belowInput, fixed };

    Kind kind = Kind::besideInput;
    QString folder; // belowInput: the relative path; fixed: the absolute folder

    static OutputPlace besideInput() { return {}; }
    static OutputPlace below(QString relative) { return {Kind::belowInput, std::move(relative)}; }
    static OutputPlace fixedAt(QString absolute) { return {Kind::fixed, std::move(absolute)}; }

    // The folder for the files of `inputPath`.
    QString resolve(const QString& inputPath) const;
    // The folder the engine is given: empty beside the input (the engine's own place, which knows inputs inside
    // archives), else as resolve().
    QString forEngine(const QString& inputPath) const;

    bool operator==(const OutputPlace&) const = default;
};
