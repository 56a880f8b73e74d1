#include "manual_animation_clock.h"

#include <QCoreApplication>

ManualAnimationClock::ManualAnimationClock() {
    install();
}

ManualAnimationClock::~ManualAnimationClock() {
    uninstall();
}

void ManualAnimationClock::advanceBy(int milliseconds) {
    // Queued work can start an animation whose registration is queued in turn; let such chains finish first.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
    _now += milliseconds;
    advanceAnimation();
    QCoreApplication::processEvents();
}

void ManualAnimationClock::start() {
    _startedAt = _now;
    QAnimationDriver::start();
}
