// The trash as the freedesktop.org rules lay it out, tried as a user whom permissions bind: the home trash made
// where missing, a volume's own trash, a name clash, a move that fails, a volume without any trash.
#include "../../as_nobody.h"
#include "../../qt_printers.h"
#include "../../test_files.h"
#include "services/collection/desktop_trash.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Status = DesktopTrash::Outcome::Status;

struct TrashCase {
    const char* name;
    QString file;     // below the test folder; "vol/..." lies on a volume of its own
    QString dataHome; // as $XDG_DATA_HOME holds it; "@" stands for the test folder
    // Prepares the test folder; then everything in it is given to the user of the move.
    std::function<void(const QString& d)> prepare;
    // "moved <trash path>", "failed <reason>" or "no trash <reason>"; "@" stands for the test folder, "$uid" for the
    // user's number.
    QString outcome;
    QStringList modes = {}; // "<folder>=<mode>" of folders the move must leave with that mode
    bool homeless = false;  // no home folder known
};

QString octal(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QString::number(info.st_mode & 07777, 8);
}

void setMode(const QString& path, mode_t mode) {
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// What the move did, in the words of TrashCase::outcome, then anything wrong with it, then the modes asked for.
QString tryMove(const TrashCase& c, const QString& d) {
    DesktopTrash::Places places;
    places.home = c.homeless ? QString() : d + "/home";
    places.dataHome = QString(c.dataHome).replace("@", d);
    places.uid = ::getuid();
    places.volume = [d](const QString& path) -> std::optional<dev_t> {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        if (!path.startsWith(d))
            return 3; // the test folder is the top of its volume
        return path == d + "/vol" || path.startsWith(d + "/vol/") ? 2 : 1;
    };
    const QString file = d + "/" + c.file;
    const DesktopTrash::Outcome outcome = DesktopTrash(places).move(file);
    QString text = outcome.status == Status::moved    ? "moved " + outcome.trashPath
                   : outcome.status == Status::failed ? "failed " + outcome.reason
                                                      : "no trash " + outcome.reason;
    if (outcome.status == Status::moved) {
        const QFileInfo moved(outcome.trashPath);
        const QString record =
            QString::fromUtf8(readAll(moved.absolutePath() + "/../info/" + moved.fileName() + ".trashinfo"));
        static const QRegularExpression form(
            "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
        const QRegularExpressionMatch match = form.match(record);
        if (!match.hasMatch())
            text += " | bad record: " + record;
        else if (QUrl::fromPercentEncoding(match.captured(1).toLatin1()) != file || match.captured(1).contains(' '))
            text += " | the record names " + match.captured(1);
        if (QFile::exists(file) || readAll(outcome.trashPath) != "disc bytes")
            text += " | not moved";
    } else {
        if (!QFile::exists(file))
            text += " | the file is gone";
        QDirIterator it(d, {"*.trashinfo"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            text += " | left " + it.next();
    }
    for (const QString& folder : c.modes) {
        const QString name = folder.section('=', 0, 0);
        text += " | " + name + '=' + octal(d + "/" + QString(name).replace("$uid", QString::number(::getuid())));
    }
    return text.replace(d, "@").replace(QString::number(::getuid()), "$uid");
}

class DesktopTrashRules : public ::testing::TestWithParam<TrashCase> {};

TEST_P(DesktopTrashRules, TheFileGoesWhereTheRulesSay) {
    const TrashCase& c = GetParam();
    QTemporaryDir dir;
    const QString d = dir.path();
    writeAll(d + "/" + c.file, "disc bytes");
    QDir().mkpath(d + "/home");
    if (c.prepare)
        c.prepare(d);
    // The files are the user's own.
    if (::geteuid() == 0) {
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + d + "'").toUtf8().constData()), 0);
    }
    const std::optional<QByteArray> out = runAsNobody([&] { return tryMove(c, d).toUtf8(); });
    // Folders a case closed are opened again for the test folder's removal.
    ASSERT_EQ(std::system(("chmod -R u+rwX '" + d + "'").toUtf8().constData()), 0);
    ASSERT_TRUE(out.has_value());
    QString expected = c.outcome;
    for (const QString& folder : c.modes)
        expected += " | " + folder;
    EXPECT_EQ(QString::fromUtf8(*out), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, DesktopTrashRules,
    ::testing::Values(
        // A fresh account: no ~/.local yet. Every folder of the trash is made private.
        TrashCase{"home_without_a_data_folder",
                  "home/discs/a b \xC3\xA9.iso",
                  "",
                  {},
                  "moved @/home/.local/share/Trash/files/a b \xC3\xA9.iso",
                  {"home/.local=700", "home/.local/share=700", "home/.local/share/Trash=700",
                   "home/.local/share/Trash/files=700", "home/.local/share/Trash/info=700"}},
        TrashCase{"home_with_its_data_folder",
                  "home/discs/a.iso",
                  "@/home/data",
                  [](const QString& d) { setMode(d + "/home/data", 0755); },
                  "moved @/home/data/Trash/files/a.iso",
                  {"home/data=755", "home/data/Trash=700"}},
        TrashCase{"relative_data_home_is_ignored",
                  "home/discs/a.iso",
                  "relative/data",
                  {},
                  "moved @/home/.local/share/Trash/files/a.iso"},
        // No home known: never a path relative to the working folder, the volume's own trash instead.
        TrashCase{
            "no_home", "home/discs/a.iso", "", {}, "moved @/.Trash-$uid/files/a.iso", {"home/.local=missing"}, true},
        TrashCase{"name_taken_in_the_trash", "home/discs/a.iso", "",
                  [](const QString& d) {
                      writeAll(d + "/home/.local/share/Trash/files/a.iso", "earlier");
                      writeAll(d + "/home/.local/share/Trash/info/a.iso.trashinfo", "[Trash Info]\n");
                      writeAll(d + "/home/.local/share/Trash/files/a (2).iso", "earlier, no record");
                  },
                  "moved @/home/.local/share/Trash/files/a (3).iso"},
        TrashCase{"volume_with_a_sticky_trash",
                  "vol/discs/a.iso",
                  "",
                  [](const QString& d) { setMode(d + "/vol/.Trash", 01777); },
                  "moved @/vol/.Trash/$uid/files/a.iso",
                  {"vol/.Trash/$uid=700"}},
        TrashCase{"volume_trash_not_sticky",
                  "vol/discs/a.iso",
                  "",
                  [](const QString& d) { setMode(d + "/vol/.Trash", 0777); },
                  "moved @/vol/.Trash-$uid/files/a.iso",
                  {"vol/.Trash-$uid=700"}},
        TrashCase{"volume_trash_is_a_link", "vol/discs/a.iso", "",
                  [](const QString& d) {
                      setMode(d + "/vol/sticky", 01777);
                      QFile::link(d + "/vol/sticky", d + "/vol/.Trash");
                  },
                  "moved @/vol/.Trash-$uid/files/a.iso"},
        TrashCase{"volume_without_a_trash", "vol/deeper/discs/a.iso", "", {}, "moved @/vol/.Trash-$uid/files/a.iso"},
        TrashCase{"move_that_fails", "home/locked/a.iso", "",
                  [](const QString& d) { setMode(d + "/home/locked", 0555); }, "failed Permission denied"},
        TrashCase{"volume_where_no_trash_can_be_made", "vol/discs/a.iso", "",
                  [](const QString& d) { setMode(d + "/vol", 0555); },
                  "no trash no trash can be made on the volume of @/vol (cannot create @/vol/.Trash-$uid: Permission "
                  "denied)"}),
    [](const ::testing::TestParamInfo<TrashCase>& info) { return std::string(info.param.name); });

} // namespace
