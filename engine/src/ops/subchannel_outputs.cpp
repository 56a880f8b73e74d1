#include "ops/subchannel_outputs.h"

#include "cd/subchannel.h"
#include "ops/output_files.h"
#include "sheets/sbi_file.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

namespace tessaly {

SubchannelOutputs::SubchannelOutputs(const CdToc& toc, OutputFiles& outputs, const std::string& base, bool writeSbi,
                                     JobControl& job)
    : _outputs(outputs), _job(job), _base(base), _writeSbi(writeSbi) {
    for (const CdTrack& track : toc.tracks())
        if (track.subcode == CdSubcodeType::Rw) {
            job.log(TESSALY_LOG_WARNING, "Packed R-W subcode has no place in a .sub file; it is not written");
            break;
        }
    const std::optional<std::string> name = subName(toc, base);
    if (!name) {
        if (writeSbi)
            job.log(TESSALY_LOG_INFO, "The CHD keeps no subchannel; no .sbi is written");
        return;
    }
    const CdDiscMap map(toc);
    _sub = outputs.add(*name, map.sectorCount() * Subchannel::bytes, OutputFiles::Existing::AcceptIdentical);
    _splitter = std::make_unique<SubcodeSplitter>(
        toc, [this](std::span<const uint8_t> data) { _outputs.write(_sub, data); }, writeSbi);
}

SubchannelOutputs::~SubchannelOutputs() = default;

std::optional<std::string> SubchannelOutputs::subName(const CdToc& toc, const std::string& base) {
    if (toc.isGdrom())
        return std::nullopt;
    for (const CdTrack& track : toc.tracks())
        if (track.subcode == CdSubcodeType::RwRaw)
            return base + ".sub";
    return std::nullopt;
}

void SubchannelOutputs::feed(std::span<const uint8_t> bytes) {
    if (_splitter)
        _splitter->feed(bytes);
}

void SubchannelOutputs::finish() {
    if (!_splitter)
        return;
    _splitter->flush();
    if (!_writeSbi)
        return;
    if (_splitter->tooManyPatches()) {
        _job.log(TESSALY_LOG_WARNING, "Too many sectors fail their Q CRC for a protection patch; no .sbi is written");
    } else if (_splitter->patches().empty()) {
        _job.log(TESSALY_LOG_INFO, "Every Q record of the subchannel is intact; no .sbi is written");
    } else {
        const size_t sbi = _outputs.add(_base + ".sbi");
        _outputs.write(sbi, SbiFile::write(_splitter->patches()));
        _job.log(TESSALY_LOG_INFO, "The .sbi lists " + std::to_string(_splitter->patches().size()) +
                                       " sectors whose Q record fails its CRC");
    }
}

std::vector<uint8_t> SubchannelOutputs::controls() const {
    return _splitter ? _splitter->controls() : std::vector<uint8_t>{};
}

} // namespace tessaly
