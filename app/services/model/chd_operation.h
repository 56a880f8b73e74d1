#pragma once

#include <QString>

// The four operations, in the order the home screen shows them.
enum class ChdOperation { read, compress, extract, hash };

// The operation's own name: "read", "compress", "extract" or "hash".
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

// The name the user sees: `compress` is "create".
inline QString operationDisplayName(ChdOperation op) {
    return op == ChdOperation::compress ? QStringLiteral("create") : operationName(op);
}
