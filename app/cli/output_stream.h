#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// One of the program's two output streams. Each write is flushed at once, so a reader of a pipe sees each line as it
// comes; on a terminal, the control characters of a text are escaped (a file name cannot move the cursor or retitle
// the window). The first write that fails is remembered: a full disk or a closed stream is an error of the run.
class OutputStream {
public:
    OutputStream(std::FILE* file, bool terminal);

    // Text as the user reads it, escaped on a terminal, then a line break.
    void writeLine(const QString& text) { writeRaw(_shown(text) + '\n'); }
    // The same without the line break: the updating progress line.
    void writeText(const QString& text) { writeRaw(_shown(text)); }
    // Bytes as they are: terminal control sequences, JSON.
    void writeRaw(const QByteArray& bytes);

    bool isTerminal() const { return _terminal; }
    // Why the first failed write failed; empty while every write succeeded.
    const QString& failure() const { return _failure; }

private:
    QByteArray _shown(const QString& text) const;

    std::FILE* _file;
    bool _terminal;
    QString _failure;
};
