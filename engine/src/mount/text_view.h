#pragma once

#include "mount/file_view.h"

namespace tessaly {

// A file whose bytes are a text made when the mount is made (a sheet).
class TextView : public FileView {
public:
    TextView(std::string name, std::string text) : FileView(std::move(name)), _text(std::move(text)) {}

    uint64_t size() const override { return _text.size(); }
    void read(uint64_t offset, std::span<uint8_t> out) const override;
    std::optional<std::pair<uint64_t, uint64_t>> source(uint64_t, uint64_t) const override { return std::nullopt; }
    std::pair<size_t, size_t> tracks() const override { return {0, 0}; }

private:
    std::string _text;
};

} // namespace tessaly
