// The decisions of the device bring-up as pure functions over a captured GpuDescription: which
// GPU wins, whether it runs the full path, which families, extensions and features the logical
// device gets, the transfer queue, the depth format and the memory budget. VulkanDevice only
// captures, calls these and carries the result out, so every branch is testable without the GPU.
#pragma once

#include "gfx/GpuDescription.h"
#include "gfx/VulkanExtras.h"
#include "gfx/VulkanLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::gfx {

constexpr std::uint32_t kNoQueueFamily = 0xFFFFFFFFu;

// True when the variable is set to a value that is not empty and does not begin with '0'.
bool envSwitchOn(const char* name);

// The environment switches of the device bring-up, read once per bring-up.
struct DeviceEnvironment {
    bool forceCompat = false;     // QUORLAN_VK_COMPAT
    bool emulate = false;         // QUORLAN_VK_EMULATE
    bool checkpoints = false;     // QUORLAN_GPU_CHECKPOINTS, on whenever it is set
    bool noTransferQueue = false; // QUORLAN_VK_NO_TRANSFER_QUEUE

    static DeviceEnvironment fromProcess();
};

// Whether the GPU can run the full rendering path; when not, `reason` (if given) gets why.
bool compatReason(const GpuDescription& gpu, std::uint32_t instanceApiVersion, bool forceCompat,
                  std::string* reason = nullptr);

bool hasSwapchainExtension(const GpuDescription& gpu);

// Graphics family in the low 32 bits, present family in the high 32 bits; kNoQueueFamily where
// none. Without a window surface the graphics family presents (offscreen frames).
std::uint64_t findPresentQueue(const GpuDescription& gpu);

// The GPU's score for the choice; 0 when it cannot be used. Without a window surface the
// surface and swapchain requirements do not apply.
std::uint32_t querySurfaceSupport(const GpuDescription& gpu, std::uint32_t instanceApiVersion,
                                  bool forceCompat);

// Index of the chosen GPU, or -1 when none qualifies. `vrGpu` is the index of the GPU a VR
// runtime asks for, or -1.
int pickGpu(const std::vector<GpuDescription>& gpus, std::uint32_t instanceApiVersion,
            bool forceCompat, int vrGpu);

// What is written about a GPU when none qualifies.
LogLines gpuDiagnosticReport(const GpuDescription& gpu);

bool checkRayTracingExtensions(const GpuDescription& gpu);

std::uint32_t findTransferQueue(const GpuDescription& gpu, std::uint32_t graphics,
                                std::uint32_t present, bool noTransferQueue);

// The first depth format that is both a depth attachment and sampled in optimal tiling, or
// VK_FORMAT_UNDEFINED.
VkFormat chooseDepthFormat(const GpuDescription& gpu);
// The name as the bindings print it ("D32Sfloat"...), for the depth formats the choice knows.
const char* depthFormatName(VkFormat format);

// The feature records handed to vkCreateDevice. `order` names the records in the chain, head
// first; link() connects exactly those and returns the head (null when the Vulkan 1.0 features
// travel alone through pEnabledFeatures). Link right before use: the chain points into itself.
struct FeatureChain {
    bool useFeatures2 = true;
    VkPhysicalDeviceFeatures2 core =
        vkx::record<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    VkPhysicalDeviceVulkan12Features v12 = vkx::record<VkPhysicalDeviceVulkan12Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    VkPhysicalDeviceVulkan13Features v13 = vkx::record<VkPhysicalDeviceVulkan13Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructure =
        vkx::record<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
    VkPhysicalDeviceRayQueryFeaturesKHR rayQuery = vkx::record<VkPhysicalDeviceRayQueryFeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
    VkPhysicalDeviceOpacityMicromapFeaturesEXT micromap =
        vkx::record<VkPhysicalDeviceOpacityMicromapFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_OPACITY_MICROMAP_FEATURES_EXT);
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rayTracingPipeline =
        vkx::record<VkPhysicalDeviceRayTracingPipelineFeaturesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR);
    vkx::PhysicalDeviceRayTracingInvocationReorderFeaturesEXT invocationReorder{};
    VkPhysicalDeviceMeshShaderFeaturesEXT meshShader =
        vkx::record<VkPhysicalDeviceMeshShaderFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT);
    VkPhysicalDeviceFaultFeaturesEXT fault = vkx::record<VkPhysicalDeviceFaultFeaturesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FAULT_FEATURES_EXT);
    VkPhysicalDeviceSynchronization2Features synchronization2 =
        vkx::record<VkPhysicalDeviceSynchronization2Features>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES);
    VkPhysicalDeviceDynamicRenderingFeatures dynamicRendering =
        vkx::record<VkPhysicalDeviceDynamicRenderingFeatures>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES);
    std::vector<VkStructureType> order;

    void* link();
};

// Everything createLogicalDevice decides before it calls Vulkan.
struct DevicePlan {
    bool compatibilityMode = false;
    std::string compatibilityReason;
    std::uint32_t transferFamily = kNoQueueFamily;
    std::vector<std::uint32_t> queueFamilies; // one queue each, ascending
    std::vector<std::string> extensions;      // in enabling order
    FeatureChain features;

    bool rayTracingEnabled = false;
    bool opacityMicromapsEnabled = false;
    bool rayTracingPipelineEnabled = false;
    bool invocationReorderEnabled = false;
    bool meshShadersEnabled = false;
    bool memoryBudgetEnabled = false;
    bool checkpointsEnabled = false;
    bool deviceFaultEnabled = false;

    bool depthClampEnabled = false;
    bool indirectCountEnabled = true;
    bool firstInstanceEnabled = true;
    bool bcTexturesEnabled = false;
    bool fillModeNonSolidEnabled = false;
    bool tessellationEnabled = false;

    bool nativeDynamicRendering = true;
    bool nativeSynchronization2 = true;

    LogLines linesBeforeDevice; // written while deciding, before the device exists
    LogLines linesAfterDevice;  // written once the device, its queues and pool exist
};

// The whole decision of createLogicalDevice for the chosen GPU. `apiVersion` is the version in
// use (the lower of the instance's and the GPU's); the families come from findPresentQueue and
// must both be valid.
DevicePlan planLogicalDevice(const GpuDescription& gpu, std::uint32_t apiVersion,
                             std::uint32_t instanceApiVersion, std::uint32_t graphicsFamily,
                             std::uint32_t presentFamily, const DeviceEnvironment& env,
                             const std::vector<std::string>& requiredExtensions,
                             const std::vector<std::string>& optionalExtensions);

// Lowest memory type index allowed by `typeBits` whose flags contain `required`, or
// kNoMemoryType.
constexpr std::uint32_t kNoMemoryType = 0xFFFFFFFFu;
std::uint32_t findMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& memory,
                                  std::uint32_t typeBits, VkMemoryPropertyFlags required);

// Usage and budget summed over the device-local heaps; false when the summed budget is zero.
bool deviceLocalBudget(const VkPhysicalDeviceMemoryProperties& memory,
                       const VkPhysicalDeviceMemoryBudgetPropertiesEXT& budget, std::uint64_t& used,
                       std::uint64_t& total);

} // namespace quorlan::gfx
