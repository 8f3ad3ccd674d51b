// The process-wide record of how the current device was made, which passes consult to choose
// between native and emulated rendering scopes and barriers, and the registry of views that can
// be rendered into. One registry for the process, created on first use.
#pragma once

#include "gfx/VulkanFwd.h"

#include <cstdint>

struct VkDependencyInfo;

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

// Binds the device and its features; called once per device creation.
void initialize(VulkanDevice* device, const Features& features);
// Forgets the bound device and every registered view; features keep their last values, but
// for the reason, which pointed into the device.
void shutdown();
// The device bound by initialize, or null.
VulkanDevice* boundDevice();
const Features& features();

// Enters a view that can be a render target, with its format (a VkFormat value).
void registerView(VkImageView view, std::uint32_t format);
// The registered format of a view; throws std::runtime_error for a view never registered.
std::uint32_t viewFormat(VkImageView view);

// Records a barrier written with 64-bit stage and access masks: natively with synchronization2,
// otherwise as a classic barrier with translated masks.
void pipelineBarrier2(const vk::raii::CommandBuffer& cmd, const VkDependencyInfo& info);
// The classic masks for 64-bit ones; an empty stage mask becomes top of pipe on the source side
// and bottom of pipe on the destination side.
std::uint32_t legacyStageMask(std::uint64_t stages, bool source, bool tessellationShaders);
std::uint32_t legacyAccessMask(std::uint64_t access);

} // namespace compat
} // namespace quorlan::gfx
