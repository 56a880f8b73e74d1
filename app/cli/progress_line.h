#pragma once

#include <QString>

#include <optional>

#include "services/jobs/progress_throttle.h"
#include "services/lines/progress_message.h"

// The progress of a terminal job as a person waits on it: "Disc 3 of 20  41.9 %  96 MB/s  1:12 elapsed, 1:40 left",
// timed on the given clock from the moment the input started. The speed is of the input read (an archive's share of
// its file's size); speed and time left show once a second has passed and something is done.
class ProgressLine {
public:
    explicit ProgressLine(MillisecondClock clock);

    // The next input starts now; an archive's progress counts shares of its file's `archiveBytes` (-1: not one).
    void start(qint64 archiveBytes = -1);
    // The updating line for the latest figures.
    QString update(const ProgressMessage& message);
    // The closing line of the input ("... 1:12 elapsed"), when it reported progress; once.
    std::optional<QString> ended();

    // "0:07", "12:34", "1:02:03".
    static QString clockText(qint64 ms);

private:
    QString _text(bool closing) const;

    MillisecondClock _clock;
    qint64 _startedMs = 0;
    qint64 _archiveBytes = -1;
    std::optional<ProgressMessage> _last;
};
