// The script runtime as the player drives it: wiring at start-up, play start and stop, the
// per-frame phases, scene and quit requests, and the shutdown's data pack and network stops. Not
// built yet: this null script system runs no script, so it never asks for a scene or to quit,
// and isRunning stays false; its asynchronous scene loader is the real one, idle.
#pragma once

#include "core/Math.h"
#include "ecs/AsyncSceneLoader.h"

#include <filesystem>
#include <functional>
#include <string>

namespace quorlan::platform {
class InputState;
}

namespace quorlan::scripting {

class ScriptSystem {
public:
    using ScreenSize = std::function<int()>;
    using ScreenOrientation = std::function<void(const std::string&)>;
    using ScreenMode = std::function<std::string()>;

    void setProjectRoot(std::filesystem::path assetsFolder) { root_ = std::move(assetsFolder); }
    void setAssetCheckHook(std::function<void()> hook) { assetCheck_ = std::move(hook); }
    void setDataPacksJournal(std::filesystem::path path) { journal_ = std::move(path); }
    void setCursorLockHandler(std::function<void(bool)> handler) {
        cursorLock_ = std::move(handler);
    }
    void setScreenInfo(ScreenSize width, ScreenSize height, ScreenOrientation orientation,
                       ScreenMode mode);
    void setForwardEventsToCpp(bool forward) { forwardToCpp_ = forward; }
    void setPrefsPath(std::filesystem::path path) { prefs_ = std::move(path); }
    void setSavesFolder(std::filesystem::path folder) { saves_ = std::move(folder); }

    void startPlay(ecs::World&) {}
    bool isRunning() const { return false; }
    void stop() { loader_.cancelAll(); }
    void setActiveScene(const std::string& name) { loader_.setActiveScene(name); }

    std::filesystem::path takePendingSceneLoad() { return {}; }
    bool takeQuitRequest() { return false; }
    ecs::AsyncSceneLoader& asyncSceneLoader() { return loader_; }
    void updateSceneLoads(ecs::World& world, ecs::AsyncSceneLoader::Host host) {
        loader_.update(world, host);
    }

    void setGameInput(const platform::InputState*) {}
    void fixedUpdate(ecs::World&, float, int) {}
    void update(ecs::World&, float) {}
    void onOriginShift(const core::Vec3&) {}

    void unmountDataPacks() {}
    void shutdownNetwork() {}

private:
    std::filesystem::path root_;
    std::filesystem::path journal_;
    std::filesystem::path prefs_;
    std::filesystem::path saves_;
    std::function<void()> assetCheck_;
    std::function<void(bool)> cursorLock_;
    ScreenSize screenWidth_, screenHeight_;
    ScreenOrientation orientation_;
    ScreenMode screenMode_;
    bool forwardToCpp_ = true;
    ecs::AsyncSceneLoader loader_;
};

} // namespace quorlan::scripting
