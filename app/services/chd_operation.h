#pragma once

#include <QString>

// The four operations, in the order the home screen shows them. The value's name is what travels
// with a job and what the worker dispatches on; the user sees `compress` as "create".
enum class ChdOperation { read, compress, extract, hash };

inline QString operationName(ChdOperation op) {
    switch (op) {
    case ChdOperation::read:
        return QStringLiteral("read");
    case ChdOperation::compress:
        return QStringLiteral("compress");
    case ChdOperation::extract:
        return QStringLiteral("extract");
    case ChdOperation::hash:
        return QStringLiteral("hash");
    }
    return {};
}
