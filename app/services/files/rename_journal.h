#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Makes a rename and the playlist updates after it one step that a later job finishes if this process dies in
// between. Before each rename the step (old path, new path, the folders whose playlists follow) is written to this
// process's own journal file, which it keeps locked while it lives, and cleared once the playlists are updated. A
// later job that finds a journal file nobody holds finishes its step: when the new file is there and the old one
// is not, the playlists that still name the old path are pointed at the new one. Lives on the job's thread.
class RenameJournal {
public:
    struct Step {
        QString from;
        QString to;
        QStringList folders; // whose playlists follow the rename
        bool operator==(const Step&) const = default;
    };

    // folder: where journal files live (created when needed); empty: no journal is kept.
    explicit RenameJournal(QString folder);
    ~RenameJournal();
    RenameJournal(const RenameJournal&) = delete;
    RenameJournal& operator=(const RenameJournal&) = delete;

    // Finishes the steps that processes which died left behind and removes their journals; the lines of what it
    // did.
    QStringList mend();
    // Records the step before its rename. A warning line when the journal cannot be written (the rename may go on;
    // only the recovery after a kill is lost); empty otherwise.
    QString begin(const Step& step);
    // The step's playlists are updated.
    void end();

    // The journal's bytes for a step, and back; none for bytes that are not a whole step.
    static QByteArray encode(const Step& step);
    static std::optional<Step> decode(const QByteArray& bytes);

private:
    bool _openOwn();

    QString _folder;
    QString _ownPath;
    int _fd = -1;
    bool _failed = false;
};
