// Descriptions of GPUs this machine does not have, for the tests of the device decisions.
#pragma once

#include "gfx/GpuDescription.h"

#include <initializer_list>
#include <string>

namespace quorlan::gfx::test {

// A discrete 1.3 GPU fit for the full path: one family doing everything and presenting, every
// depth format usable, one device-local memory type.
inline GpuDescription fullPathGpu(const std::string& name = "Made-up GPU") {
    GpuDescription gpu;
    gpu.name = name;
    gpu.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 250);
    gpu.driverVersion = 42;
    gpu.type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    gpu.limits.maxImageDimension2D = 16384;
    gpu.limits.maxPerStageDescriptorSamplers = 64;
    gpu.limits.maxPerStageDescriptorSampledImages = 64;
    gpu.limits.maxPerStageDescriptorStorageBuffers = 16;
    gpu.limits.maxColorAttachments = 8;
    gpu.limits.maxComputeWorkGroupInvocations = 1024;
    gpu.extensions = {"VK_KHR_swapchain"};
    gpu.features.drawIndirectFirstInstance = VK_TRUE;
    gpu.features.multiDrawIndirect = VK_TRUE;
    gpu.features12.drawIndirectCount = VK_TRUE;
    gpu.features13.dynamicRendering = VK_TRUE;
    gpu.features13.synchronization2 = VK_TRUE;
    gpu.features13.shaderDemoteToHelperInvocation = VK_TRUE;
    GpuQueueFamily family;
    family.flags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    family.queueCount = 16;
    family.canPresent = true;
    gpu.queueFamilies = {family};
    constexpr VkFormatFeatureFlags depth =
        VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    for (VkFormat format :
         {VK_FORMAT_D32_SFLOAT, VK_FORMAT_X8_D24_UNORM_PACK32, VK_FORMAT_D16_UNORM,
          VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}) {
        gpu.formats.push_back({format, depth});
    }
    gpu.memory.memoryHeapCount = 1;
    gpu.memory.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    gpu.memory.memoryTypeCount = 1;
    gpu.memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    gpu.hasSurface = true;
    gpu.surfaceFormatCount = 2;
    gpu.presentModeCount = 3;
    return gpu;
}

inline GpuQueueFamily queueFamily(VkQueueFlags flags, bool canPresent = false,
                                  VkExtent3D granularity = {1, 1, 1}, std::uint32_t count = 1) {
    GpuQueueFamily family;
    family.flags = flags;
    family.queueCount = count;
    family.minImageTransferGranularity = granularity;
    family.canPresent = canPresent;
    return family;
}

inline void offer(GpuDescription& gpu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        gpu.extensions.emplace_back(name);
    }
}

// Everything hardware ray tracing needs, offered and supported.
inline void addRayTracing(GpuDescription& gpu) {
    offer(gpu,
          {"VK_KHR_acceleration_structure", "VK_KHR_ray_query", "VK_KHR_deferred_host_operations"});
    gpu.accelerationStructure = true;
    gpu.rayQuery = true;
    gpu.features12.bufferDeviceAddress = VK_TRUE;
    gpu.features12.runtimeDescriptorArray = VK_TRUE;
    gpu.features12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    gpu.features12.shaderStorageBufferArrayNonUniformIndexing = VK_TRUE;
    gpu.features12.descriptorBindingPartiallyBound = VK_TRUE;
}

} // namespace quorlan::gfx::test
