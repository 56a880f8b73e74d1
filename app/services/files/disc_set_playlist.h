#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The .m3u playlists that let emulator front-ends treat the discs of one title as one game, for every CHD one
// job created, those from archives included (one engine call per input, so only the job sees the whole set).
//
// The sets are the CHDs of one folder that the naming rule the engine shares (common/disc_set_names.h) groups,
// listed by disc number (file names only) in "<title>.m3u" beside them. A set is made of the CHDs the job created or
// found done and the CHDs already in their folder, so that a job that adds a missing disc completes its set.
class DiscSetPlaylist {
public:
    struct Playlist {
        QString path;        // "<folder>/<title>.m3u"
        QStringList entries; // file names, in disc order
    };
    struct Outcome {
        enum class Kind {
            written,   // a new playlist
            updated,   // an existing playlist, with the discs it lacked put in
            unchanged, // an existing playlist that lists every disc already
            failed,    // not written; see error
        };
        QString path;
        Kind kind = Kind::failed;
        QString error; // why not, when failed
    };

    // The playlists for the CHDs a job created, in the order their first disc appears; `present` are other CHDs
    // (already in the folders) that may complete a set but never start one.
    static QList<Playlist> plan(const QStringList& chdPaths, const QStringList& present = {});
    // Writes each planned playlist but those in `madeByEngine` (playlists an engine call wrote for the discs of one
    // archive), whole. An existing playlist is never replaced: one that lists some discs of the set gets those it
    // lacks (each after the disc before it), under its lock; one that lists none of them is left as it is.
    static QList<Outcome> write(const QStringList& chdPaths, const QStringList& madeByEngine = {});
    // The new contents of an existing playlist of `folder`: the set's entries it lacks put in, each after the line of
    // the disc before it (the first before the first disc's line); none when it lacks none or names none of them.
    static std::optional<QByteArray> completed(const QByteArray& current, const QString& folder,
                                               const QStringList& entries);
};
