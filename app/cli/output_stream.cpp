/*
 * Writes bytes to a C stream, flushes after each write and keeps the first failure's reason, which
 * later failures do not replace.
 */
#include "cli/output_stream.h"

#include <cerrno>
#include <cstring>

#include "cli/terminal_text.h"

OutputStream::OutputStream(std::FILE* file, bool terminal) : _file(file), _terminal(terminal) {}

QByteArray OutputStream::_shown(const QString& text) const {
    return (_terminal ? TerminalText::escaped(text) : text).toUtf8();
}

void OutputStream::writeRaw(const QByteArray& bytes) {
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), _file) == size_t(bytes.size());
    const bool flushed = std::fflush(_file) == 0;
    if ((written && flushed) || !_failure.isEmpty())
        return;
    // A failure that leaves errno at 0 is reported as EIO.
    _failure = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    std::clearerr(_file);
}
