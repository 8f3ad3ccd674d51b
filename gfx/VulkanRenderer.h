// The renderer as the player drives it: initialisation over the main window, graphics settings,
// per-frame drawing, resizing and release. Only its Vulkan device exists yet: initialize brings
// up the instance, the window's surface (offscreen without one) and the device, and release takes
// them down. Beyond that it is a null renderer: it keeps the settings record and the switches (so
// the graphics settings settle and save as they will with the real one), reports hardware tier 0
// and no ray tracing, holds no GPU model and draws nothing, and says so once at initialisation.
#pragma once

#include "gfx/VulkanInstance.h"
#include "gfx/VulkanSurface.h"
#include "platform/GraphicsRenderer.h"
#include "xr/OpenXrSession.h"

#include "core/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorlan::scene {
struct Scene;
}

namespace quorlan::gfx {

class VulkanDevice;

// What the player asks of the renderer at start: the instance's identity and the VR request.
struct RendererStart {
    EngineInfo engine;
    bool vrRequested = false;
    int vrRuntime = 0; // 0 automatic, 1 "steamvr", 2 "meta", 3 "system"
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

    VulkanRenderer();
    ~VulkanRenderer() override;

    void setProgressCallback(Progress progress) { progress_ = std::move(progress); }
    // Brings the device up for the window (null: offscreen); throws when Vulkan cannot start.
    void initialize(const RendererStart& start, const WindowSurfaceSource* window, int width,
                    int height);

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
    // Bytes in use and the budget of the device's memory; none without a budget to read.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> memoryBudget() const;

    void resize(int, int) {}
    void recreateSwapchain() {}
    void attachWindow(void*, int, int) {}
    void resetFrameState() {}
    void shiftOrigin(const core::Vec3&) {}
    void setWorldOrigin(const double (&origin)[3]);
    void setFrameRateCap(float) {}
    void drawFrame(scene::Scene&, bool) {}
    void waitIdle();
    void release();
    GpuTotals gpuTotals() const { return {}; }

private:
    Progress progress_;
    platform::GraphicsSettings settings_;
    platform::RendererSwitches switches_;
    xr::OpenXrSession xr_;
    double origin_[3] = {0, 0, 0};
    std::unique_ptr<VulkanInstance> instance_;
    std::unique_ptr<VulkanSurface> surface_;
    std::unique_ptr<VulkanDevice> device_;
};

} // namespace quorlan::gfx
