// The process-wide record of how the current device was made, which passes consult to choose
// between native and emulated rendering scopes and barriers, and the registry of views that can
// be rendered into. One registry for the process, created on first use.
#pragma once

#include "gfx/VulkanFwd.h"

#include <cstdint>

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

} // namespace compat
} // namespace quorlan::gfx
