#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "services/lines/log_line.h"

// Moves the source files of discs whose CHDs were verified to the desktop's trash, never deleting them, once the
// job's every disc is done: a file that another disc also reads stays where it is, be it a disc of the job that failed
// or was not verified, or a sheet beside it that names it and was not converted. Blocking: call it from the worker.
class SourceTrash {
public:
    // Moves one file to the trash; false with the reason when it could not. Tests put their own in.
    using MoveToTrash = std::function<bool(const QString& path, QString& error)>;

    // The sheets beside a file that name it.
    using SheetsNaming = std::function<QStringList(const QString& file)>;

    explicit SourceTrash(MoveToTrash move = {}, SheetsNaming sheetsNaming = {});

    // A disc whose CHD equals its source: its files may go.
    void verified(const QString& input, const QStringList& sources);
    // A disc that failed or was not verified: its files stay, whichever other disc lists them.
    void kept(const QStringList& sources);

    // Moves what may go, disc by disc until `stopped` says so; one line per disc, and a warning per file that could
    // not be moved.
    QList<LogLine> run(const std::function<bool()>& stopped = {});
    // Of the discs given as verified, how many run() went through before it ended, and how many it was given.
    qsizetype discsDone() const { return _discsDone; }
    qsizetype discsGiven() const { return _discsGiven; }

private:
    struct Disc {
        QString input;
        QStringList sources;
    };
    static QString identity(const QString& path);

    bool _namedElsewhere(const QString& file, const QSet<QString>& verifiedInputs) const;

    MoveToTrash _move;
    SheetsNaming _sheetsNaming;
    QList<Disc> _discs;
    QSet<QString> _needed;
    qsizetype _discsDone = 0;
    qsizetype _discsGiven = 0;
};
