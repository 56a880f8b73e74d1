#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::fixture {

// True when zip and 7z are installed; archive tests skip otherwise.
bool haveArchivers();
// Packs `members` (paths relative to `folder`) into `archive` with zip or 7z (by its extension), as users
// receive them; 7-Zip stores them sorted by name. Fails the test when the tool fails.
void pack(const std::filesystem::path& archive, const std::filesystem::path& folder,
          const std::vector<std::string>& members, const std::string& extraOptions = "");

} // namespace tessaly::fixture
