// The private state of ScriptSystem. Every native API registration function receives it and
// keeps it for the life of its functions: the engine systems the functions act on, the game's
// preferences, the scene loader, the hook lists of the frame and the helpers every area shares.
// Everything here runs on the player's main thread.
#pragma once

#include "assets/DataPack.h"
#include "ecs/AsyncSceneLoader.h"
#include "ecs/Entity.h"
#include "physics/PhysicsEvent.h"
#include "platform/InputActions.h"
#include "scripting/Api.h"
#include "scripting/ScriptSystem.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::scripting {

// The update phases in the order they run; their names are also the warning's and the profiler's.
enum class ScriptPhase : std::uint8_t {
    NetworkAndHttp = 0,
    Gameplay = 1,
    Input = 2,
    Events = 3,
    VisualScripts = 4,
    Ai = 5,
    LateUpdate = 6,
    NetworkSend = 7,
};
inline constexpr std::size_t kScriptPhaseCount = 8;
const char* phaseName(std::size_t phase);

// Script log levels.
inline constexpr int kLogInfo = 0;
inline constexpr int kLogWarning = 1;
inline constexpr int kLogError = 2;

inline constexpr std::size_t kErrorHistoryLimit = 65;
inline constexpr std::uint64_t kTextCacheBound = 0x3000000;

// Why a script-supplied path was refused; empty when it was accepted.
struct ConfinedPath {
    std::filesystem::path path; // absolute, under the root
    std::string error;
};

// The test runner the test API installs; the player's test mode drives it through the script
// system's runTest, testCommand and testStatus.
class TestHost {
public:
    virtual ~TestHost() = default;
    // Chooses what the run tests (a test class or a file); "no hay Play" outside Play.
    virtual bool run(const std::string& target, std::string* error) = 0;
    virtual std::string command(const std::string& command, const std::string& argument) = 0;
    // Advances the run's clock by `dt` and answers its status as JSON text.
    virtual std::string poll(float dt) = 0;
};

struct ScriptSystem::Impl {
    using Hook = std::function<void(float)>;
    using EntityTextHook = std::function<void(ecs::Entity, const std::string&, const std::string&)>;
    using MessageHook = std::function<void(ecs::Entity, const std::string&, const api::Value&)>;
    using ConsoleFunction = std::function<bool(const std::string&, std::string*, ecs::World*)>;

    struct CachedText {
        std::int64_t writeTime = 0;
        std::string content;
        std::uint64_t lastUse = 0;
    };

    Impl();
    ~Impl();

    // Wiring.
    std::filesystem::path projectRoot;
    const platform::InputState* input = nullptr;
    physics::PhysicsSystem* physics = nullptr;
    audio::AudioSystem* audio = nullptr;
    GraphicsHost* graphicsHost = nullptr;
    BoneQueries boneQueries;
    std::function<void(bool)> cursorLockCallback;
    std::function<void(int, bool)> cursorModeCallback;
    std::function<void(int)> vibrateCallback;
    platform::TouchControls* touch = nullptr;
    ScreenFunctions screen;
    ui::UiSystem* ui = nullptr;

    // Cursor state (see the input bridge).
    std::uint32_t cursorMode = 0; // 0 none, 1 locked, 2 confined
    bool cursorVisible = true;
    bool cursorReleased = false;
    bool windowFocused = true;
    bool gameViewActive = true;
    bool keepCaptureOnBlur = true;
    bool appliedLocked = false;
    std::uint32_t appliedMode = 0;
    bool appliedHidden = false;
    bool savedCursorValid = false;
    std::uint32_t savedCursorMode = 0;
    bool savedCursorVisible = true;

    // Script log and the C++ script runtime's hooks.
    std::function<void(int, const std::string&)> logSink;
    std::vector<ScriptErrorRecord> errorHistory;
    EntityTextHook cppEventHook;
    bool forwardEventsToCpp = true;
    EntityTextHook cppNetMessageHook;
    std::function<void(ecs::Entity)> cppEntityDestroyedHook;

    Api api;

    // Play.
    ecs::World* world = nullptr;
    bool running = false;
    float time = 0;
    float deltaTime = 0;
    float fixedDeltaTime = 0.02f;
    std::uint64_t frameCount = 0;
    int physicsListenerId = -1;
    std::vector<physics::PhysicsEvent> incomingPhysicsEvents;
    std::vector<physics::PhysicsEvent> physicsEvents;
    std::vector<std::uint32_t> destroyQueue;
    bool budgetWarned = false;
    // Steady nanoseconds; tests give a fake clock.
    std::function<std::int64_t()> clock;

    // Files.
    std::vector<assets::DataPackMount> mountedDataPacks;
    std::filesystem::path dataPacksJournal;
    std::function<void()> assetsChanged;
    std::filesystem::path savesFolder;
    std::unordered_map<std::uint32_t, std::uint32_t> netObjects;

    // Scenes.
    std::filesystem::path pendingScenePath;
    std::shared_ptr<ecs::AsyncSceneLoader> sceneLoader;
    bool quitRequested = false;
    std::string activeSceneName;

    // Preferences and input.
    std::map<std::string, std::string> prefs;
    std::filesystem::path prefsPath;
    input::InputActions inputActions;
    std::unordered_map<std::string, std::uint16_t> keyCodes;

    // Hooks, appended by the registrations and kept for the system's life.
    std::array<std::vector<Hook>, kScriptPhaseCount> phases;
    std::vector<std::function<void(float)>> fixedUpdateHooks;
    std::vector<std::function<void()>> startHooks;
    std::vector<std::function<void(bool)>> stopHooks;
    std::vector<std::function<void(ecs::Entity)>> entityDestroyedHooks;
    std::vector<std::function<bool(const std::string&)>> assetReloadHooks;
    std::vector<MessageHook> messageHooks;
    std::vector<std::function<void(const core::Vec3&)>> originShiftHooks;
    std::vector<std::function<void()>> cppReloadedHooks;

    // Console and test runner, installed by their registration.
    std::shared_ptr<TestHost> tests;
    ConsoleFunction console;

    // Cached text file reads.
    std::unordered_map<std::string, CachedText> textCache;
    std::uint64_t textCacheBytes = 0;
    std::uint64_t textCacheClock = 0;
    std::uint64_t textCacheBound = kTextCacheBound;
    std::uint64_t textCacheDiskReads = 0; // files read from disk, for tests and statistics

    // Scene file names by lower-cased stem, built on the first search and dropped when the
    // project's files change.
    std::optional<std::unordered_map<std::string, std::filesystem::path>> sceneIndex;

    void addPhaseHook(ScriptPhase phase, Hook hook);
    void addFixedUpdateHook(std::function<void(float)> hook);
    void addStartHook(std::function<void()> hook);
    void addStopHook(std::function<void(bool)> hook);
    void addEntityDestroyedHook(std::function<void(ecs::Entity)> hook);
    void addAssetReloadHook(std::function<bool(const std::string&)> hook);
    void addMessageHook(MessageHook hook);
    void addOriginShiftHook(std::function<void(const core::Vec3&)> hook);
    void addCppReloadedHook(std::function<void()> hook);

    // Script log and entity helpers.
    void log(int level, const std::string& text) const;
    void reportError(const std::string& source, const std::string& message);
    ecs::Entity entity(std::uint32_t packedId) const;
    ecs::Entity argEntity(const api::Call& call, std::size_t index) const;
    ecs::Entity selfEntity(const api::Call& call) const;
    ecs::World& requireScene() const;

    // Play and frame.
    void stop(bool fromDestructor);
    void requestDestroy(ecs::Entity entity);
    void flushDestroyedEntities();
    std::int64_t now() const;

    // Events.
    void dispatchEvent(ecs::Entity target, const std::string& name, const api::Value& data);

    // Files: data packs, preferences, scene paths, cached reads.
    std::filesystem::path findDataPack(const std::string& name) const;
    const assets::DataPackMount* findMountedDataPack(const std::filesystem::path& path) const;
    const assets::DataPackMount* mountDataPack(const std::string& name, const std::string& caller);
    void savePrefs() const;
    void loadPrefs();
    std::filesystem::path resolveScenePath(const std::string& name);
    std::string readTextFileOrEmpty(const std::filesystem::path& path);
    void projectFilesChanged();

    // Input bridge.
    void buildKeyCodes();
    std::uint16_t keyCodeOf(std::string_view name) const;
    bool isKeyDown(std::string_view name) const;
    float axis(std::string_view name) const;
    bool parsePadButton(std::string_view name, std::uint8_t& index) const;
    void setCursorLocked(bool lock);
    void reapplyCursorLock();
    void applyCursor();
    void applyStartCursor();
};

// Every byte from A to Z lowered; everything else, UTF-8 included, unchanged.
std::string toLowerAscii(std::string_view text);
// A script's UTF-8 text as a path; invalid UTF-8 throws std::system_error.
std::filesystem::path utf8Path(std::string_view text);
// The one way a path named by a script or a peer enters the file system: valid UTF-8, relative,
// without "..", and lying under `root` once links are resolved. An empty root refuses all.
ConfinedPath confineScriptPath(const std::filesystem::path& root, std::string_view text);
// Whether `path` lies under `root` once both are made canonical (missing tails allowed).
bool liesUnder(const std::filesystem::path& root, const std::filesystem::path& path);

} // namespace quorlan::scripting
