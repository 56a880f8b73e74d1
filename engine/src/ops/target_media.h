#pragma once

#include "media/platform_detector.h"

#include <memory>
#include <string>

namespace tessaly {

struct CompressTarget;
class JobControl;
class MediaSource;

// The media a new CHD holds for a target: the source as it is, or the same sectors as another kind when the
// target asks: an ISO as a one-track CD for players of CDs, or a PS2 DVD that was stored as a CD-kind CHD (one
// 2,048-byte track) as a DVD again.
class TargetMedia {
public:
    // `target` may be null. `source` must outlive this object.
    TargetMedia(MediaSource& source, const CompressTarget* target, JobControl& job);
    ~TargetMedia();
    TargetMedia(const TargetMedia&) = delete;
    TargetMedia& operator=(const TargetMedia&) = delete;

    MediaSource& media() { return _view ? *_view : _source; }
    // The console the source's contents belong to, as detected on the source.
    Platform platform() const { return _platform; }
    // "ISO image stored as a CD", ...; empty when the media is the source as it is.
    const std::string& change() const { return _change; }

    // A PS2 DVD stored as a CD-kind image: one track of 2,048-byte sectors.
    static bool isPs2DvdAsCd(MediaSource& source, Platform platform);

private:
    MediaSource& _source;
    std::unique_ptr<MediaSource> _view;
    Platform _platform = Platform::Unknown;
    std::string _change;
};

} // namespace tessaly
