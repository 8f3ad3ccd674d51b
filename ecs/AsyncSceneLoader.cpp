#include "ecs/AsyncSceneLoader.h"

#include "core/CVar.h"
#include "core/Jobs.h"
#include "core/TextFile.h"
#include "ecs/SceneChange.h"
#include "ecs/World.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <unordered_set>
#include <utility>

namespace quorlan::ecs {

namespace {

cvar::CVar<float> gLoadBudgetMs("scene.LoadBudgetMs", 4.0f,
                                "Milisegundos por frame para crear las entidades de "
                                "Scene.loadAsync (la escena actual sigue jugando y dibujandose "
                                "mientras tanto)",
                                cvar::CVarFlag::Saved, 0.1f, 100.0f);

constexpr std::int64_t kRetentionNs = 120'000'000'000;

enum ReadStatus : std::int32_t { kRunning = 0, kParsed = 1, kReadFailed = 2 };

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A name with a separator or a point stands for a scene file: its name without extension. Both
// separators count, since scripts write paths either way.
std::string unloadTarget(const std::string& name) {
    if (name.find_first_of("/\\.") == std::string::npos) {
        return name;
    }
    std::size_t slash = name.find_last_of("/\\");
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return std::filesystem::path(file).stem().string();
}

} // namespace

// Shared by the operation and the disk-pool job. The job writes every other field, then
// publishes `status` (release); the main thread reads the fields only after seeing 1 or 2
// (acquire), and the job touches nothing once it has published.
struct ReadJob {
    std::filesystem::path path;
    std::shared_ptr<const ParsedEntities> parsed;
    SceneHeader header;
    std::vector<Uuid> models;
    std::string error;
    std::atomic<std::int32_t> status{kRunning};

    void run() {
        try {
            std::optional<std::string> text = core::readWholeFile(path);
            if (!text) {
                error = "no se pudo abrir " + path.string();
                status.store(kReadFailed, std::memory_order_release);
                return;
            }
            parsed = readSceneHeader(*text, &header, &error);
            if (!parsed) {
                status.store(kReadFailed, std::memory_order_release);
                return;
            }
            models = collectSceneModels(*parsed);
            status.store(kParsed, std::memory_order_release);
        } catch (...) {
            status.store(kReadFailed, std::memory_order_release);
        }
    }
};

namespace {

struct Operation {
    std::uint32_t id = 0;
    bool unload = false;
    SceneLoadMode mode = SceneLoadMode::Single;
    std::filesystem::path path;
    std::string scene;
    EntityId notify = kNullEntity;
    AsyncSceneLoader::OperationState state = AsyncSceneLoader::OperationState::Reading;
    float progress = 0;
    float reported = -1;
    bool allowActivation = true;
    std::string error;
    std::shared_ptr<ReadJob> job;
    std::vector<Uuid> models;
    std::uint64_t readyModels = 0;
    std::unique_ptr<SceneInstantiation> instantiation;
    std::int64_t finishedAt = 0;

    bool ended() const {
        return state == AsyncSceneLoader::OperationState::Done ||
               state == AsyncSceneLoader::OperationState::Failed;
    }
};

} // namespace

struct AsyncSceneLoader::Impl {
    SteadyClock clock;
    JobLauncher launcher;
    std::uint32_t nextId = 1;
    std::map<std::uint32_t, Operation> operations;
    std::vector<Notification> notifications;
    std::filesystem::path activePath;
    std::string activeScene;
    std::vector<AdditiveScene> additive;

    std::int64_t now() const { return clock ? clock() : steadyNowNs(); }

    void notify(const Operation& op, NotificationKind kind) {
        notifications.push_back(
            Notification{kind, op.id, op.scene, op.mode, op.progress, op.notify, op.error});
    }

    void finish(Operation& op, OperationState state) {
        op.state = state;
        op.finishedAt = now();
        op.job.reset();
        op.instantiation.reset();
        op.models.clear();
    }

    void fail(Operation& op, std::string error) {
        op.error = std::move(error);
        op.progress = -1;
        notify(op, NotificationKind::Failed);
        finish(op, OperationState::Failed);
    }

    // Roots created so far by the instantiations of every operation.
    std::unordered_set<std::uint32_t> loadingRoots() const {
        std::unordered_set<std::uint32_t> roots;
        for (const auto& [id, op] : operations) {
            if (op.instantiation) {
                for (EntityId root : op.instantiation->roots()) {
                    roots.insert(toBits(root));
                }
            }
        }
        return roots;
    }

    static void destroy(World& world, const Host& host, Entity root) {
        if (!root.valid()) {
            return;
        }
        if (host.destroyEntity) {
            host.destroyEntity(root);
        } else {
            world.destroyEntity(root);
        }
    }

    void performUnload(World& world, const Host& host, Operation& op);
    void activate(World& world, const Host& host, Operation& op);
    void step(World& world, const Host& host, double budgetMs, Operation& op, bool& sceneChange,
              bool& created);
};

AsyncSceneLoader::AsyncSceneLoader(SteadyClock clock, JobLauncher launcher)
    : impl_(std::make_unique<Impl>()) {
    impl_->clock = std::move(clock);
    impl_->launcher = std::move(launcher);
}

AsyncSceneLoader::~AsyncSceneLoader() = default;

std::uint32_t AsyncSceneLoader::load(const std::filesystem::path& path, SceneLoadMode mode,
                                     EntityId notify) {
    Operation op;
    op.id = impl_->nextId++;
    op.mode = mode;
    op.path = path;
    op.scene = path.stem().string();
    op.notify = notify;
    op.job = std::make_shared<ReadJob>();
    op.job->path = path;
    // The job holds its own reference: cancelling the operation never frees it while it runs.
    std::function<void()> run = [job = op.job] { job->run(); };
    if (impl_->launcher) {
        impl_->launcher(std::move(run));
    } else {
        jobs::submitIo(std::move(run), 1, "Scene.loadAsync");
    }
    std::uint32_t id = op.id;
    impl_->operations.emplace(id, std::move(op));
    return id;
}

std::uint32_t AsyncSceneLoader::unload(const std::string& scene, EntityId notify) {
    const std::string target = unloadTarget(scene);
    const std::string key = lowerAscii(target);
    bool loaded = !impl_->activeScene.empty() && lowerAscii(impl_->activeScene) == key;
    for (const AdditiveScene& s : impl_->additive) {
        loaded = loaded || lowerAscii(s.scene) == key;
    }
    if (!loaded) {
        return 0;
    }
    Operation op;
    op.id = impl_->nextId++;
    op.unload = true;
    op.scene = target;
    op.notify = notify;
    op.state = OperationState::Ready;
    std::uint32_t id = op.id;
    impl_->operations.emplace(id, std::move(op));
    return id;
}

bool AsyncSceneLoader::allowActivation(std::uint32_t id, bool allow) {
    auto it = impl_->operations.find(id);
    if (it == impl_->operations.end()) {
        return false;
    }
    it->second.allowActivation = allow;
    return true;
}

AsyncSceneLoader::OperationInfo AsyncSceneLoader::progress(std::uint32_t id) const {
    OperationInfo info;
    auto it = impl_->operations.find(id);
    if (it == impl_->operations.end()) {
        return info;
    }
    const Operation& op = it->second;
    info.found = true;
    info.id = op.id;
    info.unload = op.unload;
    info.mode = op.mode;
    info.scene = op.scene;
    info.path = op.path;
    info.progress = op.progress;
    info.done = op.ended();
    info.failed = op.state == OperationState::Failed;
    info.allowActivation = op.allowActivation;
    info.error = op.error;
    return info;
}

void AsyncSceneLoader::update(World& world, const Host& host, double budgetMs) {
    if (budgetMs < 0) {
        budgetMs = gLoadBudgetMs.value();
    }
    const std::int64_t now = impl_->now();
    std::erase_if(impl_->operations, [&](const auto& entry) {
        return entry.second.ended() && now - entry.second.finishedAt > kRetentionNs;
    });
    // One scene change and one creation step per update: each destroys or builds whole trees.
    bool sceneChange = false;
    bool created = false;
    for (auto& [id, op] : impl_->operations) {
        if (!op.ended()) {
            impl_->step(world, host, budgetMs, op, sceneChange, created);
        }
    }
}

void AsyncSceneLoader::Impl::step(World& world, const Host& host, double budgetMs, Operation& op,
                                  bool& sceneChange, bool& created) {
    if (op.unload) {
        if (!sceneChange) {
            performUnload(world, host, op);
        }
        sceneChange = true;
        return;
    }
    if (op.state == OperationState::Reading) {
        switch (op.job->status.load(std::memory_order_acquire)) {
        case kReadFailed: {
            std::string error =
                op.job->error.empty() ? std::string("no se pudo leer la escena") : op.job->error;
            std::fprintf(stderr, "[Scene.loadAsync] %s: %s\n", op.path.string().c_str(),
                         error.c_str());
            fail(op, std::move(error));
            return;
        }
        case kRunning:
            op.progress = 0.05f;
            break;
        default:
            op.models = host.isModelReady ? op.job->models : std::vector<Uuid>{};
            op.readyModels = 0;
            op.state = OperationState::WaitingForModels;
            op.progress = 0.1f;
            break;
        }
    }
    if (op.state == OperationState::WaitingForModels) {
        std::uint64_t ready = 0;
        for (const Uuid& model : op.models) {
            // A host that stopped answering no longer holds the scene back.
            ready += !host.isModelReady || host.isModelReady(model) ? 1 : 0;
        }
        op.readyModels = ready;
        float target = op.models.empty() ? 0.6f
                                         : 0.1f + 0.5f * static_cast<float>(ready) /
                                                      static_cast<float>(op.models.size());
        op.progress = std::max(op.progress, target);
        if (ready == op.models.size()) {
            const SceneHeader& header = op.job->header;
            const WorldOrigin& origin = world.origin();
            core::Vec3 offset{static_cast<float>(header.origin.x - origin.x),
                              static_cast<float>(header.origin.y - origin.y),
                              static_cast<float>(header.origin.z - origin.z)};
            op.instantiation =
                std::make_unique<SceneInstantiation>(op.job->parsed, true, offset, clock);
            op.state = OperationState::Creating;
            op.models.clear();
        }
    }
    if (op.state == OperationState::Creating && !created) {
        if (op.instantiation->createEntities(world, budgetMs)) {
            op.state = OperationState::Ready;
        }
        op.progress = std::max(op.progress, 0.6f + 0.3f * op.instantiation->progress());
        created = true;
    }
    if (op.state == OperationState::Ready) {
        op.progress = 0.9f;
        bool earlierPending = false;
        for (const auto& [otherId, other] : operations) {
            if (otherId >= op.id) {
                break;
            }
            earlierPending = earlierPending || !other.ended();
        }
        if (op.allowActivation && !sceneChange && !earlierPending) {
            activate(world, host, op);
            sceneChange = true;
            return;
        }
    }
    if (op.progress != op.reported) {
        op.reported = op.progress;
        notify(op, NotificationKind::Progress);
    }
}

void AsyncSceneLoader::Impl::activate(World& world, const Host& host, Operation& op) {
    const std::vector<EntityId> own = op.instantiation->roots();
    if (op.mode == SceneLoadMode::Single) {
        if (host.beforeReplace) {
            host.beforeReplace(op.path);
        }
        // Every instantiation's roots stay: this scene's and those of scenes still loading.
        const std::unordered_set<std::uint32_t> loading = loadingRoots();
        std::vector<EntityId> doomed;
        for (EntityId root : world.roots()) {
            const EntityInfo* info = world.registry().tryGet<EntityInfo>(root);
            bool kept = info != nullptr && (info->dontDestroyOnLoad || info->persistent);
            if (!kept && !loading.contains(toBits(root))) {
                doomed.push_back(root);
            }
        }
        for (EntityId root : doomed) {
            destroy(world, host, Entity{root, &world});
        }
        if (host.afterDestroy) {
            host.afterDestroy();
        }
        additive.clear();
        activePath = op.path;
        activeScene = op.scene;
        if (op.job) {
            const Uuid& uuid = op.job->header.uuid;
            world.setSceneUuid(uuid ? uuid : Uuid::generate());
            world.setSceneName(op.job->header.name);
        }
        op.instantiation->revealRoots(world);
        if (host.afterReplace) {
            host.afterReplace(op.path);
        }
    } else {
        op.instantiation->revealRoots(world);
        AdditiveScene scene{op.scene, op.path, {}};
        for (EntityId root : own) {
            Entity entity{root, &world};
            if (entity.valid()) {
                scene.roots.push_back(entity.uuid());
            }
        }
        additive.push_back(std::move(scene));
        if (host.afterAdditive) {
            host.afterAdditive(op.path);
        }
    }
    op.progress = 1;
    notify(op, NotificationKind::Activated);
    finish(op, OperationState::Done);
}

void AsyncSceneLoader::Impl::performUnload(World& world, const Host& host, Operation& op) {
    const std::string key = lowerAscii(op.scene);
    auto scene = std::find_if(additive.begin(), additive.end(),
                              [&](const AdditiveScene& s) { return lowerAscii(s.scene) == key; });
    if (scene != additive.end()) {
        for (const Uuid& uuid : scene->roots) {
            Entity root = world.findByUuid(uuid);
            if (root.valid() && !isDontDestroyOnLoad(root)) {
                destroy(world, host, root);
            }
        }
        additive.erase(scene);
    } else if (!activeScene.empty() && lowerAscii(activeScene) == key) {
        const std::unordered_set<std::uint32_t> loading = loadingRoots();
        std::unordered_set<Uuid, UuidHash> additiveRoots;
        for (const AdditiveScene& s : additive) {
            additiveRoots.insert(s.roots.begin(), s.roots.end());
        }
        std::vector<EntityId> doomed;
        for (EntityId root : world.roots()) {
            const EntityInfo* info = world.registry().tryGet<EntityInfo>(root);
            bool kept = info != nullptr && (info->dontDestroyOnLoad || info->persistent);
            if (!kept && !loading.contains(toBits(root)) &&
                !additiveRoots.contains(Entity{root, &world}.uuid())) {
                doomed.push_back(root);
            }
        }
        for (EntityId root : doomed) {
            destroy(world, host, Entity{root, &world});
        }
        activeScene.clear();
    } else {
        fail(op, "la escena \"" + op.scene + "\" no esta cargada");
        return;
    }
    if (host.afterDestroy) {
        host.afterDestroy();
    }
    op.progress = 1;
    notify(op, NotificationKind::Unloaded);
    finish(op, OperationState::Done);
}

std::vector<AsyncSceneLoader::Notification> AsyncSceneLoader::takeNotifications() {
    return std::exchange(impl_->notifications, {});
}

bool AsyncSceneLoader::hasPendingOperations() const {
    return std::any_of(impl_->operations.begin(), impl_->operations.end(),
                       [](const auto& entry) { return !entry.second.ended(); });
}

void AsyncSceneLoader::cancelAll() {
    impl_->operations.clear();
    impl_->notifications.clear();
    impl_->additive.clear();
}

void AsyncSceneLoader::discardAll(World& world) {
    for (auto& [id, op] : impl_->operations) {
        if (op.instantiation) {
            op.instantiation->discard(world);
        }
    }
    cancelAll();
}

void AsyncSceneLoader::stop(World* world) {
    if (world != nullptr) {
        discardAll(*world);
    } else {
        cancelAll();
    }
}

void AsyncSceneLoader::setActiveScene(const std::string& scene) {
    if (scene == impl_->activeScene) {
        return;
    }
    impl_->activeScene = scene;
    impl_->additive.clear();
}

std::vector<std::string> AsyncSceneLoader::loadedScenes() const {
    std::vector<std::string> names;
    if (!impl_->activeScene.empty()) {
        names.push_back(impl_->activeScene);
    }
    for (const AdditiveScene& s : impl_->additive) {
        names.push_back(s.scene);
    }
    return names;
}

bool AsyncSceneLoader::isLoadingRoot(EntityId entity) const {
    for (const auto& [id, op] : impl_->operations) {
        if (op.instantiation) {
            const std::vector<EntityId>& roots = op.instantiation->roots();
            if (std::find(roots.begin(), roots.end(), entity) != roots.end()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace quorlan::ecs
