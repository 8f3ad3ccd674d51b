// The frame profiler, replays and the debug overlay layer. Not built yet: the profiler records no
// zone and captures no hitch (frameStats gives nothing), the replay system neither records nor
// plays, and the overlay layer has no texture to give.
#pragma once

#include "core/Math.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct SDL_Window;

namespace quorlan::ecs {
class World;
}
namespace quorlan::gfx {
class VulkanRenderer;
}

namespace quorlan::prof {

void beginFrame();
void endFrame();
void beginZone(const char* name);
void endZone();
// Frames flagged as loading never trigger a hitch capture.
void setLoading(bool loading);
bool loading();
void setCaptureCallback(std::function<void(const std::string&)> callback);

struct FrameStats {
    float p50 = 0, p95 = 0, p99 = 0;
    int hitches = 0;
};
// Nothing while no frame was profiled.
std::optional<FrameStats> frameStats(int frames);

} // namespace quorlan::prof

namespace quorlan::replay {

class ReplaySystem {
public:
    bool recording() const { return false; }
    bool playingBack() const { return false; }
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    void update(ecs::World&, float) {}
    void stopPlayback(ecs::World&) {}
    void stopRecording() {}
    void recordSound(const std::string&, const core::Vec3&, float, bool) {}

private:
    std::filesystem::path folder_;
};

void setInstance(ReplaySystem* system);
ReplaySystem* instance();

} // namespace quorlan::replay

namespace quorlan::editor {

class ImGuiLayer {
public:
    void initialize(SDL_Window*, gfx::VulkanRenderer&) {}
    void shutdown() {}
    void beginFrame() {}
    void endFrame() {}
    void pollTextureLoads() {}
};

} // namespace quorlan::editor
