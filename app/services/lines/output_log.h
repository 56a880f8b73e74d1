#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "services/lines/log_line.h"

// The output log of the current or last job, oldest line first, with no length limit. The live progress line of
// an input is replaced by each newer one and completed to 100 % when the next input starts. Every change emits
// changed() once, after it is made.
class OutputLog : public QObject {
    Q_OBJECT

public:
    explicit OutputLog(QObject* parent = nullptr);

    qsizetype size() const { return _lines.size(); }
    bool isEmpty() const { return _lines.isEmpty(); }
    const LogLine& at(qsizetype index) const { return _lines.at(index); }
    // Every line's text, as users and the log files see them.
    QStringList texts() const;

    // A line the job sent: an input line first completes the live progress line, a progress line replaces the
    // live one, anything else is appended.
    void add(const LogLine& line);
    // Appends the line as it is, outside the job's rules: a live progress line above it stays as it is.
    void append(const LogLine& line);
    void append(const QString& jobLine) { append(LogLine::job(jobLine)); }
    // A live progress line below 100 % becomes a complete one.
    void completeProgress();
    void clear();
    // Replaces the whole log at once by job lines.
    void setLines(const QStringList& jobLines);
    // A passing note below the lines (how far a listing has got): the next one replaces it, clearStatus() takes it
    // away, and any other line goes below it.
    void setStatus(const QString& text);
    void clearStatus();

signals:
    void changed();

private:
    void _completeProgress();
    bool _endsInProgress() const;

    QList<LogLine> _lines;
    bool _endsInStatus = false;
};
