#pragma once

#include "mount/file_view.h"

namespace tessaly {

class CachedChd;

// A file that is the CHD's logical data as it is: a DVD's ISO, a hard disk's or raw CHD's IMG.
class ImageView : public FileView {
public:
    ImageView(std::string name, const CachedChd& chd) : FileView(std::move(name)), _chd(chd) {}

    uint64_t size() const override;
    void read(uint64_t offset, std::span<uint8_t> out) const override;
    std::optional<std::pair<uint64_t, uint64_t>> source(uint64_t offset, uint64_t size) const override {
        return std::make_pair(offset, offset + size);
    }
    std::pair<size_t, size_t> tracks() const override { return {0, 1}; }

private:
    const CachedChd& _chd;
};

} // namespace tessaly
