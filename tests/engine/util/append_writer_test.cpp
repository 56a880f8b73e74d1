// Appends that bypass the page cache where they can: whatever the sizes of the pieces and where the file
// starts, the file ends up with exactly the bytes appended, and the descriptor is handed back unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "../test_support.h"
#include "util/append_writer.h"

namespace tessaly {
namespace {

struct AppendCase {
    const char* name;
    size_t existing; // bytes already in the file
    std::vector<size_t> pieces;
};

class AppendWriterTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendWriterTest, FileHoldsExactlyWhatWasAppended) {
    const auto path = test::scratchDir() / "out.bin";
    const auto data = test::randomData(3 << 20, 11);
    std::vector<uint8_t> expected(data.begin(), data.begin() + long(GetParam().existing));
    test::writeFile(path, expected);

    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int flags = ::fcntl(fd, F_GETFL);
    AppendWriter writer;
    // The same writer serves a second round on the same file, as it does when outputs take turns.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(writer.start(fd));
        size_t at = expected.size();
        for (size_t piece : GetParam().pieces) {
            ASSERT_TRUE(writer.append({data.data() + at % data.size(), piece}));
            expected.insert(expected.end(), data.begin() + long(at % data.size()),
                            data.begin() + long(at % data.size() + piece));
            at += piece;
        }
        EXPECT_EQ(writer.size(), expected.size());
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(::fcntl(fd, F_GETFL), flags);
    }
    ::close(fd);
    EXPECT_EQ(test::readFile(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, AppendWriterTest,
    testing::Values(AppendCase{"Nothing", 0, {}}, AppendCase{"OneByte", 0, {1}},
                    AppendCase{"WholeBlocks", 0, {4096, 8192, AppendWriter::BufferBytes}},
                    AppendCase{"OddPiecesPastTheBuffer", 0, {2352, 37632, 700000, 1, AppendWriter::BufferBytes + 5}},
                    AppendCase{"AfterAnOddStart", 1000, {AppendWriter::BufferBytes, 3 * AppendWriter::BufferBytes}},
                    AppendCase{"AfterAnAlignedStart", 8192, {2 * AppendWriter::BufferBytes - 7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppendWriter, ReportsAFileItCannotWrite) {
    const auto path = test::scratchDir() / "read-only.bin";
    test::writeFile(path, std::vector<uint8_t>(10));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    AppendWriter writer;
    ASSERT_TRUE(writer.start(fd));
    const std::vector<uint8_t> data(AppendWriter::BufferBytes * 2);
    EXPECT_FALSE(writer.append(data));
    EXPECT_EQ(errno, EBADF);
    ::close(fd);
}

} // namespace
} // namespace tessaly
