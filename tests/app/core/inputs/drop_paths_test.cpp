/*
 * Checks how dropped data becomes file paths, in two separate steps. One lists the items of a
 * QMimeData as strings that are still percent-encoded, the other turns a single item into a path
 * or into no value. The rules of the platform are an argument, so Windows and POSIX results are
 * both checked on whatever system runs the tests.
 */
#include "../../qt_printers.h"
#include "../../raw_uri_list.h"
#include "services/inputs/drop_paths.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Rules = DropPaths::FileUriRules;

// Data from a shell that offers URLs but no raw list.
class UrlsWithoutList : public QMimeData {
public:
    explicit UrlsWithoutList(QList<QUrl> urls) : _urls(std::move(urls)) {}
    // Names only a made-up format, so hasFormat("text/uri-list") is false. QMimeData::urls() asks
    // retrieveData for that type without looking here, and still gets its answer.
    QStringList formats() const override { return {QStringLiteral("application/x-test-files")}; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        if (type != QLatin1String("text/uri-list"))
            return {};
        // urls() asks for a list of variants that each hold a QUrl, so no text has to be parsed.
        QVariantList list;
        for (const QUrl& url : _urls)
            list.append(url);
        return list;
    }

private:
    QList<QUrl> _urls;
};

} // namespace

// One row of the table. An expected value that is present but empty means an empty path, which
// differs from no value, the mark of a refused item.
struct PathCase {
    const char* item;
    Rules rules;
    std::optional<QString> expected;
};

TEST(DropPaths, TurnsEachItemIntoAPathOrRefusesIt) {
    const std::optional<QString> refused;
    // A plus sign is literal, so a+b%2Bc gives a+b+c. %C3%28 decodes to bytes, but 28 cannot
    // continue the sequence that C3 opens, and %ED%A0%80 is a surrogate, which UTF-8 forbids.
    // Under Windows rules the slash before a drive goes, so /C: becomes C:, while /srv/x.chd keeps
    // its slash.
    const PathCase cases[] = {
        {"file:///home/user/My%20Game.cue", Rules::posix, QStringLiteral("/home/user/My Game.cue")},
        {"file:///home/user/plain.cue", Rules::posix, QStringLiteral("/home/user/plain.cue")},
        {"file:///games/caf%C3%A9.chd", Rules::posix, QString::fromUtf8("/games/caf\xC3\xA9.chd")},
        {"file:///games/%e2%82%ac.chd", Rules::posix, QString::fromUtf8("/games/\xE2\x82\xAC.chd")},
        {"file:///games/a+b%2Bc.chd", Rules::posix, QStringLiteral("/games/a+b+c.chd")},
        {"file://localhost/srv/disc.chd", Rules::posix, QStringLiteral("/srv/disc.chd")},
        {"file://LocalHost/srv/disc.chd", Rules::posix, QStringLiteral("/srv/disc.chd")},
        {"file://", Rules::posix, QString()},
        // Without the exact scheme prefix the text is a path already, percent signs and all.
        {"C:\\Games\\100%.cue", Rules::windows, QStringLiteral("C:\\Games\\100%.cue")},
        {"/home/user/a%20b.cue", Rules::posix, QStringLiteral("/home/user/a%20b.cue")},
        {"FILE:///tmp/x.cue", Rules::posix, QStringLiteral("FILE:///tmp/x.cue")},
        {"", Rules::posix, QString()},
        // Anything that is not strict percent-encoded UTF-8 voids the item.
        {"file:///tmp/cut%2", Rules::posix, refused},
        {"file:///tmp/cut%", Rules::posix, refused},
        {"file:///tmp/bad%zz.cue", Rules::posix, refused},
        {"file:///tmp/caf\xC3\xA9.cue", Rules::posix, refused},
        {"file:///tmp/%C3%28.cue", Rules::posix, refused},
        {"file:///tmp/%FF.cue", Rules::posix, refused},
        {"file:///tmp/%ED%A0%80.cue", Rules::posix, refused},
        // Another machine's file: a share on Windows, nothing that could be opened here elsewhere.
        {"file://nas/share/disc.chd", Rules::posix, refused},
        {"file://nas/share/disc.chd", Rules::windows, QStringLiteral("//nas/share/disc.chd")},
        {"file:///C:/Games/My%20Game.cue", Rules::windows, QStringLiteral("C:/Games/My Game.cue")},
        {"file://localhost/d:/x.chd", Rules::windows, QStringLiteral("d:/x.chd")},
        {"file:///C:", Rules::windows, QStringLiteral("C:")},
        {"file:///srv/x.chd", Rules::windows, QStringLiteral("/srv/x.chd")},
        {"file:///C:/x.chd", Rules::posix, QStringLiteral("/C:/x.chd")},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(DropPaths::pathForItem(QString::fromUtf8(c.item), c.rules), c.expected);
    }
}

TEST(DropPaths, ReadsTheRawUriListInOrder) {
    // Mixes CRLF and bare LF line ends, a blank line, and a last line without an end. Lines
    // starting with # are comments in this format.
    std::unique_ptr<QMimeData> mime(uriList("# from the shell\r\nfile:///a/one.cue\r\n\r\nfile:///a/two%20x.bin\r\n"
                                            "file:///a/folder\n# trailing comment"));
    // The %20 stays as it is here, because decoding belongs to pathForItem.
    EXPECT_EQ(DropPaths::itemsFromMimeData(*mime),
              QStringList({"file:///a/one.cue", "file:///a/two%20x.bin", "file:///a/folder"}));

    // Data from a shell that offers URLs without a raw list: the encoded URLs stand in for its lines.
    UrlsWithoutList urls({QUrl::fromLocalFile("/b/with space.chd"), QUrl::fromLocalFile("/b/dir")});
    EXPECT_FALSE(urls.hasFormat("text/uri-list"));
    EXPECT_EQ(DropPaths::itemsFromMimeData(urls), QStringList({"file:///b/with%20space.chd", "file:///b/dir"}));
}
