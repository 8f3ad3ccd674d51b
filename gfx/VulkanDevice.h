// The one GPU device of the renderer: the chosen GPU, the logical device with its queues and
// command pool, GPU memory, the capability flags every pass reads, and the pipeline cache.
// Bring-up and shutdown run on the main thread; the fields fixed by create() are read by any
// thread until destroy().
#pragma once

#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorlan::gfx {

class GpuAllocator;
struct GpuDescription;
class StagingRing;
class VulkanInstance;
class VulkanSurface;

// Whether detailed renderer logs are on (QUORLAN_LOG_LEVEL debug/trace, QUORLAN_VK_VERBOSE);
// read once per process.
bool vulkanVerbose();
// The rule behind vulkanVerbose for given variable values (null: unset).
bool vulkanVerboseFrom(const char* logLevel, const char* verbose);

class VulkanDevice {
public:
    VulkanDevice();
    ~VulkanDevice();
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    // GPU, logical device and queues.
    std::unique_ptr<vk::raii::PhysicalDevice> physicalDevice;
    std::unique_ptr<vk::raii::Device> device;
    VkQueue graphicsQueue = nullptr;
    VkQueue presentQueue = nullptr;
    VkQueue transferQueue = nullptr; // null without a dedicated transfer family
    std::uint32_t transferFamily = 0xFFFFFFFFu;
    mutable std::mutex transferQueueMutex;

    // GPU memory.
    std::unique_ptr<GpuAllocator> allocator;
    std::shared_ptr<StagingRing> stagingRing;

    // Commands and queue locks. graphicsQueueMutex is the process's only lock of the graphics
    // queue: every submission and presentation on it, the renderer's included, holds it.
    std::unique_ptr<vk::raii::CommandPool> commandPool;
    mutable std::mutex poolMutex;
    mutable std::mutex graphicsQueueMutex;

    // Queue families (equal when one family does both).
    std::uint32_t graphicsFamily = 0xFFFFFFFFu;
    std::uint32_t presentFamily = 0xFFFFFFFFu;

    // Capabilities.
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    bool depthClampEnabled = false;
    bool indirectCountEnabled = true;
    bool firstInstanceEnabled = true;
    bool bcTexturesEnabled = false;
    bool fillModeNonSolidEnabled = false;
    bool tessellationEnabled = false;
    bool rayTracingEnabled = false;
    bool opacityMicromapsEnabled = false;
    bool rayTracingPipelineEnabled = false;
    bool invocationReorderEnabled = false;
    bool meshShadersEnabled = false;
    bool memoryBudgetEnabled = false;
    bool checkpointsEnabled = false;
    bool deviceFaultEnabled = false;
    bool debugNamesEnabled = false;
    bool compatibilityMode = false;
    std::string compatibilityReason;
    VkPhysicalDeviceLimits limits{};

    // Identity.
    std::string deviceName;
    std::uint32_t apiVersion = 0; // the lower of the instance's and the GPU's

    // Device extensions.
    std::vector<std::string> requiredExtensions;
    std::vector<std::string> optionalExtensions;
    std::vector<std::string> enabledExtensions;

    // Pipeline cache.
    std::unique_ptr<vk::raii::PipelineCache> pipelineCacheObject;
    std::filesystem::path pipelineCachePath;
    mutable std::uint32_t pipelinesBuilt = 0;
    mutable std::function<void(std::uint32_t)> pipelineProgress;

    // Chooses the GPU and brings the device up; throws on failure. Without a surface (an empty
    // VulkanSurface) the device serves offscreen rendering: presentation is never asked of it.
    // `vrGpu` is the GPU a VR runtime asks for, or null.
    void create(const VulkanInstance& instance, const VulkanSurface& surface,
                VkPhysicalDevice vrGpu, const std::vector<std::string>& required,
                const std::vector<std::string>& optional);
    // Waits for the GPU and releases everything in order. Harmless when never created, and when
    // called again.
    void destroy();

    // True when the chosen GPU offers exactly this device extension.
    bool supportsExtensions(const char* name) const;

    // Lowest memory type index allowed by `typeBits` with every `required` flag; throws when
    // none fits.
    std::uint32_t findMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const;
    // Bytes in use and budget over the device-local heaps; false (both 0) without the budget
    // extension or with a zero budget.
    bool memoryBudget(std::uint64_t& used, std::uint64_t& budget) const;
    // Names a Vulkan object for validation and debuggers; silently nothing when impossible.
    void setDebugName(VkObjectType type, std::uint64_t handle, const char* name) const;

    // Waits until the GPU has finished all submitted work; at once without a logical device.
    void waitIdle() const;

    // The pipeline cache file: loaded once before any pipeline is built, saved through a
    // temporary file when the pipelines are built and again at shutdown.
    void loadPipelineCache(const std::filesystem::path& path);
    void savePipelineCache();
    // The cache for one pipeline build; counts the build and reports progress.
    const vk::raii::PipelineCache& pipelineCache() const;

private:
    void pickPhysicalDevice(const VulkanInstance& instance, const VulkanSurface& surface,
                            VkPhysicalDevice vrGpu);
    void createLogicalDevice(const VulkanSurface& surface);
    void chooseDepthFormat();
    void createAllocator(const VulkanInstance& instance);
    void destroyAllocator();

    std::unique_ptr<GpuDescription> gpu_; // what was captured of the chosen GPU
};

} // namespace quorlan::gfx
