// Capturing a GPU's properties, features, families, formats and surface support.
#include "gfx/detail/GpuCapture.h"

#include "gfx/DeviceDecisions.h"
#include "gfx/VulkanExtras.h"

#include <algorithm>

namespace quorlan::gfx::detail {

GpuDescription captureGpu(const vk::raii::PhysicalDevice& gpu, std::uint32_t instanceApiVersion,
                          VkSurfaceKHR surface) {
    const vk::raii::InstanceDispatcher& d = *gpu.getDispatcher();
    const VkPhysicalDevice handle = static_cast<VkPhysicalDevice>(*gpu);
    GpuDescription out;

    VkPhysicalDeviceProperties properties{};
    d.vkGetPhysicalDeviceProperties(handle, &properties);
    out.name = properties.deviceName;
    out.apiVersion = properties.apiVersion;
    out.driverVersion = properties.driverVersion;
    out.vendorId = properties.vendorID;
    out.deviceId = properties.deviceID;
    out.type = properties.deviceType;
    std::copy(std::begin(properties.pipelineCacheUUID), std::end(properties.pipelineCacheUUID),
              out.pipelineCacheUuid.begin());
    out.limits = properties.limits;

    for (const vk::ExtensionProperties& e : gpu.enumerateDeviceExtensionProperties()) {
        out.extensions.emplace_back(e.extensionName.data());
    }

    const std::uint32_t version = std::min(instanceApiVersion, properties.apiVersion);
    if (version >= vkx::kApiVersion1_1 && d.vkGetPhysicalDeviceFeatures2 != nullptr) {
        // The same records the device is later created with, here filled in by the driver.
        FeatureChain query;
        query.order = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        if (version >= vkx::kApiVersion1_2) {
            query.order.push_back(query.v12.sType);
        }
        if (version >= vkx::kApiVersion1_3) {
            query.order.push_back(query.v13.sType);
        } else {
            if (out.offers("VK_KHR_dynamic_rendering")) {
                query.order.push_back(query.dynamicRendering.sType);
            }
            if (out.offers("VK_KHR_synchronization2")) {
                query.order.push_back(query.synchronization2.sType);
            }
        }
        const std::pair<const char*, VkStructureType> optional[] = {
            {"VK_KHR_acceleration_structure", query.accelerationStructure.sType},
            {"VK_KHR_ray_query", query.rayQuery.sType},
            {"VK_EXT_opacity_micromap", query.micromap.sType},
            {"VK_KHR_ray_tracing_pipeline", query.rayTracingPipeline.sType},
            {vkx::kRayTracingInvocationReorderExtensionName, query.invocationReorder.sType},
            {"VK_EXT_mesh_shader", query.meshShader.sType},
            {"VK_EXT_device_fault", query.fault.sType},
        };
        for (const auto& [extension, type] : optional) {
            if (out.offers(extension)) {
                query.order.push_back(type);
            }
        }
        d.vkGetPhysicalDeviceFeatures2(handle,
                                       static_cast<VkPhysicalDeviceFeatures2*>(query.link()));
        out.features = query.core.features;
        out.features12 = query.v12;
        out.features12.pNext = nullptr;
        out.features13 = query.v13;
        out.features13.pNext = nullptr;
        out.dynamicRenderingKhr = query.dynamicRendering.dynamicRendering;
        out.synchronization2Khr = query.synchronization2.synchronization2;
        out.accelerationStructure = query.accelerationStructure.accelerationStructure;
        out.rayQuery = query.rayQuery.rayQuery;
        out.micromap = query.micromap.micromap;
        out.rayTracingPipeline = query.rayTracingPipeline.rayTracingPipeline;
        out.rayTracingInvocationReorder = query.invocationReorder.rayTracingInvocationReorder;
        out.meshShader = query.meshShader.meshShader;
        out.taskShader = query.meshShader.taskShader;
        out.deviceFault = query.fault.deviceFault;
    } else {
        d.vkGetPhysicalDeviceFeatures(handle, &out.features);
    }

    out.hasSurface = surface != VK_NULL_HANDLE;
    std::uint32_t familyCount = 0;
    d.vkGetPhysicalDeviceQueueFamilyProperties(handle, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    d.vkGetPhysicalDeviceQueueFamilyProperties(handle, &familyCount, families.data());
    for (std::uint32_t i = 0; i < familyCount; ++i) {
        GpuQueueFamily family;
        family.flags = families[i].queueFlags;
        family.queueCount = families[i].queueCount;
        family.minImageTransferGranularity = families[i].minImageTransferGranularity;
        if (out.hasSurface) {
            family.canPresent = gpu.getSurfaceSupportKHR(i, surface) == VK_TRUE;
        }
        out.queueFamilies.push_back(family);
    }
    if (out.hasSurface && out.offers("VK_KHR_swapchain")) {
        out.surfaceFormatCount =
            static_cast<std::uint32_t>(gpu.getSurfaceFormatsKHR(surface).size());
        out.presentModeCount =
            static_cast<std::uint32_t>(gpu.getSurfacePresentModesKHR(surface).size());
    }

    for (VkFormat format :
         {VK_FORMAT_D32_SFLOAT, VK_FORMAT_X8_D24_UNORM_PACK32, VK_FORMAT_D16_UNORM,
          VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}) {
        VkFormatProperties support{};
        d.vkGetPhysicalDeviceFormatProperties(handle, format, &support);
        out.formats.push_back({format, support.optimalTilingFeatures});
    }
    d.vkGetPhysicalDeviceMemoryProperties(handle, &out.memory);
    return out;
}

} // namespace quorlan::gfx::detail
