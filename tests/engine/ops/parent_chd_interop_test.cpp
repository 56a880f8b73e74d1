// Child CHDs end to end: children made by the reference tool or by us, of parents made by either, read, hashed and
// extracted through their parents, and checked by the reference tool.
#include "../support/chdman_info.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "container/chd_reader.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::quoted;
using fixture::readFile;
using fixture::run;
using fixture::sha1Hex;
using std::filesystem::path;

nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

// The input text that names a child and where its parents are.
std::string address(const path& child, const std::vector<path>& folders, const std::vector<path>& files = {}) {
    std::string text = "file://" + child.string();
    char separator = '?';
    for (const path& folder : folders) {
        text += separator + std::string("parent-dir=") + folder.string();
        separator = '&';
    }
    for (const path& file : files) {
        text += separator + std::string("parent=") + file.string();
        separator = '&';
    }
    return text;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void overwrite(std::vector<uint8_t>& bytes, size_t at, const std::vector<uint8_t>& with) {
    std::copy(with.begin(), with.end(), bytes.begin() + ptrdiff_t(at));
}

constexpr size_t Frame = 2352;

// One kind of media: how its source images are written and what the reference tool calls its commands.
struct Media {
    std::string name;
    std::string extension; // of the source given to create
    std::string create, extract;
    std::vector<size_t> trackBytes; // the tracks' sizes in the image file, for their digests
};

const std::vector<Media>& media() {
    static const std::vector<Media> all = {
        {"cd", ".cue", "createcd", "extractcd", {120 * Frame, 200 * Frame}},
        {"dvd", ".iso", "createraw -us 2048 -hs 4096", "extractraw", {300 * 2048}},
        {"hd", ".img", "createhd", "extracthd", {1008 * 512}},
    };
    return all;
}

// The image file (the BIN of a CD) of `version` of the media: 0 the base, 1 revised, 2 revised again.
std::vector<uint8_t> image(const Media& m, int version) {
    std::vector<uint8_t> bytes;
    if (m.name == "cd") {
        bytes = concat(fixture::DiscImages::mode1(0, 120, 3), fixture::DiscImages::audio(200, 4));
        if (version >= 1) {
            overwrite(bytes, 10 * Frame, fixture::DiscImages::mode1(10, 3, 9));
            overwrite(bytes, 250 * Frame, fixture::DiscImages::audio(2, 10));
        }
        if (version >= 2)
            overwrite(bytes, 60 * Frame, fixture::DiscImages::mode1(60, 1, 11));
        return bytes;
    }
    bytes = fixture::DiscImages::userData(uint32_t(m.trackBytes[0] / 2048), 5);
    if (version >= 1)
        overwrite(bytes, 40960, fixture::DiscImages::userData(2, 12));
    if (version >= 2)
        overwrite(bytes, 300000, fixture::DiscImages::userData(1, 13));
    return bytes;
}

// Writes the source of `version` as "<stem><extension>" (and its BIN); returns what create is given.
path writeSource(const Media& m, int version, const path& folder, const std::string& stem) {
    std::filesystem::create_directories(folder);
    if (m.name != "cd") {
        fixture::writeFile(folder / (stem + m.extension), image(m, version));
        return folder / (stem + m.extension);
    }
    fixture::writeFile(folder / (stem + ".bin"), image(m, version));
    fixture::writeText(folder / (stem + ".cue"), "FILE \"" + stem +
                                                     ".bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                                     "  TRACK 02 AUDIO\n    INDEX 01 00:01:45\n");
    return folder / (stem + ".cue");
}

std::vector<std::string> trackSha1s(const Media& m, int version) {
    const auto bytes = image(m, version);
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t size : m.trackBytes) {
        out.push_back(
            sha1Hex(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size))));
        at += size;
    }
    return out;
}

std::vector<std::string> hashedSha1s(const nlohmann::json& record) {
    std::vector<std::string> out;
    for (const auto& track : record["tracks"])
        out.push_back(track["sha1"]);
    return out;
}

// Makes a CHD of `source` at `chd`: by the reference tool, or by us; a child of `parent` when one is given.
void create(const Media& m, bool ours, const path& source, const path& chd, const path& parent = {}) {
    std::filesystem::create_directories(chd.parent_path());
    if (ours) {
        const std::string codec = parent.empty() ? "chdman" : "chdman;parent=" + parent.string();
        const auto record = parse(EngineApi::compress(source.c_str(), chd.c_str(), codec.c_str(), 0, 0, 0));
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_TRUE(record["verified"]) << record.dump(); // a child is read back through its parent
        return;
    }
    ASSERT_EQ(run("chdman " + m.create + " -i " + quoted(source) + " -o " + quoted(chd) +
                  (parent.empty() ? "" : " -op " + quoted(parent))),
              0)
        << chd;
}

bool chdmanVerifies(const path& child, const path& parent) {
    return fixture::capture("chdman verify -i " + quoted(child) + " -ip " + quoted(parent) + " 2>&1")
               .find("Overall SHA1 verification successful") != std::string::npos;
}

// Three versions of a CD by the reference tool: base in parents/, another in `otherFolder`, and a child of base in
// kids/, whose path it returns.
path family(const fixture::TempDir& work, const path& otherFolder) {
    const Media& cd = media()[0];
    create(cd, false, writeSource(cd, 0, work / "src", "base"), work / "parents" / "base.chd");
    create(cd, false, writeSource(cd, 2, work / "src", "other"), otherFolder / "other.chd");
    create(cd, false, writeSource(cd, 1, work / "src", "revised"), work / "kids" / "child.chd",
           work / "parents" / "base.chd");
    return work / "kids" / "child.chd";
}

class ParentChdInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixture::haveChdman())
            GTEST_SKIP() << "chdman is not installed";
    }
};

TEST_F(ParentChdInterop, ChildrenOfEitherMakerReadAsTheirDisc) {
    fixture::TempDir work("parent-interop");
    for (const Media& m : media()) {
        const path base = writeSource(m, 0, work / "src", m.name + "-base");
        const path revised = writeSource(m, 1, work / "src", m.name + "-revised");
        for (const bool oursParent : {false, true}) {
            // Each parent in a folder of its own: the reference tool's CD and ours hold the same data and metadata,
            // so they have the same SHA-1 and either is the parent of the other's children.
            const std::string maker = m.name + (oursParent ? "-ours" : "-chdman");
            const path parent = work / "parents" / maker / (maker + ".chd");
            create(m, oursParent, base, parent);
            for (const bool oursChild : {false, true}) {
                const std::string name =
                    m.name + (oursParent ? "-ours" : "-chdman") + (oursChild ? "-ours" : "-chdman");
                const path child = work / "kids" / (name + ".chd");
                create(m, oursChild, revised, child, parent);
                const std::string where = address(child, {parent.parent_path()});

                const auto hashed = parse(EngineApi::hash(where.c_str(), "sha1"));
                ASSERT_TRUE(hashed["success"]) << name << " " << hashed.dump();
                EXPECT_EQ(hashedSha1s(hashed), trackSha1s(m, 1)) << name;
                EXPECT_EQ(hashed["parents"], nlohmann::json::array({parent.string()})) << name;
                EXPECT_NE(parse(EngineApi::read(where.c_str()))["formatted"].get<std::string>().find("Parent:       " +
                                                                                                     parent.string()),
                          std::string::npos)
                    << name;

                // Byte-identical extracts, ours and the reference tool's, equal to the source.
                const path out = work / "out" / name;
                const auto extracted = parse(EngineApi::extract(where.c_str(), out.c_str(), 0, 0));
                ASSERT_TRUE(extracted["success"]) << name << " " << extracted.dump();
                const path theirs = work / "theirs" / name;
                std::filesystem::create_directories(theirs);
                ASSERT_EQ(run("chdman " + m.extract + " -i " + quoted(child) + " -ip " + quoted(parent) + " -o " +
                              quoted(theirs / (name + (m.name == "cd" ? ".cue" : m.extension)))),
                          0)
                    << name;
                const path ours =
                    m.name == "cd" ? out / (name + ".bin") : path(extracted["output_path"].get<std::string>());
                EXPECT_EQ(readFile(ours), image(m, 1)) << name;
                EXPECT_EQ(readFile(theirs / (name + (m.name == "cd" ? ".bin" : m.extension))), image(m, 1)) << name;
                if (oursChild) {
                    EXPECT_TRUE(chdmanVerifies(child, parent)) << name;
                }
            }
        }
    }
}

// A child of a child, read through both. It takes from its parent only what that parent stores itself, as the
// reference tool's children do: the reference tool's -ip opens the one parent, not its parent.
TEST_F(ParentChdInterop, ChildOfAChildReadsThroughTheChain) {
    fixture::TempDir work("parent-chain");
    const Media& cd = media()[0];
    create(cd, false, writeSource(cd, 0, work / "src", "base"), work / "chain" / "base.chd");
    create(cd, false, writeSource(cd, 1, work / "src", "revised"), work / "chain" / "revised.chd",
           work / "chain" / "base.chd");
    create(cd, true, writeSource(cd, 2, work / "src", "again"), work / "top" / "again.chd",
           work / "chain" / "revised.chd");
    const std::string where = address(work / "top" / "again.chd", {work / "chain"});
    const auto hashed = parse(EngineApi::hash(where.c_str(), "sha1"));
    ASSERT_TRUE(hashed["success"]) << hashed.dump();
    EXPECT_EQ(hashedSha1s(hashed), trackSha1s(cd, 2));
    EXPECT_EQ(hashed["parents"], nlohmann::json::array({(work / "chain" / "revised.chd").string(),
                                                        (work / "chain" / "base.chd").string()}));
    // What it takes from its parent is the two hunks that parent stores itself, whatever its own hunk size.
    const ChdReader top(work / "top" / "again.chd");
    EXPECT_EQ(top.mapStatistics().parent * top.info().hunkBytes,
              2u * ChdReader(work / "chain" / "revised.chd").info().hunkBytes);
    std::filesystem::copy_file(work / "chain" / "revised.chd", work / "top" / "revised.chd");
    EXPECT_TRUE(chdmanVerifies(work / "top" / "again.chd", work / "top" / "revised.chd"));
}

TEST_F(ParentChdInterop, MissingWrongAndDamagedParentsAreNamed) {
    fixture::TempDir work("parent-errors");
    const path child = family(work, work / "other");
    const std::string wanted = fixture::ChdmanInfo::field(work / "parents" / "base.chd", "SHA1:");
    const std::string other = fixture::ChdmanInfo::field(work / "other" / "other.chd", "SHA1:");
    const std::string missing =
        "child.chd: Needs its parent CHD (SHA-1 " + wanted + "); looked in " + (work / "kids").string();
    EXPECT_EQ(parse(EngineApi::hash(child.c_str(), ""))["error"], missing);
    EXPECT_EQ(parse(EngineApi::hash(address(child, {}, {work / "other" / "other.chd"}).c_str(), ""))["error"],
              missing + "; " + (work / "other" / "other.chd").string() + " is not it (its SHA-1 is " + other + ")");

    // A damaged copy of the parent: the damage the child reads from it is named there.
    std::filesystem::create_directories(work / "damaged");
    auto bytes = readFile(work / "parents" / "base.chd");
    for (size_t at = 2000; at < 2100; ++at)
        bytes[at] ^= 0x5A;
    fixture::writeFile(work / "damaged" / "base.chd", bytes);
    const std::string where = address(child, {work / "damaged"});
    const auto hashed = parse(EngineApi::hash(where.c_str(), ""));
    EXPECT_FALSE(hashed["success"]);
    const std::string error = hashed["error"];
    EXPECT_EQ(error.rfind("child.chd: The CHD is damaged: ", 0), 0u) << error;
    EXPECT_NE(error.find("of them read from its parent CHD base.chd, which is damaged)"), std::string::npos) << error;
    const auto extracted = parse(EngineApi::extract(where.c_str(), (work / "out").c_str(), 0, 0));
    EXPECT_NE(extracted["error"].get<std::string>().find("its data in the parent CHD base.chd: Hunk "),
              std::string::npos)
        << extracted.dump();
    EXPECT_FALSE(std::filesystem::exists(work / "out" / "child.bin"));
}

// A disc that differs from its parent in 1 % of its sectors makes a child of at most 3 % of the standalone CHD's size,
// whether the changed sectors lie together (four runs of five) or each alone (one in a hundred, which a child with the
// parent's hunks of eight sectors would store eight times over).
TEST_F(ParentChdInterop, SmallChangesMakeASmallChild) {
    struct Case {
        std::string name;
        std::vector<uint32_t> firsts; // of the changed runs
        uint32_t runLength;
        uint32_t hunkBytes; // the child's
    };
    std::vector<Case> cases = {{"runs", {96, 600, 1200, 1800}, 5, 8 * 2448}, {"scattered", {}, 1, 2448}};
    for (uint32_t sector = 37; sector < 2000; sector += 100)
        cases[1].firsts.push_back(sector);
    fixture::TempDir work("parent-size");
    const auto base = fixture::DiscImages::mode1(0, 2000, 21);
    fixture::writeFile(work / "base.bin", base);
    fixture::writeText(work / "base.cue", "FILE \"base.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const Media& cd = media()[0];
    create(cd, true, work / "base.cue", work / "base.chd");
    for (const Case& c : cases) {
        auto disc = base;
        for (uint32_t first : c.firsts)
            overwrite(disc, first * Frame, fixture::DiscImages::mode1(first, c.runLength, 22));
        const path folder = work / c.name;
        std::filesystem::create_directories(folder);
        fixture::writeFile(folder / "revised.bin", disc);
        fixture::writeText(folder / "revised.cue",
                           "FILE \"revised.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        create(cd, true, folder / "revised.cue", folder / "standalone" / "revised.chd");
        create(cd, true, folder / "revised.cue", folder / "child" / "revised.chd", work / "base.chd");
        const double standalone = double(std::filesystem::file_size(folder / "standalone" / "revised.chd"));
        const double child = double(std::filesystem::file_size(folder / "child" / "revised.chd"));
        EXPECT_LE(child, 0.03 * standalone) << c.name << ": " << child << " of " << standalone;
        EXPECT_EQ(ChdReader(folder / "child" / "revised.chd").info().hunkBytes, c.hunkBytes) << c.name;
        EXPECT_TRUE(chdmanVerifies(folder / "child" / "revised.chd", work / "base.chd")) << c.name;
    }
}

// Create from a child writes a CHD that holds all its data, or a child of another parent when one is named; the
// data SHA-1 stays.
TEST_F(ParentChdInterop, ChildrenFlattenOrTakeAnotherParent) {
    fixture::TempDir work("parent-flatten");
    const path child = family(work, work / "parents");
    const std::string dataSha1 = toHex(ChdReader(child).info().rawSha1);
    const std::string where = address(child, {work / "parents"});

    const auto flat = parse(EngineApi::compress(where.c_str(), (work / "flat").c_str(), "chdman", 0, 0, 0));
    ASSERT_TRUE(flat["success"]) << flat.dump();
    EXPECT_EQ(flat["data_sha1"], dataSha1);
    EXPECT_TRUE(flat["verified"]);
    EXPECT_EQ(flat["parents"], nlohmann::json::array({(work / "parents" / "base.chd").string()}));
    EXPECT_FALSE(ChdReader(work / "flat" / "child.chd").info().hasParent);

    const std::string codec = "chdman;parent=" + (work / "parents" / "other.chd").string();
    const auto moved = parse(EngineApi::compress(where.c_str(), (work / "moved").c_str(), codec.c_str(), 0, 0, 0));
    ASSERT_TRUE(moved["success"]) << moved.dump();
    EXPECT_EQ(moved["data_sha1"], dataSha1);
    EXPECT_EQ(moved["parent"], (work / "parents" / "other.chd").string());
    const ChdReader reparented(work / "moved" / "child.chd");
    EXPECT_EQ(reparented.info().parentSha1, ChdReader(work / "parents" / "other.chd").info().sha1);
    EXPECT_GT(reparented.mapStatistics().parent, 0u);
    EXPECT_TRUE(chdmanVerifies(work / "moved" / "child.chd", work / "parents" / "other.chd"));

    // A parent of other units cannot be one.
    const path disk = writeSource(media()[2], 0, work / "src", "disk");
    const std::string wrong = "chdman;parent=" + (work / "parents" / "base.chd").string();
    EXPECT_EQ(parse(EngineApi::compress(disk.c_str(), (work / "disk").c_str(), wrong.c_str(), 0, 0, 0))["error"],
              "disk.img: the parent CHD base.chd holds units of 2448 bytes and this media's are 512: it cannot be its "
              "parent");
}

} // namespace
} // namespace tessaly
