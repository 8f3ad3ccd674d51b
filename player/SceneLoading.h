// Scene loading inside the main loop, one phase per frame, so the window keeps drawing: begin
// (stop the old scene's systems, reset the world, read the file, list its models), models reading
// on a task of its own, GPU upload, start, ready. The start scene and every scene that scripts ask
// for go through it; the game does not simulate while a load runs. It also keeps the start
// overlay's fade, which decides when the game first plays.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "gfx/RenderSync.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace quorlan::ecs {
class World;
}

namespace quorlan::player {

// What a load does to the engine outside the entity world; every member must be set.
struct SceneLoadHooks {
    // Stops scripts, C++ scripts, video, audio, UI lists, physics, particles, fluids, effects,
    // 2D, replays and the voxel world.
    std::function<void()> stopSystems;
    // resetWorldSystems with every system and the world cleared, then the agents removed.
    std::function<void()> resetWorld;
    // The renderer moves by the origin's change (new minus old).
    std::function<void(const core::Vec3& shift)> shiftRenderer;
    // After the file is read: world partition root, baked lighting, prefab sync, the renderer's
    // frame state and origin.
    std::function<void(const std::filesystem::path& scene)> prepareScene;
    std::function<void(const std::string& name)> setActiveScene;
    // On the preload task's thread: the model's name (empty when unknown) and its read.
    std::function<std::string(const Uuid& model)> modelName;
    std::function<void(const Uuid& model)> readModel;
    // One pass of render sync with no time step, and where one model stands on its way up.
    std::function<void()> uploadStep;
    std::function<ecs::GpuModelState(const Uuid& model)> gpuModelState;
    // Starts the engine systems and the scripts on the loaded scene.
    std::function<void()> startScene;
    // Steady-clock nanoseconds.
    std::function<std::int64_t()> now;
};

class SceneLoading {
public:
    // Each frame of phase 3 drives uploads for at most this long.
    static constexpr std::int64_t kUploadSliceNs = 250'000'000;
    // A load stops waiting for models that never reach the GPU after this long in phase 3.
    static constexpr std::int64_t kUploadLimitNs = 60'000'000'000;

    SceneLoading(ecs::World& world, SceneLoadHooks hooks);
    ~SceneLoading();
    SceneLoading(const SceneLoading&) = delete;
    SceneLoading& operator=(const SceneLoading&) = delete;

    // The start trigger: counts frames until the second one, which requests the start scene.
    void startTrigger(const std::filesystem::path& startScene);
    void request(const std::filesystem::path& scene);
    // One phase step; a standard exception of the preload task is raised again here.
    void step();
    // The start overlay's fade: `elapsed` seconds since start-up, `simulationStep` this frame's.
    void updateStartOverlay(double elapsed, float simulationStep);

    int phase() const { return phase_; }
    bool loadStarted() const { return loadStarted_; }
    bool loading() const { return phase_ >= 1 && phase_ <= 4; }
    bool playing() const;
    std::string stageText();
    float progress();
    const std::vector<Uuid>& models() const { return models_; }
    // Models of the last upload phase that failed or never arrived before the limit.
    const std::vector<Uuid>& failedUploads() const { return failedUploads_; }
    // Models whose read failed in the last preload (out of memory aside, which ends the load).
    std::uint64_t failedReads() const { return failedReads_.load(); }
    // The shutdown's first step: waits for a preload task that is still running.
    void waitForPreload();

private:
    void begin();
    void collectModels();
    void upload();
    void finishUpload();

    ecs::World& world_;
    SceneLoadHooks hooks_;
    int phase_ = 0;
    std::filesystem::path scenePath_;
    std::vector<Uuid> models_;
    std::atomic<std::uint64_t> modelsDone_{0};
    std::atomic<std::uint64_t> failedReads_{0};
    std::mutex progressLock_;
    std::string currentModel_;
    std::future<void> preload_;
    int waitFrames_ = 0;
    std::int64_t uploadStart_ = 0;
    std::vector<Uuid> failedUploads_;
    bool loadStarted_ = false;
    int framesBeforeStart_ = 0;
    float fadeSeconds_ = 0;
    bool fadeDone_ = false;
};

// True for the texts the Vulkan bindings give their out-of-memory errors.
bool isGpuOutOfMemory(const std::string& text);

} // namespace quorlan::player
