#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// The desktop's trash as the freedesktop.org trash rules lay it out, so that a file can be taken back from any file
// manager: a file on the home volume goes to the home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash,
// created with mode 0700 where missing); a file on another volume goes to "$top/.Trash/$uid" when "$top/.Trash" is a
// sticky folder and not a link, else to "$top/.Trash-$uid" ($top: the volume's top folder). A folder of ours that
// is a link or belongs to another user is not used. The ".trashinfo" (the percent-encoded absolute path and the
// deletion date) is written before the file moves and removed again when the move fails; a name the trash holds
// already gets " (2)", " (3)"... and nothing in the trash is replaced. Nothing is ever copied across volumes: where
// no trash can be made, the file stays. Blocking.
class DesktopTrash {
public:
    // Where the trash is looked for.
    struct Places {
        QString home;
        QString dataHome; // $XDG_DATA_HOME; empty or relative: unset
        uid_t uid = 0;
        // The volume (device) of a path, not following a last link; nullopt when the path cannot be read. Tests
        // make volumes of plain folders.
        std::function<std::optional<dev_t>(const QString& path)> volume;

        static Places ofThisProcess();
    };

    struct Outcome {
        enum class Status { moved, failed, noTrash };
        Status status = Status::failed;
        QString reason;    // failed, noTrash: why; noTrash names the volume's top folder
        QString trashPath; // moved: where the file is now
    };

    explicit DesktopTrash(Places places = Places::ofThisProcess());

    Outcome move(const QString& path) const;

private:
    struct Trash {
        QString files;
        QString info;
    };
    // The trash for a file on `volume`, made where missing; nullopt with `why`.
    std::optional<Trash> _trashFor(const QString& path, dev_t volume, QString& why) const;
    std::optional<Trash> _homeTrash(dev_t volume, QString& why) const;
    QString _topFolder(const QString& path, dev_t volume) const;

    Places _places;
};
