#include "player/Player.h"

#include "anim/KeyframeAnimationSystem.h"
#include "assets/AssetLoader.h"
#include "assets/AssetRegistry.h"
#include "assets/DataPack.h"
#include "assets/GameArchive.h"
#include "assets/Localization.h"
#include "assets/ModManager.h"
#include "assets/Project.h"
#include "audio/AudioSystem.h"
#include "cinema/CinemaSystem.h"
#include "core/CVarRegistry.h"
#include "core/CrashHandler.h"
#include "core/Folders.h"
#include "ecs/SceneComponents.h"
#include "ecs/TagList.h"
#include "ecs/World.h"
#include "gfx/RenderSync.h"
#include "gfx/TextureCache.h"
#include "gfx/Scene.h"
#include "gfx/VfxSystem.h"
#include "gfx/VulkanRenderer.h"
#include "navigation/NavigationSystem.h"
#include "net/WebSocket.h"
#include "physics/ParticleWorld.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsSystem.h"
#include "platform/Accessibility.h"
#include "platform/GraphicsSettings.h"
#include "platform/GraphicsStartup.h"
#include "platform/InputActions.h"
#include "platform/InputState.h"
#include "platform/RendererGraphicsHost.h"
#include "platform/Steam.h"
#include "platform/TouchControls.h"
#include "platform/TouchLayout.h"
#include "platform/Window.h"
#include "player/ComponentRegistration.h"
#include "player/FatalError.h"
#include "player/FrameTiming.h"
#include "player/GameFolder.h"
#include "player/GameIni.h"
#include "player/Log.h"
#include "player/MainCamera.h"
#include "player/SceneLoading.h"
#include "player/Shutdown.h"
#include "player/SplashWindow.h"
#include "player/WorldReset.h"
#include "prof/Profiler.h"
#include "scripting/CppScriptSystem.h"
#include "scripting/ScriptSystem.h"
#include "twod/TwoDSystem.h"
#include "ui/Draw.h"
#include "ui/UiSystem.h"
#include "video/VideoSystem.h"
#include "world/WorldSystems.h"
#include "xr/OpenXrSession.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorlan::player {
namespace {

namespace fs = std::filesystem;

// The refresh rate of the monitor the window is on; 0 when it is not known.
int refreshRateOf(SDL_Window* window) {
    if (window == nullptr) {
        return 0;
    }
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        return 0;
    }
    return mode.refresh_rate >= 2 ? mode.refresh_rate : 0;
}

// The seam through which the renderer makes its surface on the main window; none where the
// video driver offers no Vulkan (the renderer then works offscreen).
std::optional<gfx::WindowSurfaceSource> windowSurfaceOf(platform::Window& window) {
    if (!window.vulkanCapable()) {
        return std::nullopt;
    }
    SDL_Window* handle = window.hwnd();
    unsigned count = 0;
    if (SDL_Vulkan_GetInstanceExtensions(handle, &count, nullptr) != SDL_TRUE) {
        return std::nullopt;
    }
    std::vector<const char*> names(count);
    SDL_Vulkan_GetInstanceExtensions(handle, &count, names.data());
    gfx::WindowSurfaceSource source;
    source.window = handle;
    source.instanceExtensions.assign(names.begin(), names.end());
    source.createSurface = [handle](VkInstance instance, VkSurfaceKHR* surface,
                                    std::string* error) {
        if (SDL_Vulkan_CreateSurface(handle, instance, surface) == SDL_TRUE) {
            return true;
        }
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        return false;
    };
    return source;
}

bool regularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// A start-up step that cannot go on: reported by the caller, which returns 1; the objects made
// so far are destroyed in reverse order as the player object goes.
struct FatalStartup {
    std::string text;
};

// Every object the player owns, declared in the order of construction: destruction in reverse
// order comes free, also when start-up stops part-way.
class Player {
public:
    Player() = default;
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    int run();

private:
    void startWindowAndRenderer();
    void startSystems();
    void mainLoop();
    void frame();
    void gameStages(float step);
    void renderStages(float step);
    void timingAndLimiter(float frameTime);
    void shutdown();

    SceneLoadHooks sceneLoadHooks();
    void stopSceneSystems();
    void startScene(bool startScripts);
    MainCamera findMainCamera();
    void onWindowEvent(dm::Event& event);

    // Part one of start-up: window, pack, project and renderer.
    GameFolder folder_;
    GameIni ini_;
    fs::path userGraphicsFile_;
    platform::StartupWindow windowSize_;
    std::unique_ptr<platform::Window> window_;
    fs::path bannerPath_;
    std::int64_t startTime_ = 0;
    std::unique_ptr<SplashWindow> splash_;
    project::Project project_;
    std::unique_ptr<platform::InputState> input_;
    std::unique_ptr<scene::Scene> scene_;
    std::unique_ptr<gfx::VulkanRenderer> renderer_;
    bool vrAvailable_ = false;
    std::unique_ptr<xr::XrRig> rig_;
    std::unique_ptr<editor::ImGuiLayer> imgui_;

    // Part two: the engine systems and their wiring.
    bool quit_ = false;
    std::unique_ptr<platform::TouchControls> touch_;
    std::vector<dm::Event> touchEvents_;
    std::unique_ptr<assets::AssetRegistry> assets_;
    std::unique_ptr<assets::AssetLoader> modelLoader_;
    std::unique_ptr<ecs::RenderSync> renderSync_;
    std::unique_ptr<terrain::TerrainStore> terrainStore_;
    std::unique_ptr<physics::PhysicsSettings> physicsSettings_;
    std::unique_ptr<physics::PhysicsSystem> physics_;
    std::unique_ptr<audio::AudioSystem> audio_;
    std::unique_ptr<video::RenderVideoOutput> videoOutput_;
    std::unique_ptr<video::VideoSystem> video_;
    std::unique_ptr<scripting::ScriptSystem> scripts_;
    std::unique_ptr<scripting::CppScriptSystem> cppScripts_;
    std::unique_ptr<navigation::NavigationSystem> navigation_;
    std::unique_ptr<voxel::VoxelSystem> voxel_;
    std::unique_ptr<worldpart::WorldPartitionSystem> worldPartition_;
    std::unique_ptr<terrain::TerrainStreamer> terrainStreamer_;
    std::unique_ptr<ai::CrowdSystem> crowds_;
    mods::ModPaths modPaths_;
    std::unique_ptr<mods::ModManager> mods_;
    std::unique_ptr<editor::RendererGraphicsHost> graphicsHost_;
    std::unique_ptr<cinema::CinemaSystem> cinema_;
    std::unique_ptr<anim::KeyframeAnimationSystem> keyframes_;
    std::unique_ptr<physics::ParticleWorld> particles_;
    std::unique_ptr<fluid::FluidSystem> fluids_;
    std::unique_ptr<vfx::VfxSystem> vfx_;
    std::unique_ptr<twod::TwoDSystem> twoD_;
    std::unique_ptr<replay::ReplaySystem> replay_;
    std::unique_ptr<ui::UiSystem> ui_;
    std::unique_ptr<platform::InputState> gameInput_;
    std::unique_ptr<ecs::World> world_;
    fs::path startScene_;
    std::unique_ptr<SceneLoading> sceneLoading_;
    std::unique_ptr<platform::InputState> cameraInput_;

    // The loop's own state; nothing to release.
    bool perfLog_ = false;
    FrameStopwatch stopwatch_;
    FrameLimiter limiter_{systemPacingClock()};
    PerfReport report_;
    double clockSeconds_ = 0;
    double logClock_ = 0;
    double lastSlowLine_ = -10;
    std::int64_t frameStart_ = 0;
    double physicsMs_ = 0, streamingMs_ = 0, syncMs_ = 0, renderMs_ = 0;
};

int Player::run() {
    try {
        startWindowAndRenderer();
        startSystems();
    } catch (const FatalStartup& fatal) {
        showFatalError(fatal.text);
        return 1;
    }
    mainLoop();
    shutdown();
    return 0;
}

void Player::startWindowAndRenderer() {
    // Steps 2 to 4: the game's folder and name, the crash handler and the log.
    folder_ = gameFolderFor(core::programPath());
    crash::install(folder_.gameName);
    crash::setMessageHook(showCrashMessage);
    fs::path logPath = logFilePathFor(folder_.gameName);
    openLogFile(logPath);
    crash::setLogFilePath(logPath);

    // Steps 5 to 7: game.ini and the player's window settings.
    ini_ = readGameIni(folder_.gameFolder / "game.ini", folder_.gameName);
    userGraphicsFile_ = platform::graphicsSettingsFile(folder_.gameName);
    windowSize_ = platform::startupWindow(ini_.window, ini_.width, ini_.height, userGraphicsFile_);

    std::error_code ec;
    if (!fs::is_directory(folder_.gameFolder, ec)) {
        throw FatalStartup{"No se encontro el juego (carpeta Game)."};
    }

    // Step 8: the main window.
    window_ = std::make_unique<platform::Window>();
    platform::WindowDesc desc;
    desc.title = ini_.title;
    desc.width = windowSize_.width;
    desc.height = windowSize_.height;
    desc.maximized = windowSize_.mode == 0;
    std::string windowError;
    if (!window_->create(desc, &windowError)) {
        if (!windowError.empty()) {
            logErrorLine("[Juego] " + windowError);
        }
        throw FatalStartup{"No se pudo crear la ventana."};
    }
    if (windowSize_.mode != 0) {
        platform::Window::applyDisplayMode(window_->hwnd(), windowSize_.mode, windowSize_.width,
                                           windowSize_.height);
        window_->pumpMessages();
    }

    // Steps 9 and 10: the banner and the loading window.
    bannerPath_ = folder_.gameFolder / "banner.png";
    startTime_ = steadyNowNs();
    splash_ = std::make_unique<SplashWindow>(window_->hwnd(), bannerPath_);
    splash_->setProgress(0, "Cargando");

    // Steps 11 and 12: the packed project and the project.
    fs::path projectRoot = assets::unpackGameArchive(
        folder_.gameFolder, folder_.gameName,
        [this](float fraction, const std::string& text) { splash_->setProgress(fraction, text); });
    std::optional<project::Project> project = project::Project::read(projectRoot);
    if (!project) {
        throw FatalStartup{"No se encontro el juego (carpeta Game)."};
    }
    project_ = std::move(*project);
    window_->setTitle(ini_.title);

    // Steps 13 and 14: the live input and the scene.
    input_ = std::make_unique<platform::InputState>();
    input_->setDeadZones(0.15f, 0.0f);
    input_->beginFrame();
    scene_ = std::make_unique<scene::Scene>();
    scene_->clear();
    int height = window_->clientHeight();
    float aspect = static_cast<float>(window_->clientWidth()) /
                   static_cast<float>(height != 0 ? height : 1);
    scene_->camera.aspect = aspect > 0 ? aspect : 1.0f;

    // Step 15: the renderer, then the loading window goes.
    renderer_ = std::make_unique<gfx::VulkanRenderer>();
    renderer_->setProgressCallback(
        [this](float fraction, const std::string& stage) { splash_->setProgress(fraction, stage); });
    gfx::RendererStart start;
    start.engine.applicationName = project_.name.c_str();
    start.vrRequested = ini_.vr;
    start.vrRuntime = ini_.vrRuntime;
    std::optional<gfx::WindowSurfaceSource> surface = windowSurfaceOf(*window_);
    renderer_->initialize(start, surface ? &*surface : nullptr, window_->clientWidth(),
                          window_->clientHeight());
    renderer_->setProgressCallback({});
    splash_.reset();

    // Step 16: the graphics settings, settled and logged.
    platform::applyStartupGraphics(*renderer_, project_.settingsDir() / "Graphics.ini",
                                   userGraphicsFile_, ini_.graphicsLock,
                                   refreshRateOf(window_->hwnd()));

    // Step 17: a texture cache shipped with the game.
    asset::useProjectTextureCache(project_.root);

    // Step 18: VR.
    vrAvailable_ = renderer_->xrSession().isAvailable();
    if (!vrAvailable_ && ini_.vr) {
        logLine("[VR] Sin realidad virtual: " + renderer_->xrSession().statusText());
    }

    // Steps 19 to 21: the rig, the overlay layer (its banner preload waits on textures the
    // layer cannot load yet).
    rig_ = std::make_unique<xr::XrRig>();
    imgui_ = std::make_unique<editor::ImGuiLayer>();
    imgui_->initialize(window_->hwnd(), *renderer_);
}

void Player::startSystems() {
    const fs::path assetsDir = project_.assetsDir();
    const fs::path settingsDir = project_.settingsDir();
    const fs::path saves = core::engineDataDir("Saves");

    // Steps 22 to 24: quit flag, touch controls, the window call-backs. Until now the window's
    // events found no handler: what they would touch did not exist yet.
    quit_ = false;
    touch_ = std::make_unique<platform::TouchControls>();
    touch_->setLayout(platform::loadTouchLayout(settingsDir / "TouchInterface.json"));
    touch_->setScreen(static_cast<float>(window_->clientWidth()),
                      static_cast<float>(window_->clientHeight()), 1.0f);
    window_->eventCallback = [this](dm::Event& event) { onWindowEvent(event); };

    // Step 25: the component types, before any scene is read.
    registerEngineComponents();

    // Steps 26 to 29: assets, models, render sync and terrain.
    assets_ = std::make_unique<assets::AssetRegistry>();
    assets_->setRoot(assetsDir);
    modelLoader_ = std::make_unique<assets::AssetLoader>(*assets_);
    modelLoader_->setCacheFolder(assets::modelCacheFolder(project_.name));
    renderSync_ = std::make_unique<ecs::RenderSync>(*modelLoader_);
    renderSync_->reset(*scene_);
    terrainStore_ = std::make_unique<terrain::TerrainStore>();
    terrainStore_->setFolder(assetsDir);

    // Steps 30 to 32: physics settings, tags, physics.
    physicsSettings_ = std::make_unique<physics::PhysicsSettings>();
    physics::loadPhysicsSettings(settingsDir / "Physics.json", *physicsSettings_);
    physicsSettings_->makeCurrent();
    std::vector<std::string> tags;
    ecs::TagList::load(settingsDir / "Tags.json", tags);
    ecs::TagList::setProjectTags(tags);
    physics_ = std::make_unique<physics::PhysicsSystem>();
    physics_->setSettings(*physicsSettings_);

    // Steps 33 and 34: audio (its occlusion joins once physics answers ray queries) and video.
    audio_ = audio::AudioSystem::create();
    audio_->setAssetRoot(assetsDir);
    videoOutput_ = video::makeRenderVideoOutput(*renderSync_, *renderer_);
    video_ = std::make_unique<video::VideoSystem>();
    video_->setOutput({audio_.get(), videoOutput_.get(), assetsDir});

    // Steps 36 to 39: scripts, data packs, console variables.
    scripts_ = std::make_unique<scripting::ScriptSystem>();
    scripts_->setProjectRoot(project_.root);
    scripts_->setAssetsChangedCallback([this] { assets_->rebuild(); });
    const fs::path dataPacksJournal = project_.libraryDir() / "DataPacks.journal";
    assets::DataPack::unmountAll(dataPacksJournal, assetsDir);
    scripts_->setDataPacksJournal(dataPacksJournal);
    cvar::CVarRegistry::instance().setCheatsAllowed(false);
    cvar::CVarRegistry::instance().loadFile(settingsDir / "CVars.json");

    // Step 40: C++ scripts; a prebuilt module beside the program is used as it is.
    cppScripts_ = std::make_unique<scripting::CppScriptSystem>();
    cppScripts_->setProjectRoot(assetsDir);
    scripts_->setForwardEventsToCpp(false);
    cppScripts_->setAssetPathResolver([this](const Uuid& id) -> std::string {
        std::optional<assets::AssetEntry> entry = assets_->find(id);
        if (!entry || entry->path.empty()) {
            return {};
        }
        fs::path path = entry->path;
        if (path.is_absolute()) {
            path = path.lexically_relative(project_.assetsDir());
        }
        return path.generic_string();
    });
    // Only the player may load the module into its own process (script.cpp.InProcess).
    cppScripts_->setAllowInProcess(true);
    fs::path module = folder_.programFolder / "scripts" / "game_scripts.so";
    if (regularFile(module)) {
        cppScripts_->setModulePath(module);
    }

    // Steps 41 to 44: navigation, cursor, input actions, screen.
    navigation_ = std::make_unique<navigation::NavigationSystem>(navigation::NavSettings{});
    scripts_->setCursorLockCallback([this](bool lock) { window_->setCursorLock(lock); });
    scripts_->setScreen({[this] { return static_cast<int>(window_->clientWidth()); },
                         [this] { return static_cast<int>(window_->clientHeight()); }, {},
                         [] { return std::string("auto"); }});

    // Steps 45 to 47: voxel world, world partition, terrain streamer, crowds.
    voxel_ = std::make_unique<voxel::VoxelSystem>();
    worldPartition_ = std::make_unique<worldpart::WorldPartitionSystem>();
    worldpart::setInstance(worldPartition_.get());
    terrainStreamer_ = std::make_unique<terrain::TerrainStreamer>();
    crowds_ = std::make_unique<ai::CrowdSystem>();
    ai::setCrowdSystem(crowds_.get());

    // Step 48: mods.
    modPaths_ = mods::modPathsFor(folder_.programFolder, folder_.gameName);
    mods_ = std::make_unique<mods::ModManager>();
    mods::startMods(*mods_, ini_.mods, assetsDir, modPaths_, [this] { assets_->rebuild(); });

    // Steps 49 and 50: accessibility, voxel folders.
    platform::AccessibilitySettings::setFile(platform::accessibilityFile(folder_.gameName));
    platform::AccessibilitySettings::load();
    voxel_->setSaveFolder(assetsDir);
    voxel_->setWorldsFolder(saves / folder_.gameName / "Worlds");

    // Step 52: the graphics host, which holds the frame-rate cap.
    graphicsHost_ = std::make_unique<editor::RendererGraphicsHost>(
        *renderer_, window_->hwnd(), [this](std::string& error) {
            return platform::makeSaveProcedure(userGraphicsFile_, *renderer_,
                                               *graphicsHost_)(error);
        });
    graphicsHost_->setWindowSize(windowSize_.mode, windowSize_.width, windowSize_.height);
    graphicsHost_->setFpsLimit(platform::GraphicsSettings::clampFpsLimit(
        platform::GraphicsSettings::readFpsLimit(userGraphicsFile_)));

    // Steps 54 to 58: cinema, keyframes, particles, fluids, effects, 2D, replays.
    cinema_ = std::make_unique<cinema::CinemaSystem>();
    keyframes_ = std::make_unique<anim::KeyframeAnimationSystem>();
    particles_ = std::make_unique<physics::ParticleWorld>();
    particles_->random.seed(206180613);
    fluids_ = std::make_unique<fluid::FluidSystem>();
    fluid::setInstance(fluids_.get());
    vfx_ = std::make_unique<vfx::VfxSystem>();
    twoD_ = std::make_unique<twod::TwoDSystem>();
    twoD_->setAssetRoot(assetsDir);
    replay_ = std::make_unique<replay::ReplaySystem>();
    replay::setInstance(replay_.get());
    replay_->setFolder(saves / folder_.gameName / "replays");
    audio::AudioSystem::setOneShotHook(
        [this](const std::string& name, const core::Vec3& position, float volume, bool spatial) {
            if (replay_->recording()) {
                replay_->recordSound(name, position, volume, spatial);
            }
        });

    // Step 59: Steam, when the game names an application.
    if (ini_.steamAppId) {
        platform::Steam& steam = platform::Steam::instance();
        if (!steam.initialize(*ini_.steamAppId, folder_.programFolder)) {
            logErrorLine("[Steam] " + steam.lastError());
        }
    }

    // Steps 60 to 63: UI, game input, world.
    ui_ = std::make_unique<ui::UiSystem>();
    gameInput_ = std::make_unique<platform::InputState>();
    gameInput_->beginFrame();
    world_ = std::make_unique<ecs::World>();
    touch_->pointerOverUi = [this](float x, float y) { return ui_->hitTest(*world_, x, y); };

    // Step 64: the start scene.
    if (!ini_.scene.empty()) {
        startScene_ = assetsDir / fs::path(ini_.scene);
    } else if (!project_.startupScene.isNull()) {
        if (std::optional<assets::AssetEntry> entry = assets_->find(project_.startupScene)) {
            startScene_ = entry->path.is_absolute() ? entry->path : assetsDir / entry->path;
        }
    }

    // Steps 65 to 67: preferences, saves, localization.
    scripts_->setPrefsPath(saves / (folder_.gameName + ".prefs"));
    scripts_->setSavesFolder(saves / folder_.gameName / "saves");
    std::string localizationError;
    if (!loc::Localization::instance().load(settingsDir / "Localization", &localizationError)) {
        logErrorLine("[Localizacion] " + localizationError);
    }
    ui::setLocalizedTextLookup(
        [](const std::string& key) { return loc::Localization::instance().get(key); });

    // Steps 68 to 73: the loop's state, then the first frames load the start scene.
    sceneLoading_ = std::make_unique<SceneLoading>(*world_, sceneLoadHooks());
    cameraInput_ = std::make_unique<platform::InputState>();
    cameraInput_->beginFrame();
    stopwatch_.reset(steadyNowNs());
    prof::setCaptureCallback([](const std::string& text) { logLine(text); });
    perfLog_ = perfLogRequested();
    if (graphicsHost_->fpsLimit() > 0) {
        logLine("[Juego] Tope de FPS: " + std::to_string(graphicsHost_->fpsLimit()));
    }
    prof::setLoading(true);
}

SceneLoadHooks Player::sceneLoadHooks() {
    SceneLoadHooks hooks;
    hooks.stopSystems = [this] { stopSceneSystems(); };
    hooks.resetWorld = [this] {
        ecs::resetWorldSystems(*world_,
                               {terrainStreamer_.get(), terrainStore_.get(), worldPartition_.get(),
                                physics_.get(), navigation_.get(), renderSync_.get(),
                                video_.get()},
                               {false, true, true});
        navigation_->removeAgents();
    };
    hooks.shiftRenderer = [this](const core::Vec3& shift) { renderer_->shiftOrigin(shift); };
    hooks.prepareScene = [this](const fs::path& scene) {
        worldPartition_->setProjectRoot(scene, false);
        renderer_->resetFrameState();
        const ecs::WorldOrigin& origin = world_->origin();
        renderer_->setWorldOrigin({origin.x, origin.y, origin.z});
    };
    hooks.setActiveScene = [this](const std::string& name) { scripts_->setActiveScene(name); };
    hooks.modelName = [this](const Uuid& model) {
        std::optional<assets::AssetEntry> entry = assets_->find(model);
        return entry ? entry->name : std::string();
    };
    hooks.readModel = [this](const Uuid& model) { modelLoader_->model(model); };
    hooks.uploadStep = [this] { renderSync_->update(*world_, *scene_, *renderer_, 0); };
    hooks.gpuModelState = [this](const Uuid& model) { return renderSync_->gpuModelState(model); };
    hooks.startScene = [this] { startScene(true); };
    hooks.now = steadyNowNs;
    return hooks;
}

void Player::stopSceneSystems() {
    scripts_->stop();
    cppScripts_->stop();
    video_->stopAll();
    audio_->stopAll();
    physics_->clear();
    particles_->reset();
    fluids_->clear();
    vfx_->reset();
    twoD_->stop();
    if (replay_->playingBack()) {
        replay_->stopPlayback(*world_);
    }
    if (replay_->recording()) {
        replay_->stopRecording();
    }
    voxel_->stop();
}

MainCamera Player::findMainCamera() {
    return player::findMainCamera(scene_->camera, *world_);
}

void Player::startScene(bool startScripts) {
    core::Vec3 position = findMainCamera().position;
    worldPartition_->start(*world_, position);
    terrainStreamer_->start(*world_, *terrainStore_, position, 0);
    physics_->start(*world_);
    physics_->waitForPendingBuilds();
    twoD_->start(*world_);
    navigation_->buildNow(*world_, 20.0);
    crowds_->start(*world_);
    voxel_->start(*world_);
    audio_->start(*world_);
    video_->setWorld(*world_);
    if (startScripts) {
        scripts_->start(*world_);
        if (!cppScripts_->modulePath().empty()) {
            cppScripts_->start(world_.get());
        }
    }
}

void Player::onWindowEvent(dm::Event& event) {
    using dm::EventKind;
    if (event.kind == EventKind::TouchDown || event.kind == EventKind::TouchMoved ||
        event.kind == EventKind::TouchUp) {
        input_->handleEvent(event);
        touchEvents_.clear();
        touch_->handleTouch(event, clockSeconds_, touchEvents_);
        for (const dm::Event& made : touchEvents_) {
            input_->handleEvent(made);
        }
        return;
    }
    input_->handleEvent(event);
    switch (event.kind) {
    case EventKind::CloseRequested:
        quit_ = true;
        break;
    case EventKind::Resized:
        renderer_->resize(static_cast<int>(event.width), static_cast<int>(event.height));
        if (event.height != 0) {
            float aspect = static_cast<float>(event.width) / static_cast<float>(event.height);
            scene_->camera.aspect = aspect > 0 ? aspect : 1.0f;
        }
        break;
    case EventKind::FocusLost:
        touchEvents_.clear();
        touch_->releaseAll(touchEvents_);
        for (const dm::Event& made : touchEvents_) {
            input_->handleEvent(made);
        }
        break;
    case EventKind::Minimized:
        renderer_->resize(0, 0);
        break;
    case EventKind::Restored:
        renderer_->resize(window_->clientWidth(), window_->clientHeight());
        break;
    case EventKind::SwapchainRebuild:
        renderer_->recreateSwapchain();
        break;
    case EventKind::SurfaceChanged:
        renderer_->attachWindow(window_->hwnd(), static_cast<int>(event.width),
                                static_cast<int>(event.height));
        break;
    default:
        break;
    }
}

void Player::mainLoop() {
    while (!quit_) {
        frame();
    }
}

void Player::frame() {
    frameStart_ = steadyNowNs();
    prof::beginFrame();
    float frameTime = stopwatch_.lap(steadyNowNs());
    clockSeconds_ += frameTime;

    window_->pumpMessages();
    touchEvents_.clear();
    float step = std::min(0.1f, frameTime);
    input_->touchStick = touch_->stickValue();

    imgui_->beginFrame();
    imgui_->pollTextureLoads();

    // Scene loading: one phase per frame.
    sceneLoading_->startTrigger(startScene_);
    sceneLoading_->step();
    double elapsed = static_cast<double>(steadyNowNs() - startTime_) / 1e9;
    sceneLoading_->updateStartOverlay(elapsed, step);
    bool playing = sceneLoading_->playing();

    rig_->reset();
    physicsMs_ = streamingMs_ = syncMs_ = renderMs_ = 0;
    if (playing) {
        gameStages(step);
    }
    imgui_->endFrame();

    if (sceneLoading_->loadStarted() && !sceneLoading_->loading()) {
        renderStages(playing ? step : 0.0f);
    }

    std::int64_t renderStart = steadyNowNs();
    renderer_->setFrameRateCap(vrAvailable_ ? 0.0f
                                            : static_cast<float>(graphicsHost_->fpsLimit()));
    renderer_->drawFrame(*scene_, true);
    renderMs_ = static_cast<double>(steadyNowNs() - renderStart) / 1e6;

    timingAndLimiter(frameTime);
}

void Player::gameStages(float step) {
    std::int64_t start = steadyNowNs();
    int steps = physics_->update(*world_, step, true);
    physicsMs_ = static_cast<double>(steadyNowNs() - start) / 1e6;

    twoD_->update(*world_, step, true);
    start = steadyNowNs();
    worldPartition_->update(*world_, *scene_);
    terrainStreamer_->update(*world_, *terrainStore_, *scene_, true, false);
    streamingMs_ = static_cast<double>(steadyNowNs() - start) / 1e6;
    crowds_->update(*world_, step, *scene_);
    navigation_->update(*world_, step, true, navigation_->settings().runtime_generation);

    // The game sees this frame's input unless a UI element holds the keyboard.
    *gameInput_ = *input_;
    ui_->blockGameInput(*gameInput_);
    const platform::InputState* gameInput = ui_->isTyping() ? nullptr : gameInput_.get();
    scripts_->setInput(gameInput);
    scripts_->fixedUpdate(world_.get(), physicsSettings_->fixed_step, steps);
    scripts_->update(world_.get(), step);
    cppScripts_->setInput(gameInput);

    keyframes_->update(*world_, step);
    cinema_->update(*world_, step, true);
    replay_->update(*world_, step);
    if (platform::Steam::instance().isAvailable()) {
        platform::Steam::instance().update();
    }

    MainCamera camera = findMainCamera();
    audio_->update(*world_, step, camera.position, camera.forward);
    video_->update(*world_, step, step);
    voxel_->update(step, camera.position);

    ui_->update(*world_, static_cast<float>(window_->clientWidth()),
                static_cast<float>(window_->clientHeight()), ui::UiInput{}, true,
                static_cast<float>(clockSeconds_));
    // No script runtime receives the UI's events yet; they are taken so none pile up.
    ui_->takeEvents();

    // Scene requests and scene loads that scripts made.
    fs::path requested = scripts_->takePendingScene();
    if (!requested.empty()) {
        sceneLoading_->request(requested);
    } else if (scripts_->sceneLoader()->hasPendingOperations()) {
        scripts_->updateSceneLoads(*world_, {});
    }
    if (scripts_->takeQuitRequest()) {
        quit_ = true;
    }
}

void Player::renderStages(float step) {
    std::int64_t start = steadyNowNs();
    renderSync_->update(*world_, *scene_, *renderer_, step);
    syncMs_ = static_cast<double>(steadyNowNs() - start) / 1e6;
}

void Player::timingAndLimiter(float frameTime) {
    logClock_ += frameTime;
    if (sceneLoading_->playing() && perfLog_) {
        double frameMs = static_cast<double>(steadyNowNs() - frameStart_) / 1e6;
        if (frameMs > perfSlowFrameMs() && logClock_ - lastSlowLine_ > 1.0) {
            SlowFrameFigures figures;
            figures.frameMs = frameMs;
            figures.physicsMs = physicsMs_;
            figures.streamingMs = streamingMs_;
            figures.syncMs = syncMs_;
            figures.renderMs = renderMs_;
            logLine(slowFrameLine(figures));
            lastSlowLine_ = logClock_;
        }
    }
    input_->beginFrame();

    gfx::GpuTotals totals = renderer_->gpuTotals();
    int phase = sceneLoading_->phase();
    if (sceneLoading_->loadStarted() && (phase == 0 || phase == 5)) {
        if (report_.addFrame(frameTime, totals.waitMs, totals.frameMs)) {
            if (std::string entities = report_.entitiesLine(*world_); !entities.empty()) {
                logLine(entities);
            }
            PerfFigures figures;
            figures.vramUsedAndBudget = renderer_->memoryBudget();
            if (std::optional<prof::FrameStats> stats = prof::frameStats(300)) {
                figures.frames = FrameStatsFigures{stats->p50, stats->p95, stats->p99,
                                                   stats->hitches};
            }
            logLine(report_.performanceLine(figures));
            report_.finish();
        }
    } else {
        report_.skipFrame(totals.waitMs, totals.frameMs);
    }
    prof::endFrame();
    if (!vrAvailable_) {
        limiter_.wait(graphicsHost_->fpsLimit());
    }
}

void Player::shutdown() {
    logLine("[Juego] Cerrando...");
    startShutdownWatchdog();
    const fs::path assetsDir = project_.assetsDir();
    runShutdownSteps({
        {"carga", [this] { sceneLoading_->waitForPreload(); }},
        {"scripts", [this] { scripts_->stop(); }},
        {"C++", [this] { cppScripts_->stop(); }},
        {"datapacks", [this] { scripts_->unmountDataPacks(); }},
        {"mods", [this, assetsDir] { mods::stopMods(*mods_, assetsDir, modPaths_); }},
        {"red", [this] { scripts_->shutdownNetwork(); }},
        {"websocket", [] { net::WebSocket::shutdownAll(500); }},
        {"video", [this] { video_->stopAll(); }},
        {"audio", [this] { audio_->stopAll(); }},
        {"fisica", [this] { physics_->clear(); }},
        {"voxeles", [this] { voxel_->stop(); }},
        {"GPU", [this] { renderer_->waitIdle(); }},
        {"salida de video",
         [this] {
             video_->setOutput({});
             videoOutput_.reset();
         }},
        {"escena", [this] { renderSync_->reset(*scene_); }},
        {"interfaz", [this] { imgui_->shutdown(); }},
        {"render", [this] { renderer_->release(); }},
    });
    logLine("[Juego] Cerrado");
}

Player::~Player() {
    // The process-wide pointers must not outlive what they point at, also when start-up or a
    // frame ended in an error.
    audio::AudioSystem::setOneShotHook({});
    replay::setInstance(nullptr);
    fluid::setInstance(nullptr);
    ai::setCrowdSystem(nullptr);
    worldpart::setInstance(nullptr);
    if (mods::ModManager::instance() == mods_.get()) {
        mods::ModManager::setInstance(nullptr);
    }
}

} // namespace

int runGuarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::string text = e.what();
        std::fprintf(stderr, "[Juego] Error: %s\n", text.c_str());
        std::fflush(stderr);
        if (isGpuOutOfMemory(text)) {
            text = "La tarjeta grafica se quedo sin memoria de video al cargar la escena.\n\nLa "
                   "escena tiene demasiados modelos o texturas para esta GPU. Prueba a bajar la "
                   "resolucion de las texturas, usar menos modelos de alta resolucion (escaneos) o "
                   "partir la escena.\n\nDetalle: " +
                   std::string(e.what());
        }
        showFatalError(text);
        return 1;
    }
}

int runPlayer() {
    return runGuarded([] {
        Player player;
        return player.run();
    });
}

} // namespace quorlan::player
