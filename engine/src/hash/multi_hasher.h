#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// The digests a hash run can produce, in the order records list them.
enum class HashAlgorithm { Sha1, Md5, Crc32, Sha256, Xxh3 };

// Computes any set of digests over one byte stream in a single pass. Feed bytes with update(), then call
// finish() once; the result lists lower-case hex digests in the order the algorithms were given.
class MultiHasher {
public:
    explicit MultiHasher(const std::vector<HashAlgorithm>& algorithms);
    ~MultiHasher();
    MultiHasher(MultiHasher&&) noexcept;
    MultiHasher& operator=(MultiHasher&&) noexcept;

    void update(const uint8_t* data, size_t size);
    std::vector<std::pair<HashAlgorithm, std::string>> finish();

    // "sha1", "md5", "crc32", "sha256", "xxh3" (case-insensitive, blanks trimmed); nullopt for anything else.
    static std::optional<HashAlgorithm> algorithmFromName(std::string_view name);
    static const char* algorithmName(HashAlgorithm algorithm);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace tessaly
