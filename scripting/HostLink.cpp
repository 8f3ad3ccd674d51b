#include "scripting/HostLink.h"

namespace quorlan::scripting {

std::int32_t HostLink::request(std::int32_t, const std::vector<std::uint8_t>&, std::string* error,
                               std::vector<std::uint8_t>*, std::int32_t, const EngineCallHandler&) {
    if (error != nullptr) {
        *error = "el proceso de scripts no esta en marcha";
    }
    return kNotRunning;
}

} // namespace quorlan::scripting
