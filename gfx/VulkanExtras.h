// Vulkan names that Debian's headers (1.3.239) do not have yet, declared here once with the
// values of the registry, plus the names of extensions that only the beta header spells.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

namespace quorlan::gfx::vkx {

constexpr std::uint32_t kApiVersion1_0 = VK_MAKE_API_VERSION(0, 1, 0, 0);
constexpr std::uint32_t kApiVersion1_1 = VK_MAKE_API_VERSION(0, 1, 1, 0);
constexpr std::uint32_t kApiVersion1_2 = VK_MAKE_API_VERSION(0, 1, 2, 0);
constexpr std::uint32_t kApiVersion1_3 = VK_MAKE_API_VERSION(0, 1, 3, 0);
constexpr std::uint32_t kApiVersion1_4 = VK_MAKE_API_VERSION(0, 1, 4, 0);

// The cross-vendor invocation reorder extension arrived after these headers; its feature record
// has the same shape as the vendor one.
constexpr const char* kRayTracingInvocationReorderExtensionName =
    "VK_EXT_ray_tracing_invocation_reorder";
constexpr VkStructureType kStructureTypeRayTracingInvocationReorderFeaturesExt =
    static_cast<VkStructureType>(1000581000);
struct PhysicalDeviceRayTracingInvocationReorderFeaturesEXT {
    VkStructureType sType = kStructureTypeRayTracingInvocationReorderFeaturesExt;
    void* pNext = nullptr;
    VkBool32 rayTracingInvocationReorder = VK_FALSE;
};

// Only the beta header names it; it is enabled whenever a driver offers it.
constexpr const char* kPortabilitySubsetExtensionName = "VK_KHR_portability_subset";

// A zeroed Vulkan record with its structure type set.
template <class Record> Record record(VkStructureType type) {
    Record value{};
    value.sType = type;
    return value;
}

// "major.minor.patch" of a packed version.
inline std::uint32_t versionMajor(std::uint32_t v) {
    return (v >> 22) & 0x7Fu;
}
inline std::uint32_t versionMinor(std::uint32_t v) {
    return (v >> 12) & 0x3FFu;
}
inline std::uint32_t versionPatch(std::uint32_t v) {
    return v & 0xFFFu;
}

} // namespace quorlan::gfx::vkx
