// Completion tickets: fence polling with a latched flag, and waits under the GPU watchdog.
#include "gfx/GpuTicket.h"

#include "gfx/VulkanDevice.h"

namespace quorlan::gfx {

GpuTicket::GpuTicket(const VulkanDevice& owner) : device_(owner.device.get()), owner_(&owner) {
    if (device_ == nullptr) {
        throw vk::LogicError("GpuTicket: no hay dispositivo logico.");
    }
    const VkFenceCreateInfo info =
        vkx::record<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    const VkResult result = device_->getDispatcher()->vkCreateFence(
        static_cast<VkDevice>(**device_), &info, nullptr, &fence_);
    if (result != VK_SUCCESS) {
        vk::resultCheck(static_cast<vk::Result>(result), "vkCreateFence");
    }
}

GpuTicket::~GpuTicket() {
    if (fence_ != nullptr) {
        device_->getDispatcher()->vkDestroyFence(static_cast<VkDevice>(**device_), fence_, nullptr);
    }
}

bool GpuTicket::isReady() const noexcept {
    if (done_.load(std::memory_order_acquire)) {
        return true;
    }
    const VkResult status =
        device_->getDispatcher()->vkGetFenceStatus(static_cast<VkDevice>(**device_), fence_);
    if (status == VK_NOT_READY) {
        return false;
    }
    done_.store(true, std::memory_order_release);
    return true;
}

void GpuTicket::wait() const {
    if (isReady()) {
        return;
    }
    owner_->waitFenceWatched(fence_, "espera de un envio (GpuTicket)");
    done_.store(true, std::memory_order_release);
}

} // namespace quorlan::gfx
