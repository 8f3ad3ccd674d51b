// The engine-side home of scripting: it owns the native API table that every script front end
// reaches the engine through, the state the native functions share, and the hook lists through
// which the API areas take part in each frame. The player creates one, wires it with the setters
// below, starts it at every start of Play, drives it every frame and stops it first at shutdown.
#pragma once

#include "core/Math.h"
#include "ecs/AsyncSceneLoader.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::ecs {
class World;
}
namespace quorlan::physics {
class PhysicsSystem;
}
namespace quorlan::platform {
class InputState;
class TouchControls;
} // namespace quorlan::platform
namespace quorlan::input {
struct InputActionSet;
class InputActions;
} // namespace quorlan::input
namespace quorlan::audio {
class AudioSystem;
}
namespace quorlan::ui {
class UiSystem;
}

namespace quorlan::scripting {

class Api;
class GraphicsHost;
class TestHost;

// One script error kept for the hosts that show them.
struct ScriptErrorRecord {
    std::string source;
    std::int32_t line = 0; // 0 when unknown
    std::string message;
};

// What the player's render sync answers about an entity's bones; each may be empty.
struct BoneQueries {
    std::function<bool(ecs::Entity, const std::string& bone, core::Mat4& out)> boneMatrix;
    std::function<std::vector<std::string>(ecs::Entity)> boneNames;
    std::function<const void*(ecs::Entity, float* scale)> posedModel;
};

// The screen as the input API reports it; each may be empty.
struct ScreenFunctions {
    std::function<int()> width;
    std::function<int()> height;
    std::function<void(const std::string&)> setOrientation;
    std::function<std::string()> orientation;
};

// Completion lists of API names: key "" lists the areas and plain functions, "Entity:" the
// members of entities, "Scene" the functions of that area.
struct ApiCatalogueEntry {
    std::string name;
    bool callable = false;
    friend bool operator==(const ApiCatalogueEntry&, const ApiCatalogueEntry&) = default;
};
using ApiCatalogue = std::map<std::string, std::vector<ApiCatalogueEntry>>;

class ScriptSystem {
public:
    // The private state every native function works on (scripting/detail/ScriptSystemImpl.h).
    struct Impl;
    // Fills the table and the hook lists; the default registers every native API area.
    using Registrar = std::function<void(Impl&)>;

    ScriptSystem();
    explicit ScriptSystem(const Registrar& registrar);
    ~ScriptSystem();
    ScriptSystem(const ScriptSystem&) = delete;
    ScriptSystem& operator=(const ScriptSystem&) = delete;

    // Wiring by the player.
    void setProjectRoot(const std::filesystem::path& root);
    void setAssetsChangedCallback(std::function<void()> callback);
    void setDataPacksJournal(const std::filesystem::path& journal);
    void setPhysics(physics::PhysicsSystem* physics);
    void setAudio(audio::AudioSystem* audio);
    void setGraphicsHost(GraphicsHost* host);
    void setTouch(platform::TouchControls* touch);
    void setUi(ui::UiSystem* ui);
    void setBoneQueries(BoneQueries queries);
    void setScreen(ScreenFunctions screen);
    void setCursorLockCallback(std::function<void(bool locked)> callback);
    void setCursorModeCallback(std::function<void(int mode, bool hidden)> callback);
    void setVibrateCallback(std::function<void(int milliseconds)> callback);
    // Receives every script log line in place of the console streams.
    void setLogSink(std::function<void(int level, const std::string& text)> sink);
    void setForwardEventsToCpp(bool forward);
    void setCppEventHook(std::function<void(ecs::Entity, const std::string&, const std::string&)>);
    void setCppNetMessageHook(
        std::function<void(ecs::Entity, const std::string&, const std::string&)>);
    void setCppEntityDestroyedHook(std::function<void(ecs::Entity)> hook);
    void setCppCallbackHook(std::function<void(std::uint64_t, const std::string&)> hook);
    // Every frame; null while a UI element holds the keyboard focus.
    void setInput(const platform::InputState* input);
    // Keeps the active mapping contexts across the change while the game runs.
    void setInputActions(const input::InputActionSet& set);
    // Sets the preferences file and loads it; a missing file leaves no preferences.
    void setPrefsPath(const std::filesystem::path& path);
    // Kept for the save service, which takes it when it exists.
    void setSavesFolder(const std::filesystem::path& folder);

    // Accessors.
    Api& api();
    input::InputActions& inputActions();
    const std::shared_ptr<ecs::AsyncSceneLoader>& sceneLoader() const;
    bool isRunning() const;
    std::vector<std::string> mountedDataPackNames() const;
    const std::vector<ScriptErrorRecord>& errorHistory() const;
    void clearErrorHistory();
    bool takeQuitRequest();
    Impl& impl() { return *impl_; }

    // Play. start stops what ran before; stop never throws.
    void start(ecs::World& world);
    void stop();
    // Shutdown steps of the player.
    void unmountDataPacks();
    void shutdownNetwork();

    // The frame.
    void update(ecs::World* world, float dt);
    void fixedUpdate(ecs::World* world, float fixedDt, int steps);
    void onOriginShift(const core::Vec3& shift);
    // Queued until the end of the frame's scripts; an invalid entity is ignored.
    void destroyEntity(ecs::Entity entity);

    // Scene changes asked for by scripts.
    std::filesystem::path takePendingScene();
    void setActiveScene(const std::string& name);
    void updateSceneLoads(ecs::World& world, ecs::AsyncSceneLoader::Host host);

    // Events. The player hands the frame's UI events over through the emit functions.
    void emitEntity(ecs::Entity target, const std::string& name, ecs::Entity argument);
    void emitNumber(ecs::Entity target, const std::string& name, float value);
    void emitText(ecs::Entity target, const std::string& name, const std::string& value);
    void emitBool(ecs::Entity target, const std::string& name, bool value);
    void notifyCppReloaded();
    void onAssetFileChanged(const std::string& path);

    // Cursor operations of a host with its own window and game view.
    void releaseCursor();
    void recaptureCursor();
    void setWindowFocused(bool focused);
    void setGameViewActive(bool active);
    void setKeepCaptureOnBlur(bool keep);
    void saveCursorState();
    bool isCursorLocked() const;
    std::uint32_t cursorLockMode() const;
    std::uint32_t effectiveCursorMode() const;
    bool isCursorHidden() const;

    // Requests of the programs around the scripts.
    std::string handleJsonRequest(const std::string& request);
    bool runConsoleCommand(const std::string& command, std::string* output, ecs::World* world);
    bool runConstructionScript(ecs::World& world, ecs::Entity entity, std::string* error);
    bool runTest(const std::string& name, std::string* error);
    std::string testCommand(const std::string& command, const std::string& argument);
    std::string testStatus(double value);
    std::string networkStatusLine() const;

    // The table of a process-wide script system with every registration, and its names.
    static Api& sharedApi();
    static ApiCatalogue apiCatalogue();
    static ApiCatalogue catalogueOf(const Api& api);

private:
    std::unique_ptr<Impl> impl_;
};

// Registers the script-related component types that are built; each is skipped when known.
void registerScriptComponents();

// "none", "locked", "confined" and their spellings; false leaves `mode` untouched.
bool parseCursorLockMode(const std::string& text, std::uint32_t& mode);

} // namespace quorlan::scripting
