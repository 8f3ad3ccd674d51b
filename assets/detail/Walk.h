// Folder walks in a fixed order. Listings come from the file system in hash order, so every folder
// is sorted by name (byte order) before it is visited: which duplicate wins, or which pack is
// "the last", never depends on the run.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace quorlan::assets::detail {

// The items directly inside `folder`, sorted by name. False when the folder cannot be listed
// (what was listed before the error is in `items`).
bool listSorted(const std::filesystem::path& folder, std::vector<std::filesystem::path>& items);

// Visits every item below `root`, depth first, each folder in name order. Links to folders are
// visited but not entered; folders that may not be read are skipped; any other error ends the
// whole walk quietly.
void walkSorted(const std::filesystem::path& root,
                const std::function<void(const std::filesystem::path&)>& visit);

} // namespace quorlan::assets::detail
