// What the player reads out of the extra bytes of the host's replies: the class lists of a load
// reply. The host writes them, so any bytes must be read without a read past the end.
// Fuzz areas: scripting
#include "scripting/HostLink.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> extra(data, data + size);
    std::vector<std::string> names;
    std::vector<std::uint32_t> masks;
    quorlan::scripting::readClassLists(extra, names, masks);
    if (masks.size() != names.size()) {
        __builtin_trap();
    }
    return 0;
}
