#pragma once

#include <QAbstractAnimation>

// Drives every Qt animation from a clock that the test moves by hand, so animation checks never wait on
// real time. Installed for its lifetime.
class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock();
    ~ManualAnimationClock() override;

    // Lets animations started since the last call register, then moves the clock on and runs one frame.
    void advanceBy(int milliseconds);

    // Qt reads this as the time since the driver was last started.
    qint64 elapsed() const override { return _now - _startedAt; }

protected:
    void start() override;

private:
    qint64 _now = 0;
    qint64 _startedAt = 0;
};
