/*
 * Blocks the two signals, then receives them through a descriptor watched by a QSocketNotifier, so
 * interrupted is emitted from the event loop. If the descriptor cannot be made, the object still
 * exists but never emits.
 */
#include "cli/interrupt_notifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void InterruptNotifier::holdSignals() {
    const sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptNotifier::InterruptNotifier(QObject* parent) : QObject(parent) {
    // The signals must be blocked before they can be read from a signalfd; otherwise their default
    // action would end the process.
    holdSignals();
    const sigset_t set = interruptSignals();
    _fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (_fd < 0) {
        // Without it Ctrl-C cannot cancel cleanly; the default action at least still ends the process.
        std::fprintf(stderr, "tessaly: cannot watch for Ctrl-C: %s\n", std::strerror(errno));
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &InterruptNotifier::_read);
}

InterruptNotifier::~InterruptNotifier() {
    delete _notifier; // stops watching before the descriptor goes
    if (_fd >= 0)
        ::close(_fd);
}

void InterruptNotifier::_read() {
    signalfd_siginfo info;
    // Empties the queue; the non-blocking descriptor makes read fail once nothing is left, which
    // ends the loop.
    while (::read(_fd, &info, sizeof info) == ssize_t(sizeof info))
        emit interrupted(int(info.ssi_signo));
}
