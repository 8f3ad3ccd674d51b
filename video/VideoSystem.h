// Video playback. Not built yet: a null video system with no players and an output that
// receives nothing.
#pragma once

#include <filesystem>
#include <memory>

namespace quorlan::audio {
class AudioSystem;
}
namespace quorlan::ecs {
class World;
class RenderSync;
}
namespace quorlan::gfx {
class VulkanRenderer;
}

namespace quorlan::video {

// Where decoded frames go; the real one writes textures and screen layers.
class RenderVideoOutput {
public:
    virtual ~RenderVideoOutput() = default;
};

std::unique_ptr<RenderVideoOutput> makeRenderVideoOutput(ecs::RenderSync& sync,
                                                         gfx::VulkanRenderer& renderer);

struct VideoOutput {
    audio::AudioSystem* audio = nullptr;
    RenderVideoOutput* output = nullptr;
    std::filesystem::path assetsFolder;
};

class VideoSystem {
public:
    void setOutput(const VideoOutput& output) { output_ = output; }
    void setWorld(ecs::World&) {}
    void update(ecs::World&, float, float) {}
    void stopAll() {}

private:
    VideoOutput output_;
};

} // namespace quorlan::video
