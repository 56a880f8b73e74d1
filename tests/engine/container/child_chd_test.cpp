// Children written here: which hunks become references to the parent, and that they read back through it.
#include <gtest/gtest.h>

#include <cstring>

#include "../test_support.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/chd_writer.h"
#include "container/parent_hunk_index.h"
#include "util/error.h"
#include "util/null_job_control.h"

namespace tessaly {
namespace {

// Writes parents and children from random units, then compares the number of hunks stored as
// references with a count worked out by hand. The chain is the same throughout: write the parent,
// open it in a shared reader, build a ParentHunkIndex from that for the child's hunk size, and
// give the index to the writer. Reading a child back needs setParent first. Further tests cover a
// child of a child, a parent with another unit size, and cancellation while the index is being
// built.
constexpr uint32_t Unit = 2448;

// Writes `data` as a CHD with hunks of `hunkUnits` units, a child of `parent` when one is given.
ChdWriteResult writeChd(const std::filesystem::path& path, const std::vector<uint8_t>& data, uint32_t hunkUnits,
                        const ParentHunkIndex* parent = nullptr, bool compressed = true) {
    NullJobControl job;
    ChdWriterOptions o;
    if (compressed)
        o.codecs = {fourcc::Zlib};
    // Hunk sizes are given in units, so a hunk is a whole number of units whatever the caller
    // picks.
    o.hunkBytes = hunkUnits * Unit;
    o.unitBytes = Unit;
    o.logicalBytes = data.size();
    o.threads = 2;
    o.parent = parent;
    ChdWriter writer(path, o, job);
    for (size_t at = 0; at < data.size(); at += o.hunkBytes)
        writer.appendHunk(std::span<const uint8_t>(data).subspan(at, std::min<size_t>(o.hunkBytes, data.size() - at)));
    return writer.finish();
}

// Units of incompressible data, so that what a child stores shows in its size.
std::vector<uint8_t> units(size_t count, uint32_t seed) {
    // Different seeds give different data, so a unit made with a new seed has no match in the
    // parent.
    return test::randomData(count * Unit, seed);
}

TEST(ChildChd, StoresWhatItsParentHoldsAsReferences) {
    const auto dir = test::scratchDir();
    const auto base = units(400, 1);
    writeChd(dir / "parent.chd", base, 8);
    const auto parent = std::make_shared<ChdReader>(dir / "parent.chd");

    auto changed = base; // two runs of new sectors: 8 of 400, within 2 hunks
    // Units 16 to 19 lie in hunk 2 and units 200 to 203 in hunk 25, at 8 units a hunk. That leaves
    // 48 of the 50 hunks for the parent to supply.
    std::memcpy(&changed[16 * Unit], units(4, 2).data(), 4 * Unit);
    std::memcpy(&changed[200 * Unit], units(4, 3).data(), 4 * Unit);
    auto shifted = units(1, 4); // one sector inserted at the start: nothing stays at its place
    // This makes 398 units. Hunk 0 has the new unit and the last hunk is short, so hunks 1 to 48
    // remain, and each starts one unit before a parent hunk boundary. They are found only if
    // references can point at any unit.
    shifted.insert(shifted.end(), base.begin(), base.end() - 3 * Unit);
    auto trimmed = base; // a short last hunk: zeros after the data never match
    trimmed.resize(397 * Unit);

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t hunkUnits;
        bool compressed;
        uint64_t parentHunks; // hunks stored as references
    };
    // The counts follow from the hunk size: with 2 units a hunk, 4 of 200 hunks are new (196);
    // with 16, 2 of 25 are (23). The trimmed data has 49 full hunks and a short one. An
    // uncompressed child gets references when its hunks match the parent's in size, and none
    // otherwise.
    const std::vector<Case> cases = {
        {"changed", changed, 8, true, 48},
        {"shifted", shifted, 8, true, 48},
        {"smaller hunks", changed, 2, true, 196},
        {"larger hunks", changed, 16, true, 23},
        {"short last hunk", trimmed, 8, true, 49},
        {"uncompressed, same hunks", changed, 8, false, 48},
        {"uncompressed, other hunks", changed, 4, false, 0},
    };
    for (const Case& c : cases) {
        NullJobControl job;
        // The index is tied to one hunk size, so each case builds its own. It must live until the
        // writer is done, which holds it by pointer.
        const ParentHunkIndex index(parent, c.hunkUnits * Unit, job);
        const auto path = dir / (std::string(c.name) + ".chd");
        const ChdWriteResult result = writeChd(path, c.data, c.hunkUnits, &index, c.compressed);
        EXPECT_EQ(result.statistics.parent, c.parentHunks) << c.name;

        ChdReader child(path);
        EXPECT_EQ(child.info().parentSha1, parent->info().sha1) << c.name;
        EXPECT_TRUE(child.needsParent()) << c.name;
        child.setParent(parent);
        EXPECT_EQ(test::readChd(child), c.data) << c.name;
    }
}

// A child of a child takes from its parent only what that parent stores itself.
TEST(ChildChd, ChildOfAChildReadsThroughBoth) {
    const auto dir = test::scratchDir();
    NullJobControl job;
    const auto base = units(64, 5);
    writeChd(dir / "base.chd", base, 8);
    auto middle = base;
    std::memcpy(&middle[10 * Unit], units(2, 6).data(), 2 * Unit);
    auto top = middle;
    std::memcpy(&top[40 * Unit], units(1, 7).data(), Unit);

    const auto baseReader = std::make_shared<ChdReader>(dir / "base.chd");
    const ParentHunkIndex baseIndex(baseReader, 8 * Unit, job);
    writeChd(dir / "middle.chd", middle, 8, &baseIndex);
    const auto middleReader = std::make_shared<ChdReader>(dir / "middle.chd");
    // The middle file stores only what differs from the base, so its reader needs the base before
    // the other hunks can be read.
    middleReader->setParent(baseReader);
    const ParentHunkIndex middleIndex(middleReader, 8 * Unit, job);
    // The middle file stores just hunk 1, where units 10 and 11 changed. The top file shares it
    // and refers to it; its other seven hunks are stored again, including those that the middle
    // file takes from the base.
    EXPECT_EQ(writeChd(dir / "top.chd", top, 8, &middleIndex).statistics.parent, 1u);

    ChdReader child(dir / "top.chd");
    child.setParent(middleReader);
    EXPECT_EQ(test::readChd(child), top);
    EXPECT_TRUE(child.hunkInParent(1));
    // Hunk 0 is equal in all three files, yet it is not a reference, because the middle file does
    // not store it itself.
    EXPECT_FALSE(child.hunkInParent(0));
}

TEST(ChildChd, ParentWithOtherUnitsIsRefused) {
    const auto dir = test::scratchDir();
    NullJobControl job;
    writeChd(dir / "parent.chd", units(16, 8), 8);
    const ParentHunkIndex index(std::make_shared<ChdReader>(dir / "parent.chd"), 8 * Unit, job);
    ChdWriterOptions o;
    o.hunkBytes = 4096;
    o.unitBytes = 512;
    o.logicalBytes = 4096;
    o.parent = &index;
    try {
        ChdWriter writer(dir / "child.chd", o, job);
        FAIL() << "accepted a parent of other units";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "A child CHD must have its parent's unit size (2448 bytes)");
    }
    // The index refuses on its own as well: 4096 is not a multiple of the parent's 2448-byte unit.
    EXPECT_THROW(ParentHunkIndex(std::make_shared<ChdReader>(dir / "parent.chd"), 4096, job), Error);
}

// Reports cancellation from the first call on. The parent is still written normally, since
// writeChd uses a job of its own.
class Cancelled : public NullJobControl {
public:
    bool cancelled() const override { return true; }
};

TEST(ChildChd, ReadingTheParentStopsWhenCancelled) {
    const auto dir = test::scratchDir();
    writeChd(dir / "parent.chd", units(200, 9), 8);
    Cancelled job;
    try {
        ParentHunkIndex index(std::make_shared<ChdReader>(dir / "parent.chd"), 8 * Unit, job);
        FAIL() << "not cancelled";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Cancelled);
    }
}

} // namespace
} // namespace tessaly
