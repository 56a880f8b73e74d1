/*
 * Runs the installed command-line tools through the shell to build archives for tests, choosing 7z
 * for a .7z extension and zip for anything else.
 */
#include "archive_files.h"

#include "test_files.h"

#include <gtest/gtest.h>

namespace tessaly::fixture {

bool haveArchivers() {
    return run("command -v zip") == 0 && run("command -v 7z") == 0;
}

void pack(const std::filesystem::path& archive, const std::filesystem::path& folder,
          const std::vector<std::string>& members, const std::string& extraOptions) {
    std::string list;
    for (const std::string& member : members)
        list += " " + quoted(std::filesystem::path(member));
    const std::string command = archive.extension() == ".7z" ? "7z a -bd -y " + extraOptions + " " + quoted(archive)
                                                             : "zip -q " + extraOptions + " " + quoted(archive);
    // Running inside `folder` keeps member names relative in the archive. A relative `archive`
    // path would resolve against that folder too.
    ASSERT_EQ(run("cd " + quoted(folder) + " && " + command + list), 0) << archive;
}

} // namespace tessaly::fixture
