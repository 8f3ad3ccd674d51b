// Construction, wiring, start and stop of the script system.
#include "scripting/ScriptSystem.h"

#include "core/CVar.h"
#include "ecs/ComponentRegistry.h"
#include "physics/PhysicsSystem.h"
#include "platform/DefaultActionSet.h"
#include "scripting/CppScript.h"
#include "scripting/NativeApis.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <chrono>
#include <exception>

namespace quorlan::scripting {

namespace scriptvars {

using cvar::CVarFlag;

cvar::CVar<float>
    budgetMs("scripts.BudgetMs", 2.0f,
             "Tiempo maximo de los scripts por frame (ms) antes de avisar (0 = sin aviso)",
             CVarFlag::Saved, 0.0f, 100.0f);
cvar::CVar<std::string> cursorLockMode(
    "input.CursorLockMode", "none",
    "Modo del cursor al empezar el juego: none, confined (no sale de la ventana) o locked "
    "(oculto y en el centro)",
    CVarFlag::Saved);
cvar::CVar<bool> escapeReleasesCursor(
    "input.EscapeReleasesCursor", false,
    "Juego exportado: Escape suelta el cursor confinado o capturado hasta el proximo clic (en el "
    "editor siempre)",
    CVarFlag::Saved);

} // namespace scriptvars

ScriptSystem::Impl::Impl() : sceneLoader(std::make_shared<ecs::AsyncSceneLoader>()) {
    clock = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
}

ScriptSystem::Impl::~Impl() = default;

std::int64_t ScriptSystem::Impl::now() const {
    return clock();
}

void ScriptSystem::Impl::addPhaseHook(ScriptPhase phase, Hook hook) {
    phases[static_cast<std::size_t>(phase)].push_back(std::move(hook));
}
void ScriptSystem::Impl::addFixedUpdateHook(std::function<void(float)> hook) {
    fixedUpdateHooks.push_back(std::move(hook));
}
void ScriptSystem::Impl::addStartHook(std::function<void()> hook) {
    startHooks.push_back(std::move(hook));
}
void ScriptSystem::Impl::addStopHook(std::function<void(bool)> hook) {
    stopHooks.push_back(std::move(hook));
}
void ScriptSystem::Impl::addEntityDestroyedHook(std::function<void(ecs::Entity)> hook) {
    entityDestroyedHooks.push_back(std::move(hook));
}
void ScriptSystem::Impl::addAssetReloadHook(std::function<bool(const std::string&)> hook) {
    assetReloadHooks.push_back(std::move(hook));
}
void ScriptSystem::Impl::addMessageHook(MessageHook hook) {
    messageHooks.push_back(std::move(hook));
}
void ScriptSystem::Impl::addOriginShiftHook(std::function<void(const core::Vec3&)> hook) {
    originShiftHooks.push_back(std::move(hook));
}
void ScriptSystem::Impl::addCppReloadedHook(std::function<void()> hook) {
    cppReloadedHooks.push_back(std::move(hook));
}

void ScriptSystem::Impl::stop(bool fromDestructor) {
    // One failing stop hook must not keep the others from releasing what they hold, and stop
    // runs from the destructor, where an escaping exception would end the process.
    const bool wasRunning = running;
    for (std::size_t i = 0; i < stopHooks.size(); ++i) {
        try {
            stopHooks[i](wasRunning);
        } catch (const std::exception& e) {
            log(kLogError, std::string("Error al parar los scripts: ") + e.what());
        } catch (...) {
            log(kLogError, "Error al parar los scripts");
        }
    }
    if (physics != nullptr && physicsListenerId >= 0) {
        physics->removeEventListener(physicsListenerId);
    }
    physicsListenerId = -1;
    api.clearHandles();
    incomingPhysicsEvents.clear();
    physicsEvents.clear();
    destroyQueue.clear();
    netObjects.clear();
    // The world may be gone by the time the system itself is destroyed: then only forget.
    if (fromDestructor) {
        sceneLoader->cancelAll();
    } else {
        sceneLoader->stop(world);
    }
    running = false;
    cursorMode = 0;
    cursorVisible = true;
    cursorReleased = false;
    if (appliedLocked) {
        appliedLocked = false;
        if (cursorLockCallback) {
            cursorLockCallback(false);
        }
    }
    if (appliedMode != 0 || appliedHidden) {
        appliedMode = 0;
        appliedHidden = false;
        if (cursorModeCallback) {
            cursorModeCallback(0, false);
        }
    }
}

ScriptSystem::ScriptSystem() : ScriptSystem(Registrar(native::registerNativeApis)) {}

ScriptSystem::ScriptSystem(const Registrar& registrar) : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    impl.buildKeyCodes();
    impl.inputActions.initialize(input::defaultActionSet());
    // Actions are evaluated before every other hook of the input phase reads them.
    impl.addPhaseHook(ScriptPhase::Input,
                      [&impl](float dt) { impl.inputActions.update(impl.input, dt); });
    if (registrar) {
        registrar(impl);
    }
}

ScriptSystem::~ScriptSystem() {
    impl_->stop(true);
}

void ScriptSystem::setProjectRoot(const std::filesystem::path& root) {
    impl_->projectRoot = root;
    impl_->sceneIndex.reset();
}
void ScriptSystem::setAssetsChangedCallback(std::function<void()> callback) {
    impl_->assetsChanged = std::move(callback);
}
void ScriptSystem::setDataPacksJournal(const std::filesystem::path& journal) {
    impl_->dataPacksJournal = journal;
}
void ScriptSystem::setPhysics(physics::PhysicsSystem* physics) {
    impl_->physics = physics;
}
void ScriptSystem::setAudio(audio::AudioSystem* audio) {
    impl_->audio = audio;
}
void ScriptSystem::setGraphicsHost(GraphicsHost* host) {
    impl_->graphicsHost = host;
}
void ScriptSystem::setTouch(platform::TouchControls* touch) {
    impl_->touch = touch;
}
void ScriptSystem::setUi(ui::UiSystem* ui) {
    impl_->ui = ui;
}
void ScriptSystem::setBoneQueries(BoneQueries queries) {
    impl_->boneQueries = std::move(queries);
}
void ScriptSystem::setScreen(ScreenFunctions screen) {
    impl_->screen = std::move(screen);
}
void ScriptSystem::setCursorLockCallback(std::function<void(bool)> callback) {
    impl_->cursorLockCallback = std::move(callback);
}
void ScriptSystem::setCursorModeCallback(std::function<void(int, bool)> callback) {
    impl_->cursorModeCallback = std::move(callback);
}
void ScriptSystem::setVibrateCallback(std::function<void(int)> callback) {
    impl_->vibrateCallback = std::move(callback);
}
void ScriptSystem::setLogSink(std::function<void(int, const std::string&)> sink) {
    impl_->logSink = std::move(sink);
}
void ScriptSystem::setForwardEventsToCpp(bool forward) {
    impl_->forwardEventsToCpp = forward;
}
void ScriptSystem::setCppEventHook(
    std::function<void(ecs::Entity, const std::string&, const std::string&)> hook) {
    impl_->cppEventHook = std::move(hook);
}
void ScriptSystem::setCppNetMessageHook(
    std::function<void(ecs::Entity, const std::string&, const std::string&)> hook) {
    impl_->cppNetMessageHook = std::move(hook);
}
void ScriptSystem::setCppEntityDestroyedHook(std::function<void(ecs::Entity)> hook) {
    impl_->cppEntityDestroyedHook = std::move(hook);
}
void ScriptSystem::setCppCallbackHook(std::function<void(std::uint64_t, const std::string&)> hook) {
    impl_->api.setCppCallback(std::move(hook));
}
void ScriptSystem::setInput(const platform::InputState* input) {
    impl_->input = input;
}

void ScriptSystem::setInputActions(const input::InputActionSet& set) {
    Impl& impl = *impl_;
    const std::vector<std::string> contexts = impl.inputActions.mappingContexts();
    impl.inputActions.initialize(set);
    if (impl.running) {
        impl.inputActions.clearMappingContexts();
        for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
            impl.inputActions.addMappingContext(*it);
        }
    }
}

void ScriptSystem::setPrefsPath(const std::filesystem::path& path) {
    impl_->prefsPath = path;
    impl_->loadPrefs();
}

void ScriptSystem::setSavesFolder(const std::filesystem::path& folder) {
    impl_->savesFolder = folder;
}

Api& ScriptSystem::api() {
    return impl_->api;
}
input::InputActions& ScriptSystem::inputActions() {
    return impl_->inputActions;
}
const std::shared_ptr<ecs::AsyncSceneLoader>& ScriptSystem::sceneLoader() const {
    return impl_->sceneLoader;
}
bool ScriptSystem::isRunning() const {
    return impl_->running;
}
std::vector<std::string> ScriptSystem::mountedDataPackNames() const {
    std::vector<std::string> names;
    for (const assets::DataPackMount& mount : impl_->mountedDataPacks) {
        names.push_back(mount.name);
    }
    return names;
}
const std::vector<ScriptErrorRecord>& ScriptSystem::errorHistory() const {
    return impl_->errorHistory;
}
void ScriptSystem::clearErrorHistory() {
    impl_->errorHistory.clear();
}
bool ScriptSystem::takeQuitRequest() {
    return std::exchange(impl_->quitRequested, false);
}

void ScriptSystem::start(ecs::World& world) {
    Impl& impl = *impl_;
    impl.stop(false);
    impl.world = &world;
    impl.running = true;
    impl.time = 0;
    impl.deltaTime = 0;
    impl.frameCount = 0;
    impl.budgetWarned = false;
    impl.applyStartCursor();
    if (auto it = impl.prefs.find("__input_bindings"); it != impl.prefs.end()) {
        impl.inputActions.loadBindings(it->second);
    }
    impl.inputActions.resetForPlay();
    if (impl.physics != nullptr) {
        impl.physicsListenerId =
            impl.physics->addEventListener([&impl](const physics::PhysicsEvent& event) {
                impl.incomingPhysicsEvents.push_back(event);
            });
    }
    for (std::size_t i = 0; i < impl.startHooks.size(); ++i) {
        impl.startHooks[i]();
    }
}

void ScriptSystem::stop() {
    impl_->stop(false);
}

void ScriptSystem::unmountDataPacks() {
    Impl& impl = *impl_;
    if (impl.mountedDataPacks.empty()) {
        return;
    }
    for (const assets::DataPackMount& mount : impl.mountedDataPacks) {
        assets::DataPack::unmount(mount, impl.projectRoot / "Assets", impl.dataPacksJournal);
    }
    impl.mountedDataPacks.clear();
    impl.projectFilesChanged();
}

void ScriptSystem::shutdownNetwork() {
    // No network session or socket table exists yet: only the object map is ours to empty.
    impl_->netObjects.clear();
}

void registerScriptComponents() {
    ecs::ComponentRegistry::instance();
    registerCppScriptComponent();
}

} // namespace quorlan::scripting
