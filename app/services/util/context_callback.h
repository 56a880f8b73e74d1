#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

// Calls `callback` with the finished (or cancelled) future on `context`'s thread, and never once `context` is
// gone. Call it on `context`'s thread. Used instead of QFuture::then(context, ...), which in Qt 6.4 asserts when
// the context dies before the future finishes (a screen closed while its save or listing still runs).
template <typename T, typename Callback> void whenFinished(QFuture<T> future, QObject* context, Callback callback) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, callback = std::move(callback)]() mutable {
                         watcher->deleteLater();
                         callback(watcher->future());
                     });
    watcher->setFuture(std::move(future));
}
