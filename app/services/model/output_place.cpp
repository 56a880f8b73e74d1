/*
 * Works out the folder for one input's files from the setting's kind and that input's path.
 */
#include "services/model/output_place.h"

#include <QDir>
#include <QFileInfo>

QString OutputPlace::resolve(const QString& inputPath) const {
    switch (kind) {
    case Kind::fixed:
        return folder;
    case Kind::belowInput:
        // Example: "../out" for /a/b/x.chd gives /a/b/../out, which cleanPath shortens to /a/out.
        return QDir::cleanPath(QDir(QFileInfo(inputPath).absolutePath()).filePath(folder));
    case Kind::besideInput:
        break;
    }
    return QFileInfo(inputPath).absolutePath();
}

QString OutputPlace::forEngine(const QString& inputPath) const {
    return kind == Kind::besideInput ? QString() : resolve(inputPath);
}
