#pragma once

#include <QObject>

#include "services/operation_message.h"

// The worker's side of a job's messages. Any thread may send: each message reaches a receiver connected with
// a queued connection on the receiver's thread, in the order sent, and only while the receiver lives.
class JobReporter : public QObject {
    Q_OBJECT

public:
    void send(const OperationMessage& message) { emit sent(message); }

signals:
    void sent(const OperationMessage& message);
};
