// Everything the device bring-up needs to know about one GPU, captured once through Vulkan and
// then read by the pure decisions of DeviceDecisions.h. Tests fill it by hand to stand in for
// GPUs this machine does not have.
#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::gfx {

struct GpuQueueFamily {
    VkQueueFlags flags = 0;
    std::uint32_t queueCount = 0;
    VkExtent3D minImageTransferGranularity{1, 1, 1};
    // Whether the family can present to the window surface (false without a surface).
    bool canPresent = false;
};

struct GpuFormatSupport {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkFormatFeatureFlags optimalTilingFeatures = 0;
};

struct GpuDescription {
    // Properties.
    std::string name;
    std::uint32_t apiVersion = 0;
    std::uint32_t driverVersion = 0;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    std::array<std::uint8_t, VK_UUID_SIZE> pipelineCacheUuid{};
    VkPhysicalDeviceLimits limits{};

    // Device extensions offered without a layer, in the driver's order.
    std::vector<std::string> extensions;

    // Feature support. The Vulkan 1.2 and 1.3 records are read only when the instance and the
    // GPU both reach that version; otherwise they stay all false. pNext is always null.
    VkPhysicalDeviceFeatures features{};
    VkPhysicalDeviceVulkan12Features features12{};
    VkPhysicalDeviceVulkan13Features features13{};
    // The extension forms, read only when their extension is offered (below Vulkan 1.3).
    bool dynamicRenderingKhr = false;
    bool synchronization2Khr = false;
    // Optional capabilities, read only when their extension is offered.
    bool accelerationStructure = false;
    bool rayQuery = false;
    bool micromap = false;
    bool rayTracingPipeline = false;
    bool rayTracingInvocationReorder = false;
    bool meshShader = false;
    bool taskShader = false;
    bool deviceFault = false;

    std::vector<GpuQueueFamily> queueFamilies;
    // Optimal-tiling support of the depth formats the renderer may use.
    std::vector<GpuFormatSupport> formats;
    VkPhysicalDeviceMemoryProperties memory{};

    // Window surface: whether a surface was given at all, and the number of surface formats and
    // present modes the GPU reports for it.
    bool hasSurface = false;
    std::uint32_t surfaceFormatCount = 0;
    std::uint32_t presentModeCount = 0;

    bool offers(const char* extension) const;
    VkFormatFeatureFlags optimalFeatures(VkFormat format) const;
};

} // namespace quorlan::gfx
