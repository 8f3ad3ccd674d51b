// Capturing a GPU's properties, features, families, formats and surface support.
#include "gfx/detail/GpuCapture.h"

#include "gfx/VulkanExtras.h"

#include <algorithm>

namespace quorlan::gfx::detail {

namespace {

void append(VkBaseOutStructure*& tail, void* record) {
    tail->pNext = static_cast<VkBaseOutStructure*>(record);
    tail = static_cast<VkBaseOutStructure*>(record);
}

} // namespace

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
        VkPhysicalDeviceFeatures2 features =
            vkx::record<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
        VkPhysicalDeviceVulkan12Features v12 = vkx::record<VkPhysicalDeviceVulkan12Features>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
        VkPhysicalDeviceVulkan13Features v13 = vkx::record<VkPhysicalDeviceVulkan13Features>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
        VkPhysicalDeviceDynamicRenderingFeatures dynamic =
            vkx::record<VkPhysicalDeviceDynamicRenderingFeatures>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES);
        VkPhysicalDeviceSynchronization2Features sync2 =
            vkx::record<VkPhysicalDeviceSynchronization2Features>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES);
        VkPhysicalDeviceAccelerationStructureFeaturesKHR acceleration =
            vkx::record<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
        VkPhysicalDeviceRayQueryFeaturesKHR rayQuery =
            vkx::record<VkPhysicalDeviceRayQueryFeaturesKHR>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
        VkPhysicalDeviceOpacityMicromapFeaturesEXT micromap =
            vkx::record<VkPhysicalDeviceOpacityMicromapFeaturesEXT>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_OPACITY_MICROMAP_FEATURES_EXT);
        VkPhysicalDeviceRayTracingPipelineFeaturesKHR pipeline =
            vkx::record<VkPhysicalDeviceRayTracingPipelineFeaturesKHR>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR);
        vkx::PhysicalDeviceRayTracingInvocationReorderFeaturesEXT reorder{};
        VkPhysicalDeviceMeshShaderFeaturesEXT mesh =
            vkx::record<VkPhysicalDeviceMeshShaderFeaturesEXT>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT);
        VkPhysicalDeviceFaultFeaturesEXT fault = vkx::record<VkPhysicalDeviceFaultFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FAULT_FEATURES_EXT);

        VkBaseOutStructure* tail = reinterpret_cast<VkBaseOutStructure*>(&features);
        if (version >= vkx::kApiVersion1_2) {
            append(tail, &v12);
        }
        if (version >= vkx::kApiVersion1_3) {
            append(tail, &v13);
        } else {
            if (out.offers("VK_KHR_dynamic_rendering")) {
                append(tail, &dynamic);
            }
            if (out.offers("VK_KHR_synchronization2")) {
                append(tail, &sync2);
            }
        }
        if (out.offers("VK_KHR_acceleration_structure")) {
            append(tail, &acceleration);
        }
        if (out.offers("VK_KHR_ray_query")) {
            append(tail, &rayQuery);
        }
        if (out.offers("VK_EXT_opacity_micromap")) {
            append(tail, &micromap);
        }
        if (out.offers("VK_KHR_ray_tracing_pipeline")) {
            append(tail, &pipeline);
        }
        if (out.offers(vkx::kRayTracingInvocationReorderExtensionName)) {
            append(tail, &reorder);
        }
        if (out.offers("VK_EXT_mesh_shader")) {
            append(tail, &mesh);
        }
        if (out.offers("VK_EXT_device_fault")) {
            append(tail, &fault);
        }
        d.vkGetPhysicalDeviceFeatures2(handle, &features);
        out.features = features.features;
        out.features12 = v12;
        out.features12.pNext = nullptr;
        out.features13 = v13;
        out.features13.pNext = nullptr;
        out.dynamicRenderingKhr = dynamic.dynamicRendering;
        out.synchronization2Khr = sync2.synchronization2;
        out.accelerationStructure = acceleration.accelerationStructure;
        out.rayQuery = rayQuery.rayQuery;
        out.micromap = micromap.micromap;
        out.rayTracingPipeline = pipeline.rayTracingPipeline;
        out.rayTracingInvocationReorder = reorder.rayTracingInvocationReorder;
        out.meshShader = mesh.meshShader;
        out.taskShader = mesh.taskShader;
        out.deviceFault = fault.deviceFault;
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
