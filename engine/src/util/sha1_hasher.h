#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace tessaly {

// Incremental SHA-1 (OpenSSL).
class Sha1Hasher {
public:
    Sha1Hasher();
    ~Sha1Hasher();
    Sha1Hasher(const Sha1Hasher&) = delete;
    Sha1Hasher& operator=(const Sha1Hasher&) = delete;

    void update(const uint8_t* data, size_t size);
    // Returns the digest; the hasher starts over afterwards.
    std::array<uint8_t, 20> finish();

    static std::array<uint8_t, 20> of(const uint8_t* data, size_t size);

private:
    EVP_MD_CTX* _ctx;
};

} // namespace tessaly
