// The 32-bit entity id: a 20-bit index and a 12-bit version. The bits are part of the engine's
// contract: ids cross into scripts and other processes, so their layout never changes.
#pragma once

#include <cstdint>

namespace quorlan::ecs {

enum class EntityId : std::uint32_t {};

inline constexpr std::uint32_t kEntityIndexBits = 20;
inline constexpr std::uint32_t kEntityIndexMask = 0xFFFFF;
inline constexpr std::uint32_t kEntityVersionMask = 0xFFF;
inline constexpr EntityId kNullEntity{0xFFFFFFFFu};

constexpr std::uint32_t toBits(EntityId e) {
    return static_cast<std::uint32_t>(e);
}
constexpr std::uint32_t entityIndex(EntityId e) {
    return toBits(e) & kEntityIndexMask;
}
constexpr std::uint32_t entityVersion(EntityId e) {
    return toBits(e) >> kEntityIndexBits;
}
constexpr EntityId makeEntityId(std::uint32_t index, std::uint32_t version) {
    return EntityId{(index & kEntityIndexMask) |
                    ((version & kEntityVersionMask) << kEntityIndexBits)};
}
// "No entity" is told by the index bits alone, whatever the version.
constexpr bool isNoEntity(EntityId e) {
    return entityIndex(e) == kEntityIndexMask;
}

} // namespace quorlan::ecs
