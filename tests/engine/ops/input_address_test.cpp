// The input text of the C interface: a plain path, or a file URI saying where a child's parents may be.
#include "ops/input_address.h"
#include "util/error.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Two tables drive InputAddress::parse. The first pairs each text with the path, parent files and
// parent folders it must yield; the second pairs each text with the exact message of the Error it
// must raise. Checks stream the input text, so a failure names its case.
TEST(InputAddress, TakesPathsAndFileUris) {
    struct Case {
        std::string text;
        std::string path;
        std::vector<std::string> files, folders;
    };
    // Text without the file scheme stays as it is, colon included. In a URI, escapes are decoded
    // after the options are split: parent-dir=/p%26q yields the folder /p&q instead of ending at
    // the ampersand. Repeated options keep their order, and empty ones between ampersands are
    // skipped.
    const std::vector<Case> cases = {
        {"/games/child.chd", "/games/child.chd", {}, {}},
        {"relative/file:x.chd", "relative/file:x.chd", {}, {}},
        {"file:///games/my%20game.chd", "/games/my game.chd", {}, {}},
        {"FILE://localhost/games/a.chd", "/games/a.chd", {}, {}},
        {"file:///k/c.chd?parent-dir=/p%26q&parent=/x/b%3Fc.chd&parent-dir=/more&parent=%2Fy.chd",
         "/k/c.chd",
         {"/x/b?c.chd", "/y.chd"},
         {"/p&q", "/more"}},
        {"file:///k/100%25.chd?&parent-dir=/p&", "/k/100%.chd", {}, {"/p"}},
    };
    for (const Case& c : cases) {
        const InputAddress address = InputAddress::parse(c.text);
        EXPECT_EQ(address.path, c.path) << c.text;
        EXPECT_EQ(address.parents.files, std::vector<std::filesystem::path>(c.files.begin(), c.files.end())) << c.text;
        EXPECT_EQ(address.parents.folders, std::vector<std::filesystem::path>(c.folders.begin(), c.folders.end()))
            << c.text;
    }
}

TEST(InputAddress, RefusesWhatItCannotTell) {
    // The malformed escape is quoted as up to three characters from the percent sign, hence "%2."
    // for a%2.chd.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file://server/share/a.chd", "Only a local file's URI (file:///...) can be an input"},
        {"file://", "Only a local file's URI (file:///...) can be an input"},
        {"file:///a%2.chd", "A file URI holds a malformed escape at \"%2.\""},
        {"file:///a.chd?parent-dir=%zz", "A file URI holds a malformed escape at \"%zz\""},
        {"file:///a.chd?parents=/p", "Unknown input option \"parents\" (known: parent-dir, parent)"},
        {"file:///a.chd?parent=", "The input option \"parent\" names no file"},
    };
    for (const auto& [text, message] : cases) {
        try {
            InputAddress::parse(text);
            // Reached only if parse returns; it records the failure without ending the loop, so
            // later cases still run.
            ADD_FAILURE() << text << " accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::InvalidArgument) << text;
            EXPECT_EQ(e.message(), message) << text;
        }
    }
}

} // namespace
} // namespace tessaly
