#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's default handler of a URL scheme while alive, recording what it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(const QString& scheme);
    ~UrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);

private:
    QString _scheme;
};
