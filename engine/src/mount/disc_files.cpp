/*
 * Turns an extract plan into the views a mount shows. A CHD without a table of contents yields one
 * view of its logical data; otherwise the list holds the track files, the subchannel file if
 * planned, the sheet and the user data image, in that order.
 */
#include "mount/disc_files.h"

#include "mount/cached_chd.h"
#include "mount/image_view.h"
#include "mount/sector_view.h"
#include "mount/sheet_facts.h"
#include "mount/subchannel_view.h"
#include "mount/text_view.h"
#include "ops/extract_plan.h"

namespace tessaly {

std::vector<std::unique_ptr<FileView>> DiscFiles::make(const CachedChd& chd, const ExtractPlan& plan, JobControl& job) {
    std::vector<std::unique_ptr<FileView>> files;
    if (!chd.media().toc()) {
        files.push_back(std::make_unique<ImageView>(plan.mainName(), chd));
        return files;
    }
    for (const ExtractPlan::TrackFile& file : plan.trackFiles())
        files.push_back(SectorView::trackFile(file.name, chd, file.firstTrack, file.endTrack));
    if (plan.subName())
        files.push_back(std::make_unique<SubchannelView>(*plan.subName(), chd));
    const SheetFacts facts = SheetFacts::find(chd, plan, job);
    // The sheet is written out here, once, so its size is known before the file is shown.
    files.push_back(std::make_unique<TextView>(plan.mainName(), plan.sheet(facts.catalog, facts.controls)));
    if (SectorView::hasUserData(chd))
        files.push_back(SectorView::userData(plan.base() + ".iso", chd));
    return files;
}

} // namespace tessaly
