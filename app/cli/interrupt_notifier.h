#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the thread that made the notifier, through a signalfd: the two
// signals are blocked and read as data, so no handler runs at an arbitrary point. Threads inherit the blocked
// signals only from where they start, so holdSignals() runs before any other thread exists.
class InterruptNotifier : public QObject {
    Q_OBJECT

public:
    // Blocks SIGINT and SIGTERM on the calling thread and every thread it starts afterwards.
    static void holdSignals();

    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;

signals:
    void interrupted(int signalNumber);

private:
    void _read();

    int _fd = -1;
    QSocketNotifier* _notifier = nullptr;
};
