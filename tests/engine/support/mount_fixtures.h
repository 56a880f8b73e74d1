#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::fixture {

// Small CHDs of every kind a mount shows, made once per build folder (they take seconds) and shared read-only by
// the tests, which run in processes of their own:
//   cd.chd     MODE1/2352 data, then audio with a stored pregap, with a raw (RW_RAW) subchannel
//   mixed.chd  MODE1/2352 data and three audio tracks with pregaps, no subchannel
//   gdrom.chd  a GD-ROM: data, audio, and the high-density data track
//   dvd.chd    an ISO 9660 image, as a DVD
//   disk.chd   a hard disk
class MountFixtures {
public:
    static std::filesystem::path chd(const std::string& name);
    static std::vector<std::string> names() { return {"cd", "mixed", "gdrom", "dvd", "disk"}; }
};

} // namespace tessaly::fixture
