#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The .m3u playlists that let emulator front-ends treat the discs of one title as one game, for every CHD one
// job created, those from archives included (one engine call per input, so only the job sees the whole set).
//
// The rule, kept the same in the engine's playlist for archives: in a file name's stem, "(Disc N)" (any case,
// also "(Disc N of M)") with the blanks before it is removed; what is left is the title. CHDs in one folder
// with the same title and different disc numbers form a set of at least two discs, listed by disc number (file
// names only) in "<title>.m3u" beside them.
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
