/*
 * Hashes "abc" and an empty input, compares the hex digests with known values, and checks how
 * algorithms are looked up by name.
 */
#include "hash/multi_hasher.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

TEST(MultiHasher, ComputesEveryDigestInOnePass) {
    MultiHasher hasher(
        {HashAlgorithm::Xxh3, HashAlgorithm::Sha1, HashAlgorithm::Md5, HashAlgorithm::Crc32, HashAlgorithm::Sha256});
    const std::string text = "abc";
    // Splitting the text after one byte makes every algorithm carry its state from one update to
    // the next.
    hasher.update(reinterpret_cast<const uint8_t*>(text.data()), 1);
    hasher.update(reinterpret_cast<const uint8_t*>(text.data()) + 1, 2);
    const auto digests = hasher.finish();
    ASSERT_EQ(digests.size(), 5u);
    // Digests follow the order of the constructor's list.
    EXPECT_EQ(digests[0].second, "78af5f94892f3950");
    EXPECT_EQ(digests[1].second, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digests[2].second, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(digests[3].second, "352441c2");
    EXPECT_EQ(digests[4].second, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(MultiHasher, KnowsAlgorithmsByName) {
    EXPECT_EQ(MultiHasher::algorithmFromName(" SHA1 "), HashAlgorithm::Sha1);
    EXPECT_EQ(MultiHasher::algorithmFromName("xxh3"), HashAlgorithm::Xxh3);
    EXPECT_FALSE(MultiHasher::algorithmFromName("sha512"));
    MultiHasher empty({HashAlgorithm::Crc32});
    // Without any update the CRC-32 is 0, still printed with all eight digits.
    EXPECT_EQ(empty.finish()[0].second, "00000000");
}

} // namespace
} // namespace tessaly
