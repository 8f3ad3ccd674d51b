// Temporary files and folders in the user's private folder, with names nobody can guess ahead.
#pragma once

#include "assets/detail/SafeFs.h"

#include <filesystem>
#include <string_view>

namespace quorlan::assets::detail {

// A new folder named prefix + random characters; an empty path when it cannot be made.
std::filesystem::path makeTempFolder(std::string_view prefix);

// A new file named prefix + random characters + suffix, open for writing; `path` receives its
// name. An invalid descriptor when it cannot be made.
UniqueFd makeTempFile(std::string_view prefix, std::string_view suffix,
                      std::filesystem::path& path);

} // namespace quorlan::assets::detail
