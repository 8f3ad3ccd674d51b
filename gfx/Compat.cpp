// The compatibility registry: bound device, feature record and registered render-target views.
#include "gfx/Compat.h"

#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace quorlan::gfx::compat {

namespace {

struct Registry {
    VulkanDevice* device = nullptr;
    Features features;
    std::mutex mutex; // guards registeredViews
    std::unordered_map<VkImageView, std::uint32_t> registeredViews;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

void initialize(VulkanDevice* device, const Features& features) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.device = device;
    r.features = features;
}

void shutdown() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registeredViews.clear();
    r.device = nullptr;
    // The reason lives in the device, which may go away next.
    r.features.reason = "";
}

VulkanDevice* boundDevice() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.device;
}

const Features& features() {
    return registry().features;
}

void registerView(VkImageView view, std::uint32_t format) {
    if (view == nullptr) {
        return;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registeredViews[view] = format;
}

std::uint32_t viewFormat(VkImageView view) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.registeredViews.find(view);
    if (found == r.registeredViews.end()) {
        throw std::runtime_error(
            "[Vulkan] Vista sin registrar como destino de render (compat::registerView)");
    }
    return found->second;
}

std::uint32_t legacyStageMask(std::uint64_t stages, bool source, bool tessellationShaders) {
    std::uint64_t mask = stages;
    if ((stages & (0xFull << 32)) != 0) { // copy, resolve, blit, clear
        mask |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    }
    if ((stages & (0x3ull << 36)) != 0) { // index input, vertex attribute input
        mask |= VK_PIPELINE_STAGE_VERTEX_INPUT_BIT;
    }
    if ((stages & (1ull << 38)) != 0) { // pre-rasterization shaders
        mask |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
        if (tessellationShaders) {
            mask |= VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT |
                    VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT;
        }
    }
    auto legacy = static_cast<std::uint32_t>(mask & (tessellationShaders ? 0x1FFBFu : 0x1FF8Fu));
    if (legacy == 0) {
        legacy = source ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
    return legacy;
}

std::uint32_t legacyAccessMask(std::uint64_t access) {
    auto legacy = static_cast<std::uint32_t>(access & 0x1FFFFu);
    if ((access & (0x3ull << 32)) != 0) { // shader sampled or storage read
        legacy |= VK_ACCESS_SHADER_READ_BIT;
    }
    if ((access & (1ull << 34)) != 0) { // shader storage write
        legacy |= VK_ACCESS_SHADER_WRITE_BIT;
    }
    return legacy;
}

void pipelineBarrier2(const vk::raii::CommandBuffer& cmd, const VkDependencyInfo& info) {
    const vk::raii::DeviceDispatcher& d = *cmd.getDispatcher();
    const auto handle = static_cast<VkCommandBuffer>(*cmd);
    const Features& f = features();
    if (f.synchronization2) {
        d.vkCmdPipelineBarrier2(handle, &info);
        return;
    }
    std::uint64_t sources = 0;
    std::uint64_t destinations = 0;
    std::vector<VkMemoryBarrier> memory;
    for (std::uint32_t i = 0; i < info.memoryBarrierCount; ++i) {
        const VkMemoryBarrier2& b = info.pMemoryBarriers[i];
        sources |= b.srcStageMask;
        destinations |= b.dstStageMask;
        VkMemoryBarrier m = vkx::record<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        m.srcAccessMask = legacyAccessMask(b.srcAccessMask);
        m.dstAccessMask = legacyAccessMask(b.dstAccessMask);
        memory.push_back(m);
    }
    std::vector<VkBufferMemoryBarrier> buffers;
    for (std::uint32_t i = 0; i < info.bufferMemoryBarrierCount; ++i) {
        const VkBufferMemoryBarrier2& b = info.pBufferMemoryBarriers[i];
        sources |= b.srcStageMask;
        destinations |= b.dstStageMask;
        VkBufferMemoryBarrier m =
            vkx::record<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
        m.srcAccessMask = legacyAccessMask(b.srcAccessMask);
        m.dstAccessMask = legacyAccessMask(b.dstAccessMask);
        m.srcQueueFamilyIndex = b.srcQueueFamilyIndex;
        m.dstQueueFamilyIndex = b.dstQueueFamilyIndex;
        m.buffer = b.buffer;
        m.offset = b.offset;
        m.size = b.size;
        buffers.push_back(m);
    }
    std::vector<VkImageMemoryBarrier> images;
    for (std::uint32_t i = 0; i < info.imageMemoryBarrierCount; ++i) {
        const VkImageMemoryBarrier2& b = info.pImageMemoryBarriers[i];
        sources |= b.srcStageMask;
        destinations |= b.dstStageMask;
        VkImageMemoryBarrier m =
            vkx::record<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        m.srcAccessMask = legacyAccessMask(b.srcAccessMask);
        m.dstAccessMask = legacyAccessMask(b.dstAccessMask);
        m.oldLayout = b.oldLayout;
        m.newLayout = b.newLayout;
        m.srcQueueFamilyIndex = b.srcQueueFamilyIndex;
        m.dstQueueFamilyIndex = b.dstQueueFamilyIndex;
        m.image = b.image;
        m.subresourceRange = b.subresourceRange;
        images.push_back(m);
    }
    d.vkCmdPipelineBarrier(handle, legacyStageMask(sources, true, f.tessellationShaders),
                           legacyStageMask(destinations, false, f.tessellationShaders),
                           info.dependencyFlags, static_cast<std::uint32_t>(memory.size()),
                           memory.data(), static_cast<std::uint32_t>(buffers.size()),
                           buffers.data(), static_cast<std::uint32_t>(images.size()),
                           images.data());
}

} // namespace quorlan::gfx::compat
