// The engine object that runs the game's compiled C++ scripts (the game module) for the scenes
// the player plays. The player creates one, points it at the prebuilt module and its project,
// calls start when a scene starts and stop when it ends; the module runs either inside the
// player or in QuorlanScriptHost.
#pragma once

#include "core/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::ecs {
class World;
}
namespace quorlan::platform {
class InputState;
}

namespace quorlan::scripting {

// One reported failure of a script or of the runtime.
struct CppScriptError {
    std::string file;      // relative to the project folder with "/" separators; empty for none
    std::int32_t line = 0; // 0 for none
    std::string text;
};

// What the runtime did in the last frame, for diagnostics.
struct CppScriptStats {
    bool alive = false;
    std::uint64_t hostPrivateBytes = 0;
    std::uint32_t instances = 0;
    std::uint32_t excluded = 0;
    std::int32_t restarts = 0;
    std::int32_t reloads = 0;
    std::uint64_t hostCallsServed = 0;
    std::uint64_t hostMessagesSent = 0;
    std::uint64_t callsThisFrame = 0;
    double updateMs = 0;
};

class CppScriptSystem {
public:
    // The private state every part of the runtime works on (scripting/detail/).
    struct Impl;

    CppScriptSystem();
    ~CppScriptSystem();
    CppScriptSystem(const CppScriptSystem&) = delete;
    CppScriptSystem& operator=(const CppScriptSystem&) = delete;

    void setProjectRoot(const std::filesystem::path& root);
    void setSdkDir(const std::filesystem::path& dir);
    void setHostExecutable(const std::filesystem::path& path);
    // A prebuilt module, never rebuilt.
    void setModulePath(const std::filesystem::path& path);
    // Empty when there is no module.
    const std::filesystem::path& modulePath() const;
    void setAllowInProcess(bool allow);
    bool isInProcess() const;
    std::vector<std::string> classNames() const;
    // Null hides input from scripts.
    void setInput(const platform::InputState* input);
    void setAssetPathResolver(std::function<std::string(const Uuid&)> resolver);

    // Stops what ran before and prepares a new Play; the module loads on the first frame.
    void start(ecs::World* world);
    // Ends the Play: disables and destroys the instances, tells the module to quit, unloads it.
    // Safe when nothing was started.
    void stop();

    // The frame: fixed steps first, then the update (start, update and lateUpdate rounds).
    void fixedUpdate(ecs::World* world, float fixedStep, std::int32_t steps);
    void update(ecs::World* world, float step);
    // One named message to the instance of `target`, at once (never batched).
    void sendMessage(std::uint32_t target, const std::string& name, const std::string& payloadJson);
    void onOriginShift(float x, float y, float z);
    // {"$e": entity id + 1} of a valid entity, {"$e":0} otherwise.
    void entityRefJson(std::string& out, std::uint32_t entity) const;
    // Swaps the running module for the one at the module path, keeping the instances' state
    // when script.cpp.HotReloadKeepState is on.
    void hotReload();

    // Script errors reported since construction.
    const std::vector<CppScriptError>& errors() const;
    void clearErrors();
    CppScriptStats stats() const;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::scripting
