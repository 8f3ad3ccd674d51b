#include "assets/BuiltinModels.h"

namespace quorlan::assets {
namespace {

constexpr std::uint64_t kBuiltinHigh = 0x00000000c0be0000ull;

} // namespace

bool isBuiltinModelUuid(const Uuid& id) {
    if (id.high != kBuiltinHigh) {
        return false;
    }
    return (id.low >= 0x8000000000000001ull && id.low <= 0x8000000000000005ull) ||
           id.low == 0x8000000000000010ull || id.low == 0x8000000000000011ull;
}

const std::vector<AssetEntry>& builtinModel() {
    static const std::vector<AssetEntry> entries = [] {
        struct Builtin {
            const char* name;
            std::uint64_t low;
        };
        constexpr Builtin kBuiltins[] = {
            {"Cube", 0x8000000000000001ull},
            {"Sphere", 0x8000000000000002ull},
            {"Plane", 0x8000000000000003ull},
            {"Cylinder", 0x8000000000000004ull},
            {"Capsule", 0x8000000000000005ull},
            {"Quest 3 Controller (Left)", 0x8000000000000010ull},
            {"Quest 3 Controller (Right)", 0x8000000000000011ull},
        };
        std::vector<AssetEntry> list;
        for (const Builtin& b : kBuiltins) {
            AssetEntry entry;
            entry.uuid = Uuid{kBuiltinHigh, b.low};
            entry.kind = static_cast<std::int32_t>(AssetKind::Model);
            entry.name = b.name;
            list.push_back(std::move(entry));
        }
        return list;
    }();
    return entries;
}

} // namespace quorlan::assets
