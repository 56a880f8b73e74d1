#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

// Reads as one stream: `prefix`, bytes [begin, end) of a file, then `suffix`. Lets an XML reader take a slice of a
// large document as a document of its own, without loading the file.
class FileSliceDevice : public QIODevice {
public:
    FileSliceDevice(const QString& path, qint64 begin, qint64 end, QByteArray prefix, QByteArray suffix);

    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile _file;
    qint64 _position;
    const qint64 _end;
    const QByteArray _prefix, _suffix;
    qint64 _prefixSent = 0, _suffixSent = 0;
};
