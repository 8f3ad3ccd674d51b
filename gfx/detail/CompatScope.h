// How an emulated rendering scope is described: the render pass key, the framebuffer's views in
// attachment order and the clear value of each.
#pragma once

#include "gfx/Compat.h"

#include <vulkan/vulkan_core.h>

#include <vector>

namespace quorlan::gfx::compat::detail {

struct EmulatedScope {
    RenderPassKey key;
    std::vector<VkImageView> views;
    std::vector<VkClearValue> clears;
};

// The scope of a rendering record, its formats from the registered views (an unregistered view
// throws). `classicLayouts`: the layouts only synchronization2 knows are mapped, as the barriers
// map them.
EmulatedScope emulatedScope(const VkRenderingInfo& info, bool classicLayouts);

} // namespace quorlan::gfx::compat::detail
