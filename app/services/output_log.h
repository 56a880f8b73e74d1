#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The output log of the current or last job, oldest line first, with no length limit. A run of progress
// lines (those beginning with "Progress: ") collapses into one live line, which is completed to 100 % when
// the next input starts. Every change emits changed() once, after it is made.
class OutputLog : public QObject {
    Q_OBJECT

public:
    explicit OutputLog(QObject* parent = nullptr);

    const QStringList& lines() const { return _lines; }
    qsizetype size() const { return _lines.size(); }
    bool isEmpty() const { return _lines.isEmpty(); }

    // A line the job sent: "Processing: " first completes the live progress line, a progress line replaces
    // the live one, anything else is appended.
    void addJobLine(const QString& line);
    // Appends the line as it is, outside the job's rules: a live progress line above it stays as it is.
    void append(const QString& line);
    // Replaces the last line when it is a progress line, else appends.
    void upsertProgressLine(const QString& line);
    // Sets the percentage of a live progress line below 100 (or unreadable) to "100.0", keeping the rest.
    void finalizeLastProgressTo100();
    void clear();
    // Replaces the whole log at once.
    void setLines(QStringList lines);

    static bool isProgressLine(const QString& line);
    // The percentage at the start of a progress line; none for other lines or when it cannot be read.
    static std::optional<double> progressPercent(const QString& line);

signals:
    void changed();

private:
    void _upsertProgressLine(const QString& line);
    void _finalizeLastProgressTo100();

    QStringList _lines;
};
