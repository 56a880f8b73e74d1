#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

// Drag data as the platform hands it over: the raw bytes of the shell's list. (A plain QMimeData would
// re-encode the list through QUrl and hide what the shell sent.)
class RawUriList : public QMimeData {
public:
    explicit RawUriList(QByteArray text) : _text(std::move(text)) {}
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        return type == QLatin1String("text/uri-list") ? QVariant(_text) : QVariant();
    }

private:
    QByteArray _text;
};

inline QMimeData* uriList(const QByteArray& text) {
    return new RawUriList(text);
}
