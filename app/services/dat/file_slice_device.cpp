/*
 * Joins a prefix, a byte range of a file and a suffix into one sequential stream. open() places
 * the file at the start of the range, and each read then serves one of the three parts, moving on
 * when that part is used up.
 */
#include "services/dat/file_slice_device.h"

#include <algorithm>
#include <cstring>

FileSliceDevice::FileSliceDevice(const QString& path, qint64 begin, qint64 end, QByteArray prefix, QByteArray suffix)
    : _file(path), _position(begin), _end(end), _prefix(std::move(prefix)), _suffix(std::move(suffix)) {}

bool FileSliceDevice::open(OpenMode mode) {
    if (mode != ReadOnly || !_file.open(QIODevice::ReadOnly) || !_file.seek(_position)) {
        setErrorString(_file.errorString());
        return false;
    }
    return QIODevice::open(mode);
}

qint64 FileSliceDevice::readData(char* data, qint64 maxSize) {
    // `sent` remembers how far a part has gone, so a buffer smaller than the part gets the rest on
    // later calls.
    const auto copy = [&](const QByteArray& from, qint64& sent) {
        const qint64 count = std::min(maxSize, from.size() - sent);
        std::memcpy(data, from.constData() + sent, size_t(count));
        sent += count;
        return count;
    };
    if (_prefixSent < _prefix.size())
        return copy(_prefix, _prefixSent);
    if (_position < _end) {
        const qint64 count = _file.read(data, std::min(maxSize, _end - _position));
        // The file ending before _end is an error, not the end of the range. Going on to the
        // suffix would make a cut-off document look complete.
        if (count <= 0) {
            setErrorString(_file.errorString());
            return -1;
        }
        _position += count;
        return count;
    }
    return _suffixSent < _suffix.size() ? copy(_suffix, _suffixSent) : 0;
}
