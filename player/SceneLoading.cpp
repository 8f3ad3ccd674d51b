#include "player/SceneLoading.h"

#include "ecs/Components.h"
#include "ecs/EntityList.h"
#include "ecs/SceneChange.h"
#include "ecs/SceneComponents.h"
#include "ecs/SceneFile.h"
#include "ecs/World.h"
#include "player/Log.h"
#include "prof/Profiler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_set>

namespace quorlan::player {
namespace {

// The start overlay stays opaque this long after start-up, then fades out.
constexpr double kOverlayHoldSeconds = 2.5;
constexpr float kOverlayFadeSeconds = 0.6f;

} // namespace

bool isGpuOutOfMemory(const std::string& text) {
    return text.find("OutOfDeviceMemory") != std::string::npos ||
           text.find("OutOfHostMemory") != std::string::npos;
}

SceneLoading::SceneLoading(ecs::World& world, SceneLoadHooks hooks)
    : world_(world), hooks_(std::move(hooks)) {}

SceneLoading::~SceneLoading() {
    waitForPreload();
}

void SceneLoading::startTrigger(const std::filesystem::path& startScene) {
    if (loadStarted_) {
        return;
    }
    if (framesBeforeStart_++ >= 1) {
        request(startScene);
        loadStarted_ = true;
    }
}

void SceneLoading::request(const std::filesystem::path& scene) {
    phase_ = 1;
    scenePath_ = scene;
    models_.clear();
    modelsDone_.store(0);
    waitFrames_ = 0;
    prof::setLoading(true);
}

void SceneLoading::step() {
    switch (phase_) {
    case 1:
        begin();
        break;
    case 2:
        if (preload_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        {
            std::future<void> done = std::move(preload_);
            done.get();
        }
        waitFrames_ = 0;
        phase_ = 3;
        break;
    case 3:
        if (waitFrames_++ == 0) {
            return;
        }
        upload();
        break;
    case 4:
        if (waitFrames_++ == 0) {
            return;
        }
        hooks_.startScene();
        phase_ = 5;
        logLine("[Juego] Escena lista");
        prof::setLoading(false);
        break;
    default:
        break;
    }
}

void SceneLoading::begin() {
    hooks_.stopSystems();
    ecs::WorldOrigin before = world_.origin();

    std::vector<std::string> kept;
    for (ecs::EntityId root : std::vector<ecs::EntityId>(world_.roots())) {
        const auto* info = world_.registry().tryGet<ecs::EntityInfo>(root);
        if (info != nullptr && info->dontDestroyOnLoad) {
            kept.push_back(ecs::entitiesToJson(world_, ecs::Entity{root, &world_}));
        }
    }

    hooks_.resetWorld();

    std::string error;
    if (scenePath_.empty() || !ecs::loadSceneFile(world_, scenePath_, &error)) {
        logErrorLine("[Juego] No se pudo abrir la escena " + scenePath_.string() + " " + error);
    }
    for (const std::string& text : kept) {
        ecs::Entity entity = ecs::entitiesFromText(world_, text, {});
        if (entity.valid()) {
            ecs::setDontDestroyOnLoad(entity, true);
        }
    }

    const ecs::WorldOrigin& after = world_.origin();
    // NaN compares unequal, so a broken origin still reaches the renderer.
    if (!(after.x == before.x) || !(after.y == before.y) || !(after.z == before.z)) {
        hooks_.shiftRenderer({static_cast<float>(after.x - before.x),
                              static_cast<float>(after.y - before.y),
                              static_cast<float>(after.z - before.z)});
    }
    hooks_.prepareScene(scenePath_);

    std::string name = scenePath_.stem().string();
    hooks_.setActiveScene(name);

    collectModels();
    logLine("[Juego] Cargando " + name + ": " + std::to_string(models_.size()) + " modelos");

    failedReads_.store(0);
    preload_ = std::async(std::launch::async, [this] {
        for (const Uuid& model : models_) {
            std::string modelName = hooks_.modelName(model);
            {
                std::lock_guard lock(progressLock_);
                currentModel_ = modelName;
            }
            // One model that cannot be read must not end the load; only running out of
            // memory does, since nothing after it could be trusted.
            try {
                hooks_.readModel(model);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                if (isGpuOutOfMemory(e.what())) {
                    throw;
                }
                failedReads_.fetch_add(1);
                logErrorLine("[Juego] No se pudo cargar el modelo " +
                           (modelName.empty() ? model.toString() : modelName) + ": " + e.what());
            }
            modelsDone_.fetch_add(1);
        }
    });
    phase_ = 2;
}

void SceneLoading::collectModels() {
    std::unordered_set<Uuid, UuidHash> seen;
    std::vector<ecs::EntityId> stack(world_.roots().rbegin(), world_.roots().rend());
    while (!stack.empty()) {
        ecs::EntityId id = stack.back();
        stack.pop_back();
        ecs::Entity entity{id, &world_};
        const auto* renderer = world_.registry().tryGet<ecs::MeshRenderer>(id);
        const auto* info = world_.registry().tryGet<ecs::EntityInfo>(id);
        if (renderer != nullptr && !renderer->mesh && !renderer->model.uuid.isNull() &&
            entity.activeInHierarchy() && (info == nullptr || !info->static_batched) &&
            seen.insert(renderer->model.uuid).second) {
            models_.push_back(renderer->model.uuid);
        }
        const std::vector<ecs::EntityId>& children = entity.children();
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

void SceneLoading::upload() {
    std::int64_t sliceStart = hooks_.now();
    if (waitFrames_ == 2) {
        uploadStart_ = sliceStart;
    }
    auto settled = [this] {
        return std::all_of(models_.begin(), models_.end(), [this](const Uuid& model) {
            return hooks_.gpuModelState(model) != ecs::GpuModelState::Pending;
        });
    };
    // Every model ends uploaded or failed; waiting for a count of uploads would hang forever on
    // one model that never makes it.
    bool done = settled();
    while (!done && hooks_.now() - sliceStart < kUploadSliceNs) {
        hooks_.uploadStep();
        done = settled();
    }
    if (done || hooks_.now() - uploadStart_ >= kUploadLimitNs) {
        finishUpload();
    }
}

void SceneLoading::finishUpload() {
    failedUploads_.clear();
    for (const Uuid& model : models_) {
        if (hooks_.gpuModelState(model) != ecs::GpuModelState::Uploaded) {
            failedUploads_.push_back(model);
        }
    }
    if (!failedUploads_.empty()) {
        std::string line = "[Juego] " + std::to_string(failedUploads_.size()) + " de " +
                           std::to_string(models_.size()) + " modelos no llegaron a la GPU:";
        for (const Uuid& model : failedUploads_) {
            std::string name = hooks_.modelName(model);
            line += " " + (name.empty() ? model.toString() : name);
        }
        logErrorLine(line);
    }
    waitFrames_ = 0;
    phase_ = 4;
}

void SceneLoading::updateStartOverlay(double elapsed, float simulationStep) {
    if (fadeDone_) {
        return;
    }
    if (loadStarted_ && (phase_ == 0 || phase_ == 5) && elapsed >= kOverlayHoldSeconds) {
        fadeSeconds_ += simulationStep;
    }
    if (fadeSeconds_ >= kOverlayFadeSeconds) {
        fadeDone_ = true;
    }
}

bool SceneLoading::playing() const {
    return loadStarted_ && (phase_ == 0 || phase_ == 5) && (fadeSeconds_ > 0 || fadeDone_);
}

std::string SceneLoading::stageText() {
    switch (phase_) {
    case 1:
        return "Leyendo la escena";
    case 2: {
        std::uint64_t total = std::max<std::uint64_t>(1, models_.size());
        std::uint64_t done = modelsDone_.load();
        std::string text = "Cargando modelos (" + std::to_string(std::min(done + 1, total)) +
                           "/" + std::to_string(total) + ")";
        std::lock_guard lock(progressLock_);
        if (!currentModel_.empty()) {
            text += ": " + currentModel_;
        }
        return text;
    }
    case 3:
        return "Subiendo modelos y texturas a la GPU";
    case 4:
        return "Preparando fisica, navegacion y scripts";
    default:
        return {};
    }
}

float SceneLoading::progress() {
    switch (phase_) {
    case 1:
        return 0.02f;
    case 2: {
        std::uint64_t total = std::max<std::uint64_t>(1, models_.size());
        std::uint64_t done = std::min(modelsDone_.load(), total);
        return 0.05f + 0.7f * static_cast<float>(done) / static_cast<float>(total);
    }
    case 3:
        return 0.8f;
    case 4:
        return 0.9f;
    default:
        return 1.0f;
    }
}

void SceneLoading::waitForPreload() {
    if (preload_.valid()) {
        preload_.wait();
    }
}

} // namespace quorlan::player
