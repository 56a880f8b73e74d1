#pragma once

#include "cd/cd_toc.h"
#include "cd/subcode_splitter.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tessaly {

class JobControl;
class OutputFiles;

// The subchannel files an extract writes beside the tracks of a CD whose CHD keeps a subchannel: "<base>.sub"
// (CloneCD layout, the whole disc) and, when asked, "<base>.sbi" listing the sectors whose Q CRC fails.
class SubchannelOutputs {
public:
    // Registers the .sub with `outputs` when the CHD holds an RW_RAW subchannel (add it before the sheet, which
    // is published last); otherwise does nothing. Logs what cannot be written (packed RW subcode).
    SubchannelOutputs(const CdToc& toc, OutputFiles& outputs, const std::string& base, bool writeSbi, JobControl& job);
    ~SubchannelOutputs();

    // "<base>.sub" when the disc's CHD keeps a raw (RW_RAW) subchannel, which a GD-ROM's never gives.
    static std::optional<std::string> subName(const CdToc& toc, const std::string& base);

    bool active() const { return _splitter != nullptr; }
    // The CHD's logical data, in order from its first byte.
    void feed(std::span<const uint8_t> bytes);
    // After the last feed: writes what is buffered and the .sbi (added after the sheet: only a protected disc
    // has one, which the data shows only now).
    void finish();
    // Each track's Control nibble as the subchannel gives it; empty when not active.
    std::vector<uint8_t> controls() const;

private:
    OutputFiles& _outputs;
    JobControl& _job;
    std::string _base;
    bool _writeSbi;
    size_t _sub = 0;
    std::unique_ptr<SubcodeSplitter> _splitter;
};

} // namespace tessaly
