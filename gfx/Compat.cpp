// The compatibility registry: bound device, feature record, registered render-target views, and
// the render passes and framebuffers that stand in for dynamic rendering.
#include "gfx/Compat.h"

#include "gfx/VulkanDevice.h"
#include "gfx/detail/CompatScope.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace quorlan::gfx::compat {

namespace {

struct Framebuffer {
    VkFramebuffer framebuffer = nullptr;
    std::vector<VkImageView> views;
};

struct Registry {
    VulkanDevice* device = nullptr;
    Features features;
    std::mutex mutex; // guards the views and both caches
    std::unordered_map<VkImageView, std::uint32_t> registeredViews;
    std::map<std::vector<std::uint64_t>, VkRenderPass> renderPasses;
    std::map<std::vector<std::uint64_t>, Framebuffer> framebuffers;
    // A scope opened as a render pass; callers record scopes from one thread at a time.
    bool renderPassOpen = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

const vk::raii::DeviceDispatcher& dispatch(const VulkanDevice& device) {
    return *device.device->getDispatcher();
}

VkDevice handle(const VulkanDevice& device) {
    return static_cast<VkDevice>(**device.device);
}

// Under the registry lock.
void destroyFramebuffer(Registry& r, VkFramebuffer framebuffer) {
    if (r.device != nullptr && r.device->device) {
        dispatch(*r.device).vkDestroyFramebuffer(handle(*r.device), framebuffer, nullptr);
    }
}

// Under the registry lock.
void dropCaches(Registry& r) {
    for (auto& [key, entry] : r.framebuffers) {
        destroyFramebuffer(r, entry.framebuffer);
    }
    r.framebuffers.clear();
    for (auto& [key, pass] : r.renderPasses) {
        if (r.device != nullptr && r.device->device) {
            dispatch(*r.device).vkDestroyRenderPass(handle(*r.device), pass, nullptr);
        }
    }
    r.renderPasses.clear();
}

std::uint64_t packOps(std::uint32_t load, std::uint32_t store, std::uint32_t stencilLoad,
                      std::uint32_t stencilStore) {
    return (std::uint64_t{load} << 48) | (std::uint64_t{store} << 32) |
           (std::uint64_t{stencilLoad} << 16) | stencilStore;
}

bool hasStencil(std::uint32_t format) {
    return format == VK_FORMAT_S8_UINT || format == VK_FORMAT_D16_UNORM_S8_UINT ||
           format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

bool isDepthOrStencil(VkImageAspectFlags aspect) {
    return (aspect & (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)) != 0;
}

VkRenderPass createRenderPass(const VulkanDevice& device, const RenderPassKey& key) {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorRefs;
    const auto samples = static_cast<VkSampleCountFlagBits>(key.samples);
    for (const ColorAttachmentKey& slot : key.colors) {
        if (slot.format == 0) {
            colorRefs.push_back({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
            continue;
        }
        const auto layout = static_cast<VkImageLayout>(
            slot.layout == VK_IMAGE_LAYOUT_UNDEFINED
                ? std::uint32_t{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}
                : slot.layout);
        VkAttachmentDescription a{};
        a.format = static_cast<VkFormat>(slot.format);
        a.samples = samples;
        a.loadOp = static_cast<VkAttachmentLoadOp>(slot.loadOp);
        a.storeOp = static_cast<VkAttachmentStoreOp>(slot.storeOp);
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout =
            slot.loadOp == VK_ATTACHMENT_LOAD_OP_LOAD ? layout : VK_IMAGE_LAYOUT_UNDEFINED;
        a.finalLayout = layout;
        colorRefs.push_back({static_cast<std::uint32_t>(attachments.size()), layout});
        attachments.push_back(a);
    }
    VkAttachmentReference depthRef{};
    if (key.depthFormat != 0) {
        const auto layout = static_cast<VkImageLayout>(
            key.depthLayout == VK_IMAGE_LAYOUT_UNDEFINED
                ? std::uint32_t{VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL}
                : key.depthLayout);
        VkAttachmentDescription a{};
        a.format = static_cast<VkFormat>(key.depthFormat);
        a.samples = samples;
        a.loadOp = static_cast<VkAttachmentLoadOp>(key.depthLoadOp);
        a.storeOp = static_cast<VkAttachmentStoreOp>(key.depthStoreOp);
        a.stencilLoadOp = static_cast<VkAttachmentLoadOp>(key.stencilLoadOp);
        a.stencilStoreOp = static_cast<VkAttachmentStoreOp>(key.stencilStoreOp);
        const bool loads = key.depthLoadOp == VK_ATTACHMENT_LOAD_OP_LOAD ||
                           key.stencilLoadOp == VK_ATTACHMENT_LOAD_OP_LOAD;
        a.initialLayout = loads ? layout : VK_IMAGE_LAYOUT_UNDEFINED;
        a.finalLayout = layout;
        depthRef = {static_cast<std::uint32_t>(attachments.size()), layout};
        attachments.push_back(a);
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<std::uint32_t>(colorRefs.size());
    subpass.pColorAttachments = colorRefs.empty() ? nullptr : colorRefs.data();
    subpass.pDepthStencilAttachment = key.depthFormat != 0 ? &depthRef : nullptr;

    constexpr VkPipelineStageFlags kSrcStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    constexpr VkPipelineStageFlags kDstStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    constexpr VkAccessFlags kSrcAccess = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                         VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    constexpr VkAccessFlags kDstAccess =
        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    const VkSubpassDependency dependencies[2] = {
        {VK_SUBPASS_EXTERNAL, 0, kSrcStages, kDstStages, kSrcAccess, kDstAccess, 0},
        {0, VK_SUBPASS_EXTERNAL, kSrcStages, kDstStages, kSrcAccess, kDstAccess, 0},
    };
    VkRenderPassCreateInfo info =
        vkx::record<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.empty() ? nullptr : attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    VkRenderPass pass = nullptr;
    vk::resultCheck(static_cast<vk::Result>(dispatch(device).vkCreateRenderPass(
                        handle(device), &info, nullptr, &pass)),
                    "vkCreateRenderPass");
    return pass;
}

// The render pass key of a pipeline's rendering record.
RenderPassKey pipelineKey(const VkPipelineRenderingCreateInfo& rendering, std::uint32_t samples) {
    RenderPassKey key;
    for (std::uint32_t i = 0; i < rendering.colorAttachmentCount; ++i) {
        ColorAttachmentKey slot;
        slot.format = rendering.pColorAttachmentFormats[i];
        key.colors.push_back(slot);
    }
    key.depthFormat = rendering.depthAttachmentFormat != VK_FORMAT_UNDEFINED
                          ? rendering.depthAttachmentFormat
                          : rendering.stencilAttachmentFormat;
    key.samples = samples;
    return key;
}

// A copy of `attachment` whose layouts exist without synchronization2.
VkRenderingAttachmentInfo classicLayouts(const VkRenderingAttachmentInfo& attachment,
                                         bool depthOrStencil) {
    VkRenderingAttachmentInfo copy = attachment;
    copy.imageLayout =
        static_cast<VkImageLayout>(legacyLayout(attachment.imageLayout, depthOrStencil));
    copy.resolveImageLayout =
        static_cast<VkImageLayout>(legacyLayout(attachment.resolveImageLayout, depthOrStencil));
    return copy;
}

} // namespace

std::vector<std::uint64_t> renderPassKeyWords(const RenderPassKey& key) {
    std::vector<std::uint64_t> words;
    words.reserve(5 + key.colors.size() * 3);
    words.push_back(key.samples);
    words.push_back(key.colors.size());
    for (const ColorAttachmentKey& c : key.colors) {
        words.push_back(c.format);
        words.push_back(packOps(c.loadOp, c.storeOp, c.stencilLoadOp, c.stencilStoreOp));
        words.push_back(c.layout);
    }
    words.push_back(key.depthFormat);
    words.push_back(
        packOps(key.depthLoadOp, key.depthStoreOp, key.stencilLoadOp, key.stencilStoreOp));
    words.push_back(key.depthLayout);
    return words;
}

void initialize(VulkanDevice* device, const Features& features) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    dropCaches(r);
    r.device = device;
    r.features = features;
}

void shutdown() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    dropCaches(r);
    r.registeredViews.clear();
    r.device = nullptr;
    r.renderPassOpen = false;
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

std::size_t cachedRenderPasses() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.renderPasses.size();
}

std::size_t cachedFramebuffers() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.framebuffers.size();
}

void registerView(VkImageView view, std::uint32_t format) {
    if (view == nullptr) {
        return;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registeredViews[view] = format;
    if (r.features.dynamicRendering || r.framebuffers.empty()) {
        return;
    }
    // A handle seen again belongs to a new view: framebuffers made with the old one are stale.
    for (auto it = r.framebuffers.begin(); it != r.framebuffers.end();) {
        const std::vector<VkImageView>& views = it->second.views;
        if (std::find(views.begin(), views.end(), view) != views.end()) {
            destroyFramebuffer(r, it->second.framebuffer);
            it = r.framebuffers.erase(it);
        } else {
            ++it;
        }
    }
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

VkRenderPass renderPassFor(const RenderPassKey& key) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.device == nullptr) {
        throw std::runtime_error("[Vulkan] compat: no hay dispositivo para crear un render pass");
    }
    std::vector<std::uint64_t> words = renderPassKeyWords(key);
    auto found = r.renderPasses.find(words);
    if (found != r.renderPasses.end()) {
        return found->second;
    }
    VkRenderPass pass = createRenderPass(*r.device, key);
    r.renderPasses.emplace(std::move(words), pass);
    return pass;
}

namespace detail {

EmulatedScope emulatedScope(const VkRenderingInfo& info, bool classic) {
    EmulatedScope scope;
    RenderPassKey& key = scope.key;
    std::vector<VkImageView>& views = scope.views;
    std::vector<VkClearValue>& clears = scope.clears;
    for (std::uint32_t i = 0; i < info.colorAttachmentCount; ++i) {
        const VkRenderingAttachmentInfo& a = info.pColorAttachments[i];
        ColorAttachmentKey slot;
        if (a.imageView != nullptr) {
            slot.format = viewFormat(a.imageView);
            slot.loadOp = a.loadOp;
            slot.storeOp = a.storeOp;
            slot.layout = classic ? legacyLayout(a.imageLayout, false)
                                  : static_cast<std::uint32_t>(a.imageLayout);
            views.push_back(a.imageView);
            clears.push_back(a.clearValue);
        }
        key.colors.push_back(slot);
    }
    const VkRenderingAttachmentInfo* depth =
        info.pDepthAttachment != nullptr && info.pDepthAttachment->imageView != nullptr
            ? info.pDepthAttachment
            : nullptr;
    const VkRenderingAttachmentInfo* stencil =
        info.pStencilAttachment != nullptr && info.pStencilAttachment->imageView != nullptr
            ? info.pStencilAttachment
            : nullptr;
    if (const VkRenderingAttachmentInfo* used = depth != nullptr ? depth : stencil) {
        key.depthFormat = viewFormat(used->imageView);
        key.depthLayout = classic ? legacyLayout(used->imageLayout, true)
                                  : static_cast<std::uint32_t>(used->imageLayout);
        if (depth != nullptr) {
            key.depthLoadOp = depth->loadOp;
            key.depthStoreOp = depth->storeOp;
        } else {
            key.depthStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        }
        VkClearValue clear = used->clearValue;
        if (stencil != nullptr && hasStencil(key.depthFormat)) {
            key.stencilLoadOp = stencil->loadOp;
            key.stencilStoreOp = stencil->storeOp;
        }
        if (depth != nullptr && stencil != nullptr) {
            clear.depthStencil.stencil = stencil->clearValue.depthStencil.stencil;
        }
        views.push_back(used->imageView);
        clears.push_back(clear);
    }
    return scope;
}

} // namespace detail

void beginRendering(const vk::raii::CommandBuffer& cmd, const VkRenderingInfo& info) {
    const vk::raii::DeviceDispatcher& d = *cmd.getDispatcher();
    const auto command = static_cast<VkCommandBuffer>(*cmd);
    const Features& f = features();
    if (f.dynamicRendering) {
        if (f.synchronization2) {
            d.vkCmdBeginRendering(command, &info);
            return;
        }
        std::vector<VkRenderingAttachmentInfo> colors;
        for (std::uint32_t i = 0; i < info.colorAttachmentCount; ++i) {
            colors.push_back(classicLayouts(info.pColorAttachments[i], false));
        }
        VkRenderingInfo copy = info;
        copy.pColorAttachments = colors.empty() ? nullptr : colors.data();
        VkRenderingAttachmentInfo depth{};
        VkRenderingAttachmentInfo stencil{};
        if (info.pDepthAttachment != nullptr) {
            depth = classicLayouts(*info.pDepthAttachment, true);
            copy.pDepthAttachment = &depth;
        }
        if (info.pStencilAttachment != nullptr) {
            stencil = classicLayouts(*info.pStencilAttachment, true);
            copy.pStencilAttachment = &stencil;
        }
        d.vkCmdBeginRendering(command, &copy);
        return;
    }

    // Without synchronization2 the barriers map its layouts; the render pass must agree.
    const detail::EmulatedScope scope = detail::emulatedScope(info, !f.synchronization2);
    const std::vector<VkImageView>& views = scope.views;
    const std::vector<VkClearValue>& clears = scope.clears;
    const VkRenderPass pass = renderPassFor(scope.key);

    const std::uint32_t width = static_cast<std::uint32_t>(info.renderArea.offset.x) +
                                info.renderArea.extent.width;
    const std::uint32_t height = static_cast<std::uint32_t>(info.renderArea.offset.y) +
                                 info.renderArea.extent.height;
    const std::uint32_t layers = std::max(1u, info.layerCount);
    std::vector<std::uint64_t> fbKey = {reinterpret_cast<std::uint64_t>(pass), width, height,
                                        layers};
    for (VkImageView view : views) {
        fbKey.push_back(reinterpret_cast<std::uint64_t>(view));
    }
    VkFramebuffer framebuffer = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto found = r.framebuffers.find(fbKey);
        if (found != r.framebuffers.end()) {
            framebuffer = found->second.framebuffer;
        } else {
            VkFramebufferCreateInfo create =
                vkx::record<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
            create.renderPass = pass;
            create.attachmentCount = static_cast<std::uint32_t>(views.size());
            create.pAttachments = views.empty() ? nullptr : views.data();
            create.width = width;
            create.height = height;
            create.layers = layers;
            vk::resultCheck(static_cast<vk::Result>(dispatch(*r.device).vkCreateFramebuffer(
                                handle(*r.device), &create, nullptr, &framebuffer)),
                            "vkCreateFramebuffer");
            r.framebuffers.emplace(std::move(fbKey), Framebuffer{framebuffer, views});
        }
    }
    VkRenderPassBeginInfo begin =
        vkx::record<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = info.renderArea;
    begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
    begin.pClearValues = clears.empty() ? nullptr : clears.data();
    d.vkCmdBeginRenderPass(command, &begin, VK_SUBPASS_CONTENTS_INLINE);
    registry().renderPassOpen = true;
}

void endRendering(const vk::raii::CommandBuffer& cmd) {
    const vk::raii::DeviceDispatcher& d = *cmd.getDispatcher();
    const auto command = static_cast<VkCommandBuffer>(*cmd);
    Registry& r = registry();
    if (r.renderPassOpen) {
        d.vkCmdEndRenderPass(command);
        r.renderPassOpen = false;
        return;
    }
    d.vkCmdEndRendering(command);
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

std::uint32_t legacyLayout(std::uint32_t layout, bool depthOrStencil) {
    switch (layout) {
    case VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL:
        return depthOrStencil ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                              : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL:
        return depthOrStencil ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                              : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    default:
        return layout;
    }
}

void pipelineBarrier2(const vk::raii::CommandBuffer& cmd, const VkDependencyInfo& info) {
    const vk::raii::DeviceDispatcher& d = *cmd.getDispatcher();
    const auto command = static_cast<VkCommandBuffer>(*cmd);
    const Features& f = features();
    if (f.synchronization2) {
        d.vkCmdPipelineBarrier2(command, &info);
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
        const bool depthOrStencil = isDepthOrStencil(b.subresourceRange.aspectMask);
        VkImageMemoryBarrier m =
            vkx::record<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        m.srcAccessMask = legacyAccessMask(b.srcAccessMask);
        m.dstAccessMask = legacyAccessMask(b.dstAccessMask);
        // Layouts that only synchronization2 knows are invalid in a classic barrier.
        m.oldLayout = static_cast<VkImageLayout>(legacyLayout(b.oldLayout, depthOrStencil));
        m.newLayout = static_cast<VkImageLayout>(legacyLayout(b.newLayout, depthOrStencil));
        m.srcQueueFamilyIndex = b.srcQueueFamilyIndex;
        m.dstQueueFamilyIndex = b.dstQueueFamilyIndex;
        m.image = b.image;
        m.subresourceRange = b.subresourceRange;
        images.push_back(m);
    }
    d.vkCmdPipelineBarrier(command, legacyStageMask(sources, true, f.tessellationShaders),
                           legacyStageMask(destinations, false, f.tessellationShaders),
                           info.dependencyFlags, static_cast<std::uint32_t>(memory.size()),
                           memory.data(), static_cast<std::uint32_t>(buffers.size()),
                           buffers.data(), static_cast<std::uint32_t>(images.size()),
                           images.data());
}

void imageBarrier(const vk::raii::CommandBuffer& cmd, const VkImageMemoryBarrier2& barrier) {
    VkDependencyInfo info = vkx::record<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    info.imageMemoryBarrierCount = 1;
    info.pImageMemoryBarriers = &barrier;
    pipelineBarrier2(cmd, info);
}

vk::raii::Pipeline createGraphicsPipeline(VulkanDevice& device, VkGraphicsPipelineCreateInfo& info,
                                          const char* name) {
    // Where the rendering record was unlinked from, to link it back after the creation.
    VkBaseOutStructure* unlinkedAfter = nullptr;
    VkBaseOutStructure* rendering = nullptr;
    if (!features().dynamicRendering && info.renderPass == nullptr) {
        VkBaseOutStructure* previous = nullptr;
        for (auto* record = static_cast<VkBaseOutStructure*>(const_cast<void*>(info.pNext));
             record != nullptr; previous = record, record = record->pNext) {
            if (record->sType == VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO) {
                rendering = record;
                break;
            }
        }
        if (rendering != nullptr) {
            const std::uint32_t samples =
                info.pMultisampleState != nullptr
                    ? static_cast<std::uint32_t>(info.pMultisampleState->rasterizationSamples)
                    : 1u;
            info.renderPass = renderPassFor(
                pipelineKey(*reinterpret_cast<const VkPipelineRenderingCreateInfo*>(rendering),
                            samples));
            info.subpass = 0;
            if (previous == nullptr) {
                info.pNext = rendering->pNext;
            } else {
                previous->pNext = rendering->pNext;
                unlinkedAfter = previous;
            }
        }
    }
    struct Relink {
        VkBaseOutStructure* after;
        VkBaseOutStructure* record;
        ~Relink() {
            if (after != nullptr) {
                after->pNext = record;
            }
        }
    } relink{unlinkedAfter, rendering};
    vk::raii::Pipeline pipeline(*device.device, device.pipelineCache(),
                                reinterpret_cast<const vk::GraphicsPipelineCreateInfo&>(info));
    if (name != nullptr) {
        device.setDebugName(VK_OBJECT_TYPE_PIPELINE,
                            reinterpret_cast<std::uint64_t>(static_cast<VkPipeline>(*pipeline)),
                            name);
    }
    return pipeline;
}

VkRenderPass uiRenderPass(const std::vector<std::uint32_t>& colorFormats,
                          std::uint32_t depthFormat) {
    if (features().dynamicRendering || boundDevice() == nullptr) {
        return nullptr;
    }
    RenderPassKey key;
    for (std::uint32_t format : colorFormats) {
        ColorAttachmentKey slot;
        slot.format = format;
        key.colors.push_back(slot);
    }
    key.depthFormat = depthFormat;
    return renderPassFor(key);
}

} // namespace quorlan::gfx::compat
