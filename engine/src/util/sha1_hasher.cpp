/*
 * Computes SHA-1 over data fed in pieces: the constructor readies an OpenSSL context, update()
 * adds bytes, finish() returns the digest and readies the same context again, and of() does it all
 * for one buffer.
 */
#include "util/sha1_hasher.h"

#include <openssl/evp.h>

#include "util/error.h"

namespace tessaly {

Sha1Hasher::Sha1Hasher() : _ctx(EVP_MD_CTX_new()) {
    // The null test comes first, so EVP_DigestInit_ex is not reached without a context.
    if (!_ctx || EVP_DigestInit_ex(_ctx, EVP_sha1(), nullptr) != 1)
        throw Error(ErrorCode::Io, "SHA-1 is not available");
}

Sha1Hasher::~Sha1Hasher() {
    EVP_MD_CTX_free(_ctx);
}

void Sha1Hasher::update(const uint8_t* data, size_t size) {
    EVP_DigestUpdate(_ctx, data, size);
}

std::array<uint8_t, 20> Sha1Hasher::finish() {
    std::array<uint8_t, 20> digest{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(_ctx, digest.data(), &n);
    EVP_DigestInit_ex(_ctx, EVP_sha1(), nullptr);
    return digest;
}

std::array<uint8_t, 20> Sha1Hasher::of(const uint8_t* data, size_t size) {
    Sha1Hasher h;
    h.update(data, size);
    return h.finish();
}

} // namespace tessaly
