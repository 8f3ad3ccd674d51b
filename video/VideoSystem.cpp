#include "video/VideoSystem.h"

namespace quorlan::video {

std::unique_ptr<RenderVideoOutput> makeRenderVideoOutput(ecs::RenderSync&, gfx::VulkanRenderer&) {
    return std::make_unique<RenderVideoOutput>();
}

} // namespace quorlan::video
