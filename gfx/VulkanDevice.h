// The one GPU device of the renderer: the chosen GPU, the logical device with its queues and
// command pool, GPU memory and the staging ring, the capability flags every pass reads, one-shot,
// batched and upload submissions with their tickets, deferred release, the renderer's background
// worker and streaming threads, and the pipeline cache. Bring-up and shutdown run on the main
// thread; the fields fixed by create() are read by any thread until destroy(). Everything a pass
// does through a read-only device (submissions, releases, tasks) is thread-safe.
#pragma once

#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlan::gfx {

class GpuAllocator;
struct GpuDescription;
class GpuTicket;
class StagingRing;
class VulkanInstance;
class VulkanSurface;

// Whether detailed renderer logs are on (QUORLAN_LOG_LEVEL debug/trace, QUORLAN_VK_VERBOSE);
// read once per process.
bool vulkanVerbose();
// The rule behind vulkanVerbose for given variable values (null: unset).
bool vulkanVerboseFrom(const char* logLevel, const char* verbose);

// Threads of the streaming pool for a value of QUORLAN_STREAM_THREADS (null: unset) on a machine
// reporting `hardwareThreads`: 3 unless 1 to 15 is asked (16 for more), then no more than the
// hardware threads less one when there are two or more, and never fewer than 1.
int streamPoolSize(const char* value, unsigned hardwareThreads);

// A recording function of a one-shot or batched submission.
using CommandRecorder = std::function<void(const vk::raii::CommandBuffer&)>;
// Objects that GPU work reads or writes, kept alive until that work has finished.
using KeepAliveList = std::vector<std::shared_ptr<const void>>;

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

    // A submission whose command buffers and kept objects must outlive its GPU work.
    struct InFlightBatch {
        std::shared_ptr<GpuTicket> ticket;
        // Buffers of commandPool, freed by freeRetired under poolMutex; empty for uploads (their
        // batch owns them) and fence-only retirements.
        std::vector<VkCommandBuffer> commandBuffers;
        KeepAliveList keepAlive;

        InFlightBatch() = default;
        InFlightBatch(InFlightBatch&&) noexcept = default;
        InFlightBatch& operator=(InFlightBatch&&) noexcept = default;
        InFlightBatch(const InFlightBatch&) = delete;
        InFlightBatch& operator=(const InFlightBatch&) = delete;
    };

    // In-flight work, in the order it was added.
    mutable std::mutex inFlightMutex;
    mutable std::vector<InFlightBatch> inFlight;

    // Background tasks: one worker thread, started on first use. taskMutex also covers the
    // completion of a task of either kind, so a waiter cannot miss the last one.
    mutable std::mutex taskMutex;
    mutable std::condition_variable taskWake;
    mutable std::condition_variable taskDone;
    mutable std::deque<std::function<void()>> taskQueue;
    mutable std::thread taskThread;
    mutable bool taskStop = false;
    // Tasks of both kinds accepted and not yet finished; raised before queuing, lowered under
    // taskMutex after the task ran.
    mutable std::atomic<std::int32_t> pendingTasks{0};
    mutable std::function<void(std::function<void()>)> taskHook;

    // Streaming tasks: a small pool, sized when it starts.
    mutable std::mutex streamMutex;
    mutable std::condition_variable streamWake;
    mutable std::deque<std::function<void()>> streamQueue;
    mutable std::vector<std::thread> streamThreads;
    mutable bool streamStop = false;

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
    // A lost device is reported and thrown, except while another exception unwinds the stack.
    void waitIdle() const;

    // Waits for a submitted fence of this device under the GPU watchdog: a warning after 2 s, and
    // a failure or the time-out written as the device-lost report and thrown as
    // vk::DeviceLostError. `what` names the wait in the report; string literals only.
    void waitFenceWatched(VkFence fence, const char* what) const;
    // Writes the process's one device-lost report with this device's details; later calls do
    // nothing.
    void reportDeviceLost(const char* where, const std::string& detail) const;
    // The driver's own fault description, or empty without VK_EXT_device_fault.
    std::string describeDeviceFault() const;

    // Records into a one-time command buffer, runs it on the graphics queue and returns when the
    // GPU has finished it. Rare and set-up work only: it blocks. Recording functions run one at
    // a time and must not submit themselves.
    void submitImmediate(const CommandRecorder& record) const;
    // Records and submits without waiting; the command buffer and `keepAlive` live in the
    // in-flight list until the ticket is ready.
    std::shared_ptr<GpuTicket> submitBatched(const CommandRecorder& record,
                                             KeepAliveList keepAlive) const;
    // Submits an upload batch's command buffers (recorded and ended by the caller, who keeps
    // them alive, normally through `keepAlive`): copies on the transfer queue handed over to the
    // graphics queue, or everything on the graphics queue. Null for both: an empty ticket.
    std::shared_ptr<GpuTicket> submitUpload(VkCommandBuffer transferCommands,
                                            VkCommandBuffer graphicsCommands,
                                            std::shared_ptr<const void> keepAlive) const;
    // Releases records already taken out of inFlight and empties the list.
    void freeRetired(std::vector<InFlightBatch>& retired) const;

    // Keeps the objects alive until all work queued on the graphics queue so far has finished.
    void retireAfterGpu(KeepAliveList objects) const;
    // Releases every in-flight record whose work is over; once per frame on the main thread.
    void collectRetired() const;

    // Background and streaming tasks: queued at once, run off the calling thread. A task that
    // throws is reported on standard error and counts as finished.
    void runTask(std::function<void()> task) const;
    void runStreamingTask(std::function<void()> task) const;
    // Waits up to 10 s (or `limit`) for every task of either kind to finish.
    void stopTasks() const;
    void stopTasks(std::chrono::steady_clock::duration limit) const;
    // Diverts background tasks to another scheduler; empty: the device's worker.
    void setTaskHook(std::function<void(std::function<void()>)> hook) const;
    // Stop and join after the queued tasks have run; the next task starts them again. Never from
    // one of the threads they join.
    void stopStreamingPool() const;
    void stopTaskWorker() const;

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
