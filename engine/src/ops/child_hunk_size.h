#pragma once

#include <cstdint>

namespace tessaly {

class ChdReader;
class JobControl;
class MediaSource;

// The hunk size of a child of `parent` made from `source`: the parent's, or a smaller one (by halves, down to one
// unit) when the changes are scattered so thinly that it stores at most half the bytes the larger one would. Compares
// the two unit by unit at the same places; reports job.progress(bytes compared, the source's logical bytes) and ends
// with Cancelled when the job is. A parent that cannot be read keeps its own hunk size (the index of the parent then
// names the fault).
uint32_t childHunkBytes(MediaSource& source, const ChdReader& parent, JobControl& job);

} // namespace tessaly
