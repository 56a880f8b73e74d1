#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "services/lines/log_line.h"
#include "services/model/chd_operation.h"

// The last lines of a job with more than one input: what became of the inputs, the bytes a create read and wrote,
// the time taken, and every failed input again with its error, so that a long batch need not be scrolled back.
class BatchSummary {
public:
    explicit BatchSummary(ChdOperation operation) : _operation(operation) {}

    void succeeded() { ++_succeeded; }
    void created(qint64 bytesIn, qint64 bytesOut);
    void skipped() { ++_skipped; }
    void failed(const QString& input, const QString& error);

    int inputs() const { return _succeeded + _skipped + int(_failures.size()); }
    // "Summary: ...", "Size: ..." (when a create made something), "Total time: ...", then one line per failed input.
    QList<LogLine> lines(qint64 elapsedMs) const;

private:
    struct Failure {
        QString input;
        QString error;
    };
    ChdOperation _operation;
    int _succeeded = 0;
    int _skipped = 0;
    qint64 _bytesIn = 0;
    qint64 _bytesOut = 0;
    QList<Failure> _failures;
};
