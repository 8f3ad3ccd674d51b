#include "platform/Steam.h"

namespace quorlan::platform {

Steam& Steam::instance() {
    static Steam steam;
    return steam;
}

bool Steam::initialize(std::uint32_t, const std::filesystem::path&) {
    lastError_ = "Steam no esta disponible en esta version";
    return false;
}

} // namespace quorlan::platform
