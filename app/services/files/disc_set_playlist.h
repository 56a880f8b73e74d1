#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The .m3u playlists that let emulator front-ends treat the discs of one title as one game, for every CHD one
// job created, those from archives included (one engine call per input, so only the job sees the whole set).
//
// The sets are the CHDs of one folder that the naming rule the engine shares (common/disc_set_names.h) groups,
// listed by disc number (file names only) in "<title>.m3u" beside them.
class DiscSetPlaylist {
public:
    struct Playlist {
        QString path;        // "<folder>/<title>.m3u"
        QStringList entries; // file names, in disc order
    };
    struct Outcome {
        QString path;
        bool written = false;
        QString error; // why not, when not written
    };

    // The playlists for the CHDs a job created, in the order their first disc appears.
    static QList<Playlist> plan(const QStringList& chdPaths);
    // Writes each planned playlist but those in `madeByEngine` (playlists an engine call wrote for the discs of one
    // archive), whole and never over an existing file.
    static QList<Outcome> write(const QStringList& chdPaths, const QStringList& madeByEngine = {});
};
