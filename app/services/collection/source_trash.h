#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "services/collection/desktop_trash.h"
#include "services/lines/log_line.h"

// Moves the source files of discs whose CHDs were verified to the desktop's trash (DesktopTrash), never deleting
// them, once the job's every disc is done. A file stays unless it is shown to be needed by no other disc: not among
// the files of a disc of the job that failed or was not verified (the engine names them also on failure), not of
// such a disc's name beside it (its ".img", ".sub", ".sbi"), and named by no sheet that was not converted here, among
// the sheets of the job's input folders and of each file's own folder and the one above it (SheetReferences). When a
// folder or a sheet there cannot be read, nothing is shown and every file stays. Blocking: call it from the worker.
class SourceTrash {
public:
    // Moves one file to the trash. Tests put their own in.
    using MoveToTrash = std::function<DesktopTrash::Outcome(const QString& path)>;

    explicit SourceTrash(MoveToTrash move = {});

    // A disc whose CHD equals its source: its files may go.
    void verified(const QString& input, const QStringList& sources);
    // A disc that failed or was not verified: its files stay, whichever other disc lists them.
    void kept(const QString& input, const QStringList& sources);

    // Moves what may go, disc by disc until `stopped` says so; one line per disc, a warning per file that could not
    // be moved, and one per reason that kept every file (a sheet that cannot be read, a volume without a trash).
    QList<LogLine> run(const std::function<bool()>& stopped = {});
    // Of the discs given as verified, how many run() went through before it ended, and how many it was given.
    qsizetype discsDone() const { return _discsDone; }
    qsizetype discsGiven() const { return _discsGiven; }

private:
    struct Disc {
        QString input;
        QStringList sources;
    };
    enum class Need { none, byDisc, unknown };
    static QString identity(const QString& path);
    static QString stemKey(const QString& path);

    MoveToTrash _move;
    QList<Disc> _discs;
    QStringList _keptInputs;
    QSet<QString> _needed;    // identities of the files of discs that stay
    QSet<QString> _keptStems; // folder and name without suffix of each input that stays
    qsizetype _discsDone = 0;
    qsizetype _discsGiven = 0;
};
