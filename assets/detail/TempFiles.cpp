#include "assets/detail/TempFiles.h"

#include "core/Folders.h"

#include <fcntl.h>
#include <stdlib.h>

#include <string>

namespace quorlan::assets::detail {

std::filesystem::path makeTempFolder(std::string_view prefix) {
    std::string pattern = (core::userTempDir() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

UniqueFd makeTempFile(std::string_view prefix, std::string_view suffix,
                      std::filesystem::path& path) {
    std::string pattern = (core::userTempDir() / (std::string(prefix) + "XXXXXX")).string();
    pattern += suffix;
    UniqueFd fd(::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (fd) {
        path = pattern;
    }
    return fd;
}

} // namespace quorlan::assets::detail
