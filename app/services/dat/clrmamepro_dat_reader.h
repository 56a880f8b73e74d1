#pragma once

#include "services/dat/dat_problem.h"

#include <QByteArrayView>

#include <optional>

class DatIndex;

// Reads the older ClrMamePro text format (UTF-8):
//   clrmamepro ( name "..." version "..." )
//   game ( name "..." rom ( name "..." size 123 crc 1a2b3c4d md5 ... sha1 ... ) ... )
// Values are words or double-quoted texts; "machine" blocks are read like "game", other blocks and keys are
// skipped. Entries go into the index's last database, whose header this sets.
class ClrMameProDatReader {
public:
    // Reads to the end or to the first syntax flaw and returns the first flaw found (a bad field value is noted
    // and reading goes on). Entries completed before a stop stay in the index.
    static std::optional<DatProblem> read(QByteArrayView text, DatIndex& index, const DatCancelCheck& cancelled = {});
};
