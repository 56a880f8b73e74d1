#pragma once

#include "services/dat/dat_problem.h"

#include <optional>

class DatIndex;
class QIODevice;

// Reads a Logiqx XML datafile, the format of the large disc-preservation databases:
//   <datafile><header><name/><version/></header>
//     <game name="..."><rom name="..." size="..." crc="..." md5="..." sha1="..."/>...</game>...</datafile>
// ("machine" is read like "game"; other elements and attributes are skipped). No DTD or external entity is
// loaded. Entries go into the index's last database, whose header this sets.
class LogiqxDatReader {
public:
    // Reads to the end, or to the first flaw that stops an XML reader, and returns the first flaw found (a bad
    // field value is noted and reading goes on). Entries completed before a stop stay in the index.
    static std::optional<DatProblem> read(QIODevice& device, DatIndex& index, const DatCancelCheck& cancelled = {});
};
