// Finding a child's parents by the SHA-1 in their headers: where it looks, in which order, and the chains it refuses.
#include <gtest/gtest.h>

#include "../test_support.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/chd_writer.h"
#include "container/parent_finder.h"
#include "container/parent_hunk_index.h"
#include "util/error.h"
#include "util/null_job_control.h"

#include <fstream>

namespace tessaly {
namespace {

// The writer and the ParentHunkIndex both take this size, so parent and child hunks line up.
constexpr uint32_t Hunk = 4096;

// Writes `data` as a CHD, standing alone when `parent` is null and otherwise as a child of the
// indexed file. The size of `data` must be a multiple of Hunk, since each subspan takes a full
// hunk. The index is passed as a pointer and has to live until finish() returns.
void writeChd(const std::filesystem::path& path, const std::vector<uint8_t>& data,
              const ParentHunkIndex* parent = nullptr) {
    NullJobControl job;
    std::filesystem::create_directories(path.parent_path());
    ChdWriterOptions o;
    o.codecs = {fourcc::Zlib};
    o.hunkBytes = Hunk;
    o.unitBytes = 512;
    o.logicalBytes = data.size();
    o.threads = 1;
    o.parent = parent;
    ChdWriter writer(path, o, job);
    for (size_t at = 0; at < data.size(); at += Hunk)
        writer.appendHunk(std::span<const uint8_t>(data).subspan(at, Hunk));
    writer.finish();
}

// A child of `parent` at `path`, one hunk changed.
void writeChild(const std::filesystem::path& path, const std::filesystem::path& parent) {
    NullJobControl job;
    auto reader = std::make_shared<ChdReader>(parent);
    auto data = test::readChd(*reader);
    // XOR with 0xFF changes the byte whatever it was, so hunk 0 differs from the parent and any
    // further hunks stay equal to it.
    data[100] ^= 0xFF;
    const ParentHunkIndex index(reader, Hunk, job);
    writeChd(path, data, &index);
}

// Makes the CHD at `path` name the one at `parent` as its parent, whatever its data: the forged headers of loops.
void nameParent(const std::filesystem::path& path, const std::filesystem::path& parent) {
    // The temporary reader is gone by the end of this statement, before the file is opened for
    // writing. That matters when both paths are the same file.
    const Sha1Digest sha1 = ChdReader(parent).info().sha1;
    // Opening for both input and output keeps the existing content; output alone would empty the
    // file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // In a v5 header the parent's SHA-1 takes the 20 bytes from offset 104. The file's own SHA-1
    // is left as it was, so files that already name this one still find it, which is what makes a
    // loop possible.
    file.seekp(104);
    file.write(reinterpret_cast<const char*>(sha1.data()), 20);
}

// Returns the message of the Error that attach throws, or an empty string when the whole chain is
// attached. The child is opened outside the try block, so a failure to open it isn't mistaken for
// a failed search.
std::string attachError(const std::filesystem::path& child, const ParentSearch& search) {
    NullJobControl job;
    ChdReader reader(child);
    ParentFinder finder(search);
    try {
        finder.attach(reader, job);
    } catch (const Error& e) {
        return e.message();
    }
    return "";
}

TEST(ParentFinder, LooksBesideTheChildThenInTheFoldersGiven) {
    const auto dir = test::scratchDir();
    writeChd(dir / "parents" / "game" / "base.chd", test::structuredData(8 * Hunk, 1));
    writeChd(dir / "parents" / "a" / "b" / "c" / "deep.chd", test::structuredData(8 * Hunk, 2));
    std::filesystem::create_directories(dir / "near");
    // The copy has the same SHA-1 as the original, so for beside.chd both files qualify and only
    // the search order decides between them.
    std::filesystem::copy_file(dir / "parents" / "game" / "base.chd", dir / "near" / "base copy.chd");
    writeChild(dir / "near" / "beside.chd", dir / "parents" / "game" / "base.chd");
    writeChild(dir / "kids" / "far.chd", dir / "parents" / "game" / "base.chd");
    writeChild(dir / "kids" / "deep child.chd", dir / "parents" / "a" / "b" / "c" / "deep.chd");

    struct Case {
        std::filesystem::path child;
        // Its first list names parent files, its second the folders to search.
        ParentSearch search;
        std::filesystem::path parent; // empty: not found
    };
    const std::vector<Case> cases = {
        // The child's own folder comes first.
        {dir / "near" / "beside.chd", {{}, {dir / "parents"}}, dir / "near" / "base copy.chd"},
        {dir / "kids" / "far.chd", {{}, {dir / "parents"}}, dir / "parents" / "game" / "base.chd"},
        {dir / "kids" / "far.chd",
         {{dir / "parents" / "game" / "base.chd"}, {}},
         dir / "parents" / "game" / "base.chd"},
        {dir / "kids" / "far.chd", {{}, {}}, {}},
        // Three levels down is deeper than the search goes.
        {dir / "kids" / "deep child.chd", {{}, {dir / "parents"}}, {}},
        {dir / "kids" / "deep child.chd",
         {{}, {dir / "parents" / "a"}},
         dir / "parents" / "a" / "b" / "c" / "deep.chd"},
    };
    for (const Case& c : cases) {
        NullJobControl job;
        ChdReader child(c.child);
        // Each case gets a new finder, because a finder shares the parents it has found with later
        // children, and an earlier case could then answer for this one.
        ParentFinder finder(c.search);
        if (c.parent.empty()) {
            EXPECT_THROW(finder.attach(child, job), Error) << c.child;
            continue;
        }
        finder.attach(child, job);
        // The chain leaves out the child itself, so a single parent gives a list of one path.
        EXPECT_EQ(ParentFinder::chainOf(child), std::vector<std::filesystem::path>{c.parent}) << c.child;
        EXPECT_NO_THROW(test::readChd(child)) << c.child;
    }
}

// Children that hold their parent's data have its SHA-1: neither is taken for itself, and the parent that holds all
// its data comes before a sibling that is a child too.
TEST(ParentFinder, ChildrenWithTheirParentsDataAreNotTheirOwnParents) {
    const auto dir = test::scratchDir();
    const auto data = test::structuredData(8 * Hunk, 10);
    // The name sorts after both children, so a search that took the first match by name would pick
    // a child instead.
    writeChd(dir / "z parent.chd", data);
    NullJobControl job;
    const ParentHunkIndex index(std::make_shared<ChdReader>(dir / "z parent.chd"), Hunk, job);
    writeChd(dir / "a same.chd", data, &index);
    writeChd(dir / "b same.chd", data, &index);
    ChdReader child(dir / "a same.chd");
    ParentFinder finder;
    finder.attach(child, job);
    // Going through "b same.chd" would also give the right data, but with two files in the chain.
    EXPECT_EQ(ParentFinder::chainOf(child), std::vector<std::filesystem::path>{dir / "z parent.chd"});
    EXPECT_EQ(test::readChd(child), data);
}

TEST(ParentFinder, SaysWhereItLookedAndWhatAWrongParentHolds) {
    const auto dir = test::scratchDir();
    writeChd(dir / "elsewhere" / "base.chd", test::structuredData(8 * Hunk, 3));
    writeChd(dir / "other.chd", test::structuredData(8 * Hunk, 4));
    writeChild(dir / "kids" / "child.chd", dir / "elsewhere" / "base.chd");
    const std::string wanted = toHex(ChdReader(dir / "elsewhere" / "base.chd").info().sha1);
    const std::string other = toHex(ChdReader(dir / "other.chd").info().sha1);
    std::filesystem::create_directories(dir / "empty");
    // The folders appear in search order: the child's own first, then the given ones, including
    // "none", which doesn't exist. The file given by name is reported apart, with the SHA-1 it
    // really has.
    EXPECT_EQ(attachError(dir / "kids" / "child.chd", {{dir / "other.chd"}, {dir / "none", dir / "empty"}}),
              "Needs its parent CHD (SHA-1 " + wanted + "); looked in " + (dir / "kids").string() + ", " +
                  (dir / "none").string() + ", " + (dir / "empty").string() + "; " + (dir / "other.chd").string() +
                  " is not it (its SHA-1 is " + other + ")");
}

TEST(ParentFinder, ChainsThatLoopOrRunTooLongAreRefusedNamingTheFiles) {
    const auto dir = test::scratchDir();
    writeChd(dir / "self.chd", test::structuredData(Hunk, 5));
    nameParent(dir / "self.chd", dir / "self.chd");
    EXPECT_EQ(attachError(dir / "self.chd", {}), "The chain of parent CHDs loops: self.chd names itself as its parent");

    writeChd(dir / "b.chd", test::structuredData(8 * Hunk, 6));
    writeChild(dir / "a.chd", dir / "b.chd");
    // a.chd was written while b.chd named no parent. Changing only the parent field of b.chd keeps
    // the SHA-1 that a.chd looks for, so the chain runs from a to b and back to a.
    nameParent(dir / "b.chd", dir / "a.chd");
    EXPECT_EQ(attachError(dir / "a.chd", {}),
              "The chain of parent CHDs loops: b.chd names a.chd, which comes before it in the chain, as its parent");

    // c0 -> c1 -> ... -> c17: the child and 16 parents stand, a 17th does not.
    const auto chain = dir / "chain";
    // A different seed for each file gives each its own data and SHA-1, so every link has just one
    // match.
    for (int i = 0; i <= 17; ++i)
        writeChd(chain / ("c" + std::to_string(i) + ".chd"), test::structuredData(Hunk, 100 + i));
    for (int i = 16; i >= 0; --i)
        nameParent(chain / ("c" + std::to_string(i) + ".chd"), chain / ("c" + std::to_string(i + 1) + ".chd"));
    // From c0 the parents c1 to c16 make 16, and c16 asks for one more. From c1 the parents c2 to
    // c17 are exactly 16, so that chain is accepted.
    EXPECT_EQ(attachError(chain / "c0.chd", {}), "The chain of parent CHDs is longer than 16 files (at c16.chd)");
    EXPECT_EQ(attachError(chain / "c1.chd", {}), "");
}

TEST(ParentFinder, ParentsFoundAreSharedByTheJobsChildren) {
    const auto dir = test::scratchDir();
    writeChd(dir / "base.chd", test::structuredData(8 * Hunk, 7));
    writeChild(dir / "one.chd", dir / "base.chd");
    writeChild(dir / "two.chd", dir / "base.chd");
    NullJobControl job;
    ParentFinder finder;
    ChdReader one(dir / "one.chd"), two(dir / "two.chd");
    finder.attach(one, job);
    finder.attach(two, job);
    // One finder serves both children, so they must end up with the same parent object and not two
    // readers of base.chd.
    EXPECT_EQ(one.parent(), two.parent());
}

// Reports cancellation from the very first check.
class Cancelled : public NullJobControl {
public:
    bool cancelled() const override { return true; }
};

TEST(ParentFinder, SearchStopsWhenCancelled) {
    const auto dir = test::scratchDir();
    writeChd(dir / "base.chd", test::structuredData(8 * Hunk, 8));
    writeChild(dir / "kid" / "child.chd", dir / "base.chd");
    writeChd(dir / "kid" / "other.chd", test::structuredData(Hunk, 9));
    Cancelled job;
    ChdReader child(dir / "kid" / "child.chd");
    // The folder given holds base.chd, so without the cancellation the search would succeed and
    // reach FAIL. The files above were written under job controls of their own, so only attach
    // sees this one.
    ParentFinder finder({{}, {dir}});
    try {
        finder.attach(child, job);
        FAIL() << "not cancelled";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Cancelled);
    }
}

} // namespace
} // namespace tessaly
