/*
 * Feeds one byte stream to several digests at once, with one record per requested algorithm, kept
 * in the order given. A record holds an OpenSSL context, an XXH3 state or, when both pointers are
 * null, a running zlib CRC. The constructor makes that choice, and update() and finish() follow it
 * by testing the pointers. The results come out as lower-case hex.
 */
#include "hash/multi_hasher.h"

#include "util/ascii.h"

#include <openssl/evp.h>
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace tessaly {

namespace {

// Leading zeros are kept, so the length depends on the size alone: the byte 0x0a becomes "0a".
std::string toHex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

// Null means that OpenSSL does not compute this one, which sends the constructor on to its XXH3
// and CRC branches.
const EVP_MD* evpFor(HashAlgorithm algorithm) {
    switch (algorithm) {
    case HashAlgorithm::Sha1:
        return EVP_sha1();
    case HashAlgorithm::Md5:
        return EVP_md5();
    case HashAlgorithm::Sha256:
        return EVP_sha256();
    default:
        return nullptr;
    }
}

struct EvpDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct XxhDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

} // namespace

struct MultiHasher::State {
    struct Digest {
        HashAlgorithm algorithm;
        std::unique_ptr<EVP_MD_CTX, EvpDeleter> evp;
        std::unique_ptr<XXH3_state_t, XxhDeleter> xxh;
        uLong crc = 0;
    };
    std::vector<Digest> digests;
};

MultiHasher::MultiHasher(const std::vector<HashAlgorithm>& algorithms) : _state(std::make_unique<State>()) {
    // An algorithm listed twice gets two records and appears twice in the result; an empty list
    // gives an empty result.
    for (HashAlgorithm algorithm : algorithms) {
        State::Digest digest{algorithm, nullptr, nullptr, 0};
        if (const EVP_MD* md = evpFor(algorithm)) {
            digest.evp.reset(EVP_MD_CTX_new());
            if (!digest.evp || EVP_DigestInit_ex(digest.evp.get(), md, nullptr) != 1)
                throw std::runtime_error("Cannot start a digest");
        } else if (algorithm == HashAlgorithm::Xxh3) {
            digest.xxh.reset(XXH3_createState());
            if (!digest.xxh || XXH3_64bits_reset(digest.xxh.get()) != XXH_OK)
                throw std::runtime_error("Cannot start a digest");
        } else {
            // Given a null buffer, zlib returns the CRC's starting value.
            digest.crc = crc32_z(0, nullptr, 0);
        }
        _state->digests.push_back(std::move(digest));
    }
}

// Defaulted here because deleting State needs its full definition. A hasher that has been moved
// from holds no state and may only be destroyed or assigned to.
MultiHasher::~MultiHasher() = default;
MultiHasher::MultiHasher(MultiHasher&&) noexcept = default;
MultiHasher& MultiHasher::operator=(MultiHasher&&) noexcept = default;

void MultiHasher::update(const uint8_t* data, size_t size) {
    // An empty block may come with a null pointer, which zlib would answer with the starting
    // value, losing the CRC so far.
    if (size == 0)
        return;
    for (auto& digest : _state->digests) {
        if (digest.evp)
            EVP_DigestUpdate(digest.evp.get(), data, size);
        else if (digest.xxh)
            XXH3_64bits_update(digest.xxh.get(), data, size);
        else
            digest.crc = crc32_z(digest.crc, data, size);
    }
}

std::vector<std::pair<HashAlgorithm, std::string>> MultiHasher::finish() {
    std::vector<std::pair<HashAlgorithm, std::string>> out;
    for (auto& digest : _state->digests) {
        if (digest.evp) {
            uint8_t value[EVP_MAX_MD_SIZE];
            unsigned int size = 0;
            // This ends the OpenSSL context, which takes no more data without a new
            // initialisation.
            EVP_DigestFinal_ex(digest.evp.get(), value, &size);
            out.emplace_back(digest.algorithm, toHex(value, size));
        } else if (digest.xxh) {
            XXH64_canonical_t canonical;
            // The canonical form is big-endian, so the text is the same on every host.
            XXH64_canonicalFromHash(&canonical, XXH3_64bits_digest(digest.xxh.get()));
            out.emplace_back(digest.algorithm, toHex(canonical.digest, sizeof(canonical.digest)));
        } else {
            const uint32_t crc = static_cast<uint32_t>(digest.crc);
            // Most significant byte first, by shifts and so whatever the host's byte order:
            // 0xcbf43926 gives cb, f4, 39, 26 and the text "cbf43926".
            const uint8_t bytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
            out.emplace_back(digest.algorithm, toHex(bytes, 4));
        }
    }
    return out;
}

std::optional<HashAlgorithm> MultiHasher::algorithmFromName(std::string_view name) {
    // The cast is needed because isspace is undefined for negative char values, which bytes above
    // 127 can be. A name of blanks alone ends up empty and matches nothing.
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
        name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
    const std::string lower = asciiLower(name);
    // A new algorithm has to be added to this list as well as to algorithmName, or its name is not
    // recognised.
    for (HashAlgorithm algorithm :
         {HashAlgorithm::Sha1, HashAlgorithm::Md5, HashAlgorithm::Crc32, HashAlgorithm::Sha256, HashAlgorithm::Xxh3})
        if (lower == algorithmName(algorithm))
            return algorithm;
    return std::nullopt;
}

const char* MultiHasher::algorithmName(HashAlgorithm algorithm) {
    switch (algorithm) {
    case HashAlgorithm::Sha1:
        return "sha1";
    case HashAlgorithm::Md5:
        return "md5";
    case HashAlgorithm::Crc32:
        return "crc32";
    case HashAlgorithm::Sha256:
        return "sha256";
    case HashAlgorithm::Xxh3:
        return "xxh3";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

} // namespace tessaly
