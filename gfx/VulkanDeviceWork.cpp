// GPU work outside the frame: the watched fence wait, the device-lost report, one-shot, batched
// and upload submissions, the in-flight list and deferred release.
#include "gfx/VulkanDevice.h"

#include "gfx/DeviceLost.h"
#include "gfx/GpuTicket.h"
#include "gfx/GpuWatchdog.h"
#include "gfx/detail/WaitIdle.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <stdexcept>

namespace quorlan::gfx {

namespace {

VkDevice handle(const vk::raii::Device& device) {
    return static_cast<VkDevice>(*device);
}

// Allocates one primary command buffer from the device's pool, begins it for one submission and
// runs the recording function, all under poolMutex; the buffer is freed again when anything
// fails. The caller frees the returned buffer under poolMutex.
VkCommandBuffer recordOneTime(const VulkanDevice& owner, const CommandRecorder& record) {
    std::lock_guard lock(owner.poolMutex);
    vk::raii::CommandBuffers buffers(
        *owner.device,
        vk::CommandBufferAllocateInfo(**owner.commandPool, vk::CommandBufferLevel::ePrimary, 1));
    vk::raii::CommandBuffer& cmd = buffers.front();
    cmd.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
    if (!record) {
        throw std::bad_function_call();
    }
    record(cmd);
    cmd.end();
    return static_cast<VkCommandBuffer>(cmd.release());
}

void freeCommandBuffer(const VulkanDevice& owner, VkCommandBuffer cmd) {
    std::lock_guard lock(owner.poolMutex);
    owner.device->getDispatcher()->vkFreeCommandBuffers(
        handle(*owner.device), static_cast<VkCommandPool>(**owner.commandPool), 1, &cmd);
}

// One submit description on a queue under its lock; the bindings' error when it fails.
void submitOne(const VulkanDevice& owner, std::mutex& queueMutex, VkQueue queue,
               VkCommandBuffer cmd, VkSemaphore wait, VkSemaphore signal, VkFence fence) {
    VkSubmitInfo info = vkx::record<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    if (wait != nullptr) {
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &wait;
        info.pWaitDstStageMask = &waitStage;
    }
    if (cmd != nullptr) {
        info.commandBufferCount = 1;
        info.pCommandBuffers = &cmd;
    }
    if (signal != nullptr) {
        info.signalSemaphoreCount = 1;
        info.pSignalSemaphores = &signal;
    }
    VkResult result;
    {
        std::lock_guard lock(queueMutex);
        result = owner.device->getDispatcher()->vkQueueSubmit(queue, 1, &info, fence);
    }
    vk::resultCheck(static_cast<vk::Result>(result), "vk::Queue::submit");
}

void appendInFlight(const VulkanDevice& owner, VulkanDevice::InFlightBatch record) {
    std::lock_guard lock(owner.inFlightMutex);
    owner.inFlight.push_back(std::move(record));
}

} // namespace

namespace detail {

void waitIdleGuarded(const VulkanDevice& device, const std::function<void()>& idleWait) {
    // Both queue locks, acquired without deadlocking against a holder of either, so no
    // submission or presentation starts while the device drains.
    std::scoped_lock lock(device.graphicsQueueMutex, device.transferQueueMutex);
    try {
        idleWait();
    } catch (const vk::DeviceLostError& e) {
        std::cerr << "[Vulkan] Dispositivo perdido (ErrorDeviceLost) en waitIdle: " << e.what()
                  << "\n";
        std::cerr.flush();
        device.reportDeviceLost("waitIdle", e.what());
        // A destructor reached by another exception must not end the process with a second one.
        if (std::uncaught_exceptions() > 0) {
            return;
        }
        throw;
    }
}

} // namespace detail

void VulkanDevice::waitIdle() const {
    if (!device) {
        return;
    }
    detail::waitIdleGuarded(*this, [this] { device->waitIdle(); });
}

void VulkanDevice::waitFenceWatched(VkFence fence, const char* what) const {
    if (!device) {
        throw std::logic_error("waitFenceWatched: no hay dispositivo logico.");
    }
    const vk::raii::DeviceDispatcher& d = *device->getDispatcher();
    const VkDevice vkDevice = handle(*device);
    const WatchedWait outcome = watchFenceWait(
        gpuTimeoutNsCached(), what,
        [&](std::uint64_t timeout) {
            return d.vkWaitForFences(vkDevice, 1, &fence, VK_TRUE, timeout);
        },
        [] {
            return static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
        },
        std::cerr);
    if (outcome.result == VK_SUCCESS) {
        return;
    }
    reportDeviceLost(what, outcome.detail);
    throw vk::DeviceLostError(std::string(what) + ": " + outcome.detail);
}

void VulkanDevice::reportDeviceLost(const char* where, const std::string& detail) const {
    if (isDeviceLost()) {
        return; // the first report of the process is the only one
    }
    DeviceLostSources sources;
    sources.where = where;
    sources.detail = detail;
    sources.deviceName = deviceName;
    sources.apiVersion = apiVersion;
    if (physicalDevice) {
        sources.driverVersion = [this] { return physicalDevice->getProperties().driverVersion; };
    }
    sources.checkpointsEnabled = checkpointsEnabled && graphicsQueue != nullptr;
    sources.checkpoints = [this] {
        std::vector<GpuCheckpoint> result;
        if (!device || device->getDispatcher()->vkGetQueueCheckpointDataNV == nullptr) {
            throw std::runtime_error("vkGetQueueCheckpointDataNV no esta cargada");
        }
        const auto query = device->getDispatcher()->vkGetQueueCheckpointDataNV;
        std::uint32_t count = 0;
        query(graphicsQueue, &count, nullptr);
        std::vector<VkCheckpointDataNV> data(
            count, vkx::record<VkCheckpointDataNV>(VK_STRUCTURE_TYPE_CHECKPOINT_DATA_NV));
        query(graphicsQueue, &count, data.data());
        data.resize(count);
        for (const VkCheckpointDataNV& c : data) {
            result.push_back(
                GpuCheckpoint{vk::to_string(static_cast<vk::PipelineStageFlagBits>(c.stage)),
                              static_cast<const char*>(c.pCheckpointMarker)});
        }
        return result;
    };
    sources.deviceFaultEnabled = deviceFaultEnabled;
    sources.deviceFault = [this] { return describeDeviceFault(); };
    sources.memoryBudget = [this](std::uint64_t& used, std::uint64_t& budget) {
        return memoryBudget(used, budget);
    };
    reportDeviceLostOnce(sources);
}

std::string VulkanDevice::describeDeviceFault() const {
    if (!deviceFaultEnabled || !device ||
        device->getDispatcher()->vkGetDeviceFaultInfoEXT == nullptr) {
        return {};
    }
    const auto query = device->getDispatcher()->vkGetDeviceFaultInfoEXT;
    VkDeviceFaultCountsEXT counts =
        vkx::record<VkDeviceFaultCountsEXT>(VK_STRUCTURE_TYPE_DEVICE_FAULT_COUNTS_EXT);
    VkResult result = query(handle(*device), &counts, nullptr);
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return "VK_EXT_device_fault: sin datos (" + resultName(result) + ")\n";
    }
    std::vector<VkDeviceFaultAddressInfoEXT> addresses(counts.addressInfoCount,
                                                       VkDeviceFaultAddressInfoEXT{});
    std::vector<VkDeviceFaultVendorInfoEXT> vendors(counts.vendorInfoCount,
                                                    VkDeviceFaultVendorInfoEXT{});
    counts.vendorBinarySize = 0; // the vendor's crash dump is never asked for
    VkDeviceFaultInfoEXT info =
        vkx::record<VkDeviceFaultInfoEXT>(VK_STRUCTURE_TYPE_DEVICE_FAULT_INFO_EXT);
    info.pAddressInfos = addresses.data();
    info.pVendorInfos = vendors.data();
    result = query(handle(*device), &counts, &info);
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return "VK_EXT_device_fault: sin datos (" + resultName(result) + ")\n";
    }
    std::vector<DeviceFaultAddress> faultAddresses;
    for (std::uint32_t i = 0; i < counts.addressInfoCount && i < addresses.size(); ++i) {
        faultAddresses.push_back(
            DeviceFaultAddress{static_cast<std::uint32_t>(addresses[i].addressType),
                               addresses[i].reportedAddress, addresses[i].addressPrecision});
    }
    std::vector<DeviceFaultVendor> faultVendors;
    for (std::uint32_t j = 0; j < counts.vendorInfoCount && j < vendors.size(); ++j) {
        faultVendors.push_back(
            DeviceFaultVendor{std::string(vendors[j].description,
                                          strnlen(vendors[j].description, VK_MAX_DESCRIPTION_SIZE)),
                              vendors[j].vendorFaultCode, vendors[j].vendorFaultData});
    }
    return formatDeviceFault(
        std::string(info.description, strnlen(info.description, VK_MAX_DESCRIPTION_SIZE)),
        faultAddresses, faultVendors);
}

void VulkanDevice::submitImmediate(const CommandRecorder& record) const {
    VkCommandBuffer cmd = recordOneTime(*this, record);
    std::shared_ptr<GpuTicket> ticket;
    try {
        ticket = std::make_shared<GpuTicket>(*this);
        submitOne(*this, graphicsQueueMutex, graphicsQueue, cmd, nullptr, nullptr, ticket->fence());
    } catch (...) {
        freeCommandBuffer(*this, cmd);
        throw;
    }
    try {
        waitFenceWatched(ticket->fence(), "comando de un solo uso");
    } catch (...) {
        // The GPU may still be running it: the command buffer and its fence wait in the
        // in-flight list until the fence signals, the device is lost or the device is idle.
        InFlightBatch parked;
        parked.ticket = std::move(ticket);
        parked.commandBuffers.push_back(cmd);
        appendInFlight(*this, std::move(parked));
        throw;
    }
    freeCommandBuffer(*this, cmd);
}

std::shared_ptr<GpuTicket> VulkanDevice::submitBatched(const CommandRecorder& record,
                                                       KeepAliveList keepAlive) const {
    auto ticket = std::make_shared<GpuTicket>(*this);
    InFlightBatch batch;
    batch.ticket = ticket;
    batch.keepAlive = std::move(keepAlive);
    VkCommandBuffer cmd = recordOneTime(*this, record);
    try {
        submitOne(*this, graphicsQueueMutex, graphicsQueue, cmd, nullptr, nullptr, ticket->fence());
    } catch (...) {
        freeCommandBuffer(*this, cmd);
        throw;
    }
    batch.commandBuffers.push_back(cmd);
    appendInFlight(*this, std::move(batch));
    return ticket;
}

std::shared_ptr<GpuTicket> VulkanDevice::submitUpload(VkCommandBuffer transferCommands,
                                                      VkCommandBuffer graphicsCommands,
                                                      std::shared_ptr<const void> keepAlive) const {
    if (transferCommands != nullptr && transferQueue == nullptr) {
        throw std::runtime_error(
            "submitUpload: copias para una cola de transferencia que no existe.");
    }
    if (transferCommands == nullptr && graphicsCommands == nullptr) {
        return nullptr;
    }
    auto ticket = std::make_shared<GpuTicket>(*this);
    InFlightBatch record;
    record.ticket = ticket;
    if (keepAlive) {
        record.keepAlive.push_back(std::move(keepAlive));
    }
    if (transferCommands != nullptr && graphicsCommands != nullptr) {
        auto semaphore = std::make_shared<vk::raii::Semaphore>(*device, vk::SemaphoreCreateInfo());
        submitOne(*this, transferQueueMutex, transferQueue, transferCommands, nullptr, **semaphore,
                  nullptr);
        try {
            submitOne(*this, graphicsQueueMutex, graphicsQueue, graphicsCommands, **semaphore,
                      nullptr, ticket->fence());
        } catch (...) {
            // The transfer half is already running: its semaphore and the caller's objects stay
            // until the transfer queue has drained to here.
            try {
                InFlightBatch orphan;
                orphan.ticket = std::make_shared<GpuTicket>(*this);
                orphan.keepAlive = std::move(record.keepAlive);
                orphan.keepAlive.push_back(semaphore);
                submitOne(*this, transferQueueMutex, transferQueue, nullptr, nullptr, nullptr,
                          orphan.ticket->fence());
                appendInFlight(*this, std::move(orphan));
            } catch (...) {
                // Nothing more to be done on a device that refuses an empty submission.
            }
            throw;
        }
        record.keepAlive.push_back(std::move(semaphore));
    } else if (transferCommands != nullptr) {
        submitOne(*this, transferQueueMutex, transferQueue, transferCommands, nullptr, nullptr,
                  ticket->fence());
    } else {
        submitOne(*this, graphicsQueueMutex, graphicsQueue, graphicsCommands, nullptr, nullptr,
                  ticket->fence());
    }
    appendInFlight(*this, std::move(record));
    return ticket;
}

void VulkanDevice::freeRetired(std::vector<InFlightBatch>& retired) const {
    if (retired.empty()) {
        return;
    }
    {
        std::lock_guard lock(poolMutex);
        for (InFlightBatch& record : retired) {
            if (!record.commandBuffers.empty() && device && commandPool) {
                device->getDispatcher()->vkFreeCommandBuffers(
                    handle(*device), static_cast<VkCommandPool>(**commandPool),
                    static_cast<std::uint32_t>(record.commandBuffers.size()),
                    record.commandBuffers.data());
            }
            record.commandBuffers.clear();
        }
    }
    // In list order: each record's kept objects, then its ticket.
    for (InFlightBatch& record : retired) {
        for (std::shared_ptr<const void>& object : record.keepAlive) {
            object.reset();
        }
        record.keepAlive.clear();
        record.ticket.reset();
    }
    retired.clear();
}

void VulkanDevice::retireAfterGpu(KeepAliveList objects) const {
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    if (objects.empty() || !device || isDeviceLost()) {
        return;
    }
    InFlightBatch record;
    record.ticket = std::make_shared<GpuTicket>(*this);
    // A queue signals the fence of an empty submission only once everything queued before it
    // has completed.
    submitOne(*this, graphicsQueueMutex, graphicsQueue, nullptr, nullptr, nullptr,
              record.ticket->fence());
    record.keepAlive = std::move(objects);
    appendInFlight(*this, std::move(record));
}

void VulkanDevice::collectRetired() const {
    std::vector<InFlightBatch> ready;
    {
        std::lock_guard lock(inFlightMutex);
        if (inFlight.empty()) {
            return;
        }
        auto firstReady = std::stable_partition(
            inFlight.begin(), inFlight.end(),
            [](const InFlightBatch& record) { return !record.ticket->isReady(); });
        ready.assign(std::make_move_iterator(firstReady), std::make_move_iterator(inFlight.end()));
        inFlight.erase(firstReady, inFlight.end());
    }
    freeRetired(ready);
}

} // namespace quorlan::gfx
