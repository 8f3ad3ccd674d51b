// The process-wide record of how the current device was made, which passes consult to choose
// between native and emulated rendering scopes and barriers, and the registry of views that can
// be rendered into. Passes record rendering scopes, barriers and graphics pipelines in the
// dynamic-rendering and synchronization2 style through these functions only; without the native
// features they become cached render passes and framebuffers and classic barriers. One registry
// for the process, created on first use.
#pragma once

#include "gfx/VulkanFwd.h"

#include <cstdint>
#include <vector>

struct VkDependencyInfo;
struct VkImageMemoryBarrier2;
struct VkRenderingInfo;
struct VkGraphicsPipelineCreateInfo;

namespace quorlan::gfx {

class VulkanDevice;

namespace compat {

struct Features {
    std::uint32_t apiVersion = 0;
    bool dynamicRendering = true;
    bool synchronization2 = true;
    bool tessellationShaders = false;
    bool separateDepthStencilLayouts = true;
    bool compatibilityMode = false;
    // Not owned: points into the device's compatibility reason while the device is bound.
    const char* reason = "";
};

// One colour slot of an emulated render pass; format 0 is a slot without attachment.
struct ColorAttachmentKey {
    std::uint32_t format = 0;
    std::uint32_t loadOp = 2;         // don't care
    std::uint32_t storeOp = 0;        // store
    std::uint32_t stencilLoadOp = 2;  // don't care
    std::uint32_t stencilStoreOp = 1; // don't care
    std::uint32_t layout = 0;         // undefined: colour attachment optimal
};

// What an emulated render pass is built from (values are the Vulkan enums').
struct RenderPassKey {
    std::vector<ColorAttachmentKey> colors;
    std::uint32_t depthFormat = 0; // 0: no depth or stencil attachment
    std::uint32_t depthLoadOp = 2;
    std::uint32_t depthStoreOp = 0;
    std::uint32_t stencilLoadOp = 2;
    std::uint32_t stencilStoreOp = 1;
    std::uint32_t depthLayout = 0; // undefined: depth-stencil attachment optimal
    std::uint32_t samples = 1;
};

// The cache key of a render pass: samples, the colour count, per colour its format, its four
// operations packed 16 bits each (load highest) and its layout, then the depth format, packed
// operations and layout.
std::vector<std::uint64_t> renderPassKeyWords(const RenderPassKey& key);

// Binds the device and its features and drops every cached render pass and framebuffer; called
// once per device creation. Registered views are kept.
void initialize(VulkanDevice* device, const Features& features);
// Forgets the bound device, its cached objects and every registered view; features keep their
// last values, but for the reason, which pointed into the device.
void shutdown();
// The device bound by initialize, or null.
VulkanDevice* boundDevice();
const Features& features();

// Enters a view that can be a render target, with its format (a VkFormat value). A view made
// again under an old handle drops the cached framebuffers that hold it.
void registerView(VkImageView view, std::uint32_t format);
// The registered format of a view; throws std::runtime_error for a view never registered.
std::uint32_t viewFormat(VkImageView view);

// Opens and closes a rendering scope: natively, or as a cached render pass and framebuffer.
// Emulated scopes always have one sample, and views, resolve targets and flags are not used.
void beginRendering(const vk::raii::CommandBuffer& cmd, const VkRenderingInfo& info);
void endRendering(const vk::raii::CommandBuffer& cmd);

// Records a barrier written with 64-bit stage and access masks: natively with synchronization2,
// otherwise as a classic barrier with translated masks and layouts.
void pipelineBarrier2(const vk::raii::CommandBuffer& cmd, const VkDependencyInfo& info);
// One image barrier through pipelineBarrier2.
void imageBarrier(const vk::raii::CommandBuffer& cmd, const VkImageMemoryBarrier2& barrier);
// The classic masks for 64-bit ones; an empty stage mask becomes top of pipe on the source side
// and bottom of pipe on the destination side.
std::uint32_t legacyStageMask(std::uint64_t stages, bool source, bool tessellationShaders);
std::uint32_t legacyAccessMask(std::uint64_t access);
// A layout that exists only with synchronization2 (attachment optimal, read-only optimal) as the
// classic layout of a colour or a depth/stencil image; any other layout unchanged.
std::uint32_t legacyLayout(std::uint32_t layout, bool depthOrStencil);

// Creates a graphics pipeline described for dynamic rendering. Without native dynamic rendering
// a render pass matching the rendering record is set in `info` and the record leaves its chain
// (when it was first in the chain, `info` keeps starting after it).
vk::raii::Pipeline createGraphicsPipeline(VulkanDevice& device, VkGraphicsPipelineCreateInfo& info,
                                          const char* name);
// A render pass compatible with a scope of these formats, for pipelines built elsewhere (the UI
// back end); null with native dynamic rendering or no device bound.
VkRenderPass uiRenderPass(const std::vector<std::uint32_t>& colorFormats,
                          std::uint32_t depthFormat);
// The cached render pass of a key, made on first use; it lives until initialize or shutdown.
VkRenderPass renderPassFor(const RenderPassKey& key);

// Cached objects, for tests and diagnostics.
std::size_t cachedRenderPasses();
std::size_t cachedFramebuffers();

} // namespace compat
} // namespace quorlan::gfx
