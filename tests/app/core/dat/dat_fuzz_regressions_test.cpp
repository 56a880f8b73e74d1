// Every input that ever crashed the disc-database fuzzer (scripts/run-fuzzers keeps them) still reads cleanly.
#include "fuzz/dat_fuzz_harness.h"

#include "../../test_files.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(DatFuzzRegressions, StayFixed) {
    const QDir folder(QStringLiteral(TESSALY_DAT_REGRESSIONS));
    for (const QString& name : folder.entryList({QStringLiteral("dat-*")}, QDir::Files)) {
        const QByteArray bytes = readAll(folder.filePath(name));
        SCOPED_TRACE(name.toStdString());
        tessaly::fuzz::datReaders(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}
