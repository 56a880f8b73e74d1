#pragma once

#include "mount/file_view.h"

#include <memory>
#include <vector>

namespace tessaly {

class CachedChd;
class ExtractPlan;
class JobControl;

// The files a mounted CHD shows: those an extract with the same choices writes (same names, sizes and bytes),
// in the order it publishes them, then for a CD whose first track is MODE1 data "<base>.iso" of that track's
// user data. A .sbi, which an extract writes only on request, is not among them.
class DiscFiles {
public:
    // `chd` must outlive the views. Logs on `job` what an extract would log about the sheet.
    static std::vector<std::unique_ptr<FileView>> make(const CachedChd& chd, const ExtractPlan& plan, JobControl& job);
};

} // namespace tessaly
