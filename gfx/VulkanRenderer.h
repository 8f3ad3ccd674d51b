// The renderer as the player drives it: initialisation over the main window, graphics settings,
// per-frame drawing, resizing and release. Not built yet: this null renderer keeps the settings
// record and the switches (so the graphics settings settle and save as they will with the real
// one), reports hardware tier 0 and no ray tracing, holds no GPU model and draws nothing. It says
// so once at initialisation rather than pretend a picture was shown.
#pragma once

#include "platform/GraphicsRenderer.h"
#include "xr/OpenXrSession.h"

#include "core/Math.h"

#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace quorlan::scene {
struct Scene;
}

namespace quorlan::gfx {

struct EngineInfo {
    std::string applicationName;
    std::string engineName = "Quorlan Engine";
    std::uint32_t applicationVersion = 4096; // 0.1.0 packed
    std::uint32_t engineVersion = 4096;
    bool validation = false;
    bool vrRequested = false;
    int vrRuntime = 0;
    bool startVrSession = true;
};

// Running totals the five-second report turns into per-frame figures.
struct GpuTotals {
    double waitMs = 0;
    double frameMs = 0;
};

class VulkanRenderer final : public platform::GraphicsRenderer {
public:
    using Progress = std::function<void(float fraction, const std::string& stage)>;

    void setProgressCallback(Progress progress) { progress_ = std::move(progress); }
    void initialize(const EngineInfo& info, SDL_Window* window, int width, int height);
    bool initialized() const { return false; }

    const platform::GraphicsSettings& graphicsSettings() const override { return settings_; }
    void applyGraphicsSettings(const platform::GraphicsSettings& settings) override;
    platform::RendererSwitches& switches() override { return switches_; }
    const platform::RendererSwitches& switches() const override { return switches_; }
    void resetGovernor() override {}
    bool rayTracingSupported() const override { return false; }
    bool compatibilityMode() const override { return false; }
    int hardwareTier() const override { return 0; }
    void setEffectsPresetQuality(int) override {}
    platform::RendererStatus status() const override { return {}; }

    xr::OpenXrSession& xrSession() { return xr_; }

    void resize(int, int) {}
    void recreateSwapchain() {}
    void attachWindow(SDL_Window*, int, int) {}
    void resetFrameState() {}
    void shiftOrigin(const core::Vec3&) {}
    void setWorldOrigin(const double (&origin)[3]);
    void setFrameRateCap(float) {}
    void drawFrame(scene::Scene&, bool) {}
    void waitIdle() {}
    void release() {}
    GpuTotals gpuTotals() const { return {}; }

private:
    Progress progress_;
    platform::GraphicsSettings settings_;
    platform::RendererSwitches switches_;
    xr::OpenXrSession xr_;
    double origin_[3] = {0, 0, 0};
};

} // namespace quorlan::gfx
