// What the graphics settings, the settings host and the start-up need of the renderer: its
// settings record and the switches stored beside it, the governor's reset, the device's
// capabilities and the status values the settings host shows. The renderer implements it; tests
// use a recording fake.
#pragma once

#include "platform/GraphicsSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorlan::platform {

// The renderer's switches that live beside its settings record.
struct RendererSwitches {
    bool shadows = true;
    bool rayTracing = true; // effective only where the device supports ray tracing
    bool reflectionProbe = true;
    bool skyOcclusion = true;
    bool occlusionCulling = true;
    bool cascadeDebug = false;         // colours the shadow cascades
    std::int32_t lightingQuality = -1; // -1 auto (the governor decides), 0 full, 1 lite
    bool pathTracing = false;
    // What the ray-tracing targets were last made for (bit 0: full-size ray-tracing images,
    // bit 1: path tracing), and the request to make them again.
    std::uint8_t rayTracingTargetState = 0;
    bool recreateRayTracingTargets = false;
};

// Read-only values the settings host shows.
struct RendererStatus {
    std::int32_t activeUpscaler = 0; // 0..4: what really scales (fsr3 and dlss may fall to taa)
    bool fsr3Available = false;
    bool dlssAvailable = false;
    float anisotropy = 1.0f;
    std::int32_t maxAnisotropy = 1;
    std::uint32_t renderWidth = 0, renderHeight = 0; // internal resolution
    std::uint32_t screenWidth = 0, screenHeight = 0; // swapchain
    std::string gpuName;
    std::uint64_t vramMb = 0;
    std::optional<std::uint64_t> vramUsedBytes; // absent without a memory budget
    float gpuMs = 0;                            // the governor's smoothed GPU time
    std::uint64_t foliageTrees = 0;
    std::array<std::uint64_t, 3> foliageDrawn{}; // the first is the full-detail count
    std::uint64_t foliageTriangles = 0;
    std::int32_t modelsUploaded = 0;
    std::int32_t modelsEvicted = 0;
};

class GraphicsRenderer {
public:
    virtual ~GraphicsRenderer() = default;

    virtual const GraphicsSettings& graphicsSettings() const = 0;
    // Stores and applies a whole record (texture caps, governor, shadow maps, resolution).
    virtual void applyGraphicsSettings(const GraphicsSettings& settings) = 0;
    virtual RendererSwitches& switches() = 0;
    virtual const RendererSwitches& switches() const = 0;
    virtual void resetGovernor() = 0;
    virtual bool rayTracingSupported() const = 0;
    virtual bool compatibilityMode() const = 0;
    virtual int hardwareTier() const = 0;
    // The visual effects' preset quality 0..3 that the presets set.
    virtual void setEffectsPresetQuality(int level) = 0;
    virtual RendererStatus status() const = 0;
};

} // namespace quorlan::platform
