// Scene changes while the current scene goes on playing: the file is read and parsed on the disk
// pool, the loader waits for the scene's models, creates the entities a few per frame within
// scene.LoadBudgetMs, keeps the new scene hidden until activation is allowed, then activates it
// (single: replaces the active scene; additive: joins it). It also unloads additive scenes or the
// active one. Everything outside the entity world reaches it through the Host passed to update.
//
// Every call is made on the world's thread. The only other thread is the disk-pool thread of a
// read job, which shares its ReadJob with the operation, so dropping an operation never frees a
// running job.
#pragma once

#include "core/Uuid.h"
#include "ecs/Entity.h"
#include "ecs/SceneInstantiation.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::ecs {

class World;

enum class SceneLoadMode : std::int32_t { Single = 0, Additive = 1 };

class AsyncSceneLoader {
public:
    enum class OperationState : std::int32_t {
        Reading = 0,          // the read job is queued or running
        WaitingForModels = 1, // parsed; the scene's models are loading
        Creating = 2,         // entities are being created under the frame budget
        Ready = 3,            // complete and hidden, waiting for activation (unloads start here)
        Done = 4,
        Failed = 5,
    };

    // What a scene change needs of the engine; every member may be empty. The call-backs run
    // inside update: they may queue loads and unloads, but cancelling, discarding or stopping
    // from there would free the operation being carried out.
    struct Host {
        // Whether a model is loaded; may start loading it. Empty: models are not waited for.
        std::function<bool(const Uuid& model)> isModelReady;
        // Removes a root with its subtree; empty: World::destroyEntity.
        std::function<void(Entity root)> destroyEntity;
        // Once after a batch of removals.
        std::function<void()> afterDestroy;
        // Single-mode activation: before anything is removed, and at its end.
        std::function<void(const std::filesystem::path&)> beforeReplace;
        std::function<void(const std::filesystem::path&)> afterReplace;
        // Additive activation, at its end.
        std::function<void(const std::filesystem::path&)> afterAdditive;
    };

    enum class NotificationKind : std::int32_t {
        Progress = 0,
        Activated = 1,
        Unloaded = 2,
        Failed = 3
    };

    // A copy of the operation's fields when the event was made.
    struct Notification {
        NotificationKind kind = NotificationKind::Progress;
        std::uint32_t id = 0;
        std::string scene;
        SceneLoadMode mode = SceneLoadMode::Single;
        float progress = 0;
        EntityId notify = kNullEntity;
        std::string error;
    };

    struct AdditiveScene {
        std::string scene;
        std::filesystem::path path;
        std::vector<Uuid> roots;
    };

    struct OperationInfo {
        bool found = false;
        std::uint32_t id = 0;
        bool unload = false;
        SceneLoadMode mode = SceneLoadMode::Single;
        std::string scene;
        std::filesystem::path path;
        float progress = 0;
        bool done = false;
        bool failed = false;
        bool allowActivation = true;
        std::string error;
    };

    // Runs a read job on another thread; the default queues it on the disk pool.
    using JobLauncher = std::function<void(std::function<void()> job)>;

    // `clock` (steady nanoseconds) and `launcher` are for tests; empty means the real ones.
    explicit AsyncSceneLoader(SteadyClock clock = {}, JobLauncher launcher = {});
    ~AsyncSceneLoader();
    AsyncSceneLoader(const AsyncSceneLoader&) = delete;
    AsyncSceneLoader& operator=(const AsyncSceneLoader&) = delete;

    // Queues the read; a missing file fails later, through the operation.
    std::uint32_t load(const std::filesystem::path& path, SceneLoadMode mode,
                       EntityId notify = kNullEntity);
    // 0, recording nothing, when no loaded scene has that name (letter case ignored; a path
    // stands for its file name without extension).
    std::uint32_t unload(const std::string& scene, EntityId notify = kNullEntity);
    // Read only while a load waits in Ready; false holds it at 0.9.
    bool allowActivation(std::uint32_t id, bool allow);
    OperationInfo progress(std::uint32_t id) const;
    // One step of every operation. A negative budget means scene.LoadBudgetMs.
    void update(World& world, const Host& host, double budgetMs = -1);
    std::vector<Notification> takeNotifications();
    bool hasPendingOperations() const;
    // Forgets every operation, notification and additive scene; entities already created stay
    // (their roots hidden). Running read jobs finish and are dropped.
    void cancelAll();
    // As cancelAll, but first destroys what unfinished loads created.
    void discardAll(World& world);
    // What the owner's stop calls: discardAll while the world is alive, else cancelAll, so an
    // unfinished load never leaves hidden roots behind.
    void stop(World* world);
    // A different name (case counts) becomes the active scene and forgets the additive scenes.
    void setActiveScene(const std::string& scene);
    // The active scene (when named), then the additive scenes in activation order.
    std::vector<std::string> loadedScenes() const;
    // A root created so far by any operation's instantiation.
    bool isLoadingRoot(EntityId entity) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::ecs
