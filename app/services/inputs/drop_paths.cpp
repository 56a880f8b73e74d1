#include "services/inputs/drop_paths.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kFileScheme = QStringLiteral("file://");

// Returns -1 for anything but a hexadecimal digit, which the decoder takes as a refusal.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Percent-decoding as for a URI component, refusing anything a well-formed component cannot hold.
std::optional<QString> strictPercentDecode(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            // Both digits must be present: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
            // has size 3 and passes.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // Escapes are collected as bytes and decoded together, since one character may span
            // several: "%C3%A9" gives C3 and A9, which is one "é".
            bytes.append(char(high * 16 + low));
            i += 2;
        } else if (c.unicode() < 0x80) {
            bytes.append(char(c.unicode()));
        } else {
            return std::nullopt;
        }
    }
    // Stateless makes a sequence cut off at the end an error. ConvertInitialBom keeps a leading
    // byte order mark as a character instead of dropping it, so the name is not changed.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

QStringList DropPaths::itemsFromMimeData(const QMimeData& mime) {
    QStringList items;
    if (mime.hasFormat(kUriList)) {
        // The raw list, so that the path rule judges exactly what the shell sent.
        const QString text = QString::fromUtf8(mime.data(kUriList));
        for (QStringView line : QStringView(text).split(u'\n')) {
            // The list's lines end in CRLF, and splitting at the line feed leaves the carriage
            // return behind.
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            items.append(line.toString());
        }
        return items;
    }
    // Fully encoded URLs keep their escapes, so pathForItem() can decode them by the same strict
    // rules as list lines.
    for (const QUrl& url : mime.urls())
        items.append(url.toString(QUrl::FullyEncoded));
    return items;
}

std::optional<QString> DropPaths::pathForItem(const QString& item, FileUriRules rules) {
    if (!item.startsWith(kFileScheme))
        return item;
    const std::optional<QString> rest = strictPercentDecode(QStringView(item).mid(kFileScheme.size()));
    if (!rest)
        return std::nullopt;
    if (rules == FileUriRules::native) {
#ifdef Q_OS_WIN
        rules = FileUriRules::windows;
#else
        rules = FileUriRules::posix;
#endif
    }

    // What follows the scheme is an authority (empty or "localhost" for this machine) and then the path.
    const qsizetype slash = rest->indexOf(u'/');
    const QString host = slash < 0 ? *rest : rest->left(slash);
    QString path = slash < 0 ? QString() : rest->mid(slash);
    const bool local = host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (rules == FileUriRules::windows) {
        // Matches "/C:/x" or a bare "/C:"; the slash before the drive letter is then cut off,
        // giving "C:/x".
        static const QRegularExpression drive(QStringLiteral("^/[A-Za-z]:(/|$)"));
        static const QRegularExpression driveHost(QStringLiteral("^[A-Za-z]:$"));
        if (local && drive.match(path).hasMatch())
            return path.mid(1);
        if (driveHost.match(host).hasMatch())
            return host + path;
        if (!local)
            return QStringLiteral("//") + host + path; // a share on another machine
        return path;
    }
    // A file on another machine has no local path here.
    if (!local)
        return std::nullopt;
    return path;
}

std::optional<QStringList> DropPaths::pathsForItems(const QStringList& items) {
    QStringList paths;
    paths.reserve(items.size());
    for (const QString& item : items) {
        std::optional<QString> path = pathForItem(item);
        if (!path)
            return std::nullopt;
        paths.append(std::move(*path));
    }
    return paths;
}
