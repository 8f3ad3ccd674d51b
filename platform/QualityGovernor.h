// The renderer's frame-time controller. Fed each frame with the frame time, the GPU time and the
// GPU time of each render pass, it keeps smoothed cost estimates of eleven features and steps
// one feature at a time: down (lower quality) when the GPU stays over the frame budget, up when
// it stays well below it. Every step is measured and the measured saving replaces the estimate.
// It has no clock of its own: time is the sum of the frame times it is given.
#pragma once

#include "platform/QualityTables.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorlan::platform {

// The part of the scene's post-processing settings that the governor limits. The renderer copies
// these fields out of its blended settings and back after applyLimits.
struct GovernedPostProcessing {
    float lod_pixel_error = 1.0f;
    bool light_shafts = false;
    bool contact_shadows = false;
    bool ambient_occlusion = false;
    bool reflections = false;
    bool global_illumination = false;
    bool motion_blur = false;
    bool depth_of_field = false;
    int volumetricSteps = 32;
    bool volumetricLight = true;
    int motionBlurSamples = 64;
    int depthOfFieldSamples = 24;
    int cloudSteps = 128;
    int cloudUpdateInterval = 1;
    friend bool operator==(const GovernedPostProcessing&, const GovernedPostProcessing&) = default;
};

// One render pass's GPU time in a frame, under its timing label.
struct PassTiming {
    std::string_view label;
    float ms = 0;
};

class QualityGovernor {
public:
    enum Feature : std::uint8_t {
        Lod,
        ShadowDetail,
        VolumetricLight,
        ContactShadows,
        LiteLighting,
        AmbientOcclusion,
        Reflections,
        Gi,
        InternalResolution,
        CameraBlur,
        Clouds,
    };
    static constexpr int kFeatureCount = gfx::kGovernorFeatureCount;
    static constexpr int kCostCount = 15;

    QualityGovernor();

    // "?" for an index above 10.
    static const char* featureName(int feature);
    static int maxLevel(int feature);
    // The visual loss of going from level k to k + 1.
    static float featureWeight(int feature, int k);
    // The internal-resolution scale of a level of feature 8 (levels above 5 count as 5).
    static float resolutionScaleForLevel(int level);

    // Once per rendered frame: dt in seconds, gpuMs the frame's GPU time.
    void update(float dt, float gpuMs, std::span<const PassTiming> passTimings = {});

    void setEnabled(bool on);
    void setTargetFps(float fps);
    void setRequestedScale(float scale);
    void setTier(int tier);
    void setBase(int feature, int level);
    // 255 lifts the cap back to the feature's maximum.
    void setCap(int feature, std::uint8_t level);
    void reset();
    // Bit i = feature i was switched on by the scene.
    void featuresChanged(std::uint32_t mask);

    float renderScale() const;
    void applyLimits(GovernedPostProcessing& out, const GovernedPostProcessing& in) const;

    // Values the render passes read; the first of each list while the governor is off.
    float lodLevelValue() const;
    float shadowCasterFactor() const;
    int lightTileShadowStep() const;

    // The saving expected from stepping `feature` from level k to k + 1 when it was never
    // measured, from the current cost estimates.
    float estimateSaving(int feature, int k) const;

    bool enabled() const { return enabled_; }
    float targetFps() const { return targetFps_; }
    float smoothedGpuMs() const { return smoothedGpuMs_; }
    int level(int feature) const;
    int base(int feature) const;
    int cap(int feature) const;
    bool measuring() const { return measuring_; }
    bool severe() const { return severe_; }
    float clock() const { return clock_; }
    // Raise block of a feature: its current duration and the clock before which it holds.
    float backoff(int feature) const;
    float blockedUntil(int feature) const;
    // The measured saving of the step from level k to k + 1; -1 when not measured.
    float saving(int feature, int k) const;
    const std::string& lastChange() const { return lastChange_; }

private:
    using Levels = std::array<std::uint8_t, kFeatureCount>;
    using Costs = std::array<float, kCostCount>;

    static Costs sampleCosts(float gpuMs, std::span<const PassTiming> passTimings);
    void setBaseline(float gpuMs, const Costs& sample);
    bool tryLower();
    bool tryRaise();
    void step(int feature, int newLevel, const char* verb, float predictedMs);
    // The scale a level of feature 8 gives, raised to the requested scale unless severe.
    float effectiveScale(int level) const;
    void levelsFromBase();

    bool enabled_ = true;
    float targetFps_ = 60.0f;
    Levels level_{};
    Levels base_{};
    Levels cap_{};
    float smoothedGpuMs_ = 0;
    bool hasBaseline_ = false;
    float overTime_ = 0;
    float underTime_ = 0;
    float clock_ = 0;
    float spikeTime_ = 0;
    int spikeCount_ = 0;
    float baselineTime_ = 0;
    int samples_ = 0;
    float requestedScale_ = 0;
    float severeTime_ = 0;
    bool severe_ = false;
    float lastResolutionChange_ = -1000.0f;
    float lastReset_ = -1000.0f;
    Costs cost_{};
    bool measuring_ = false;
    std::uint8_t measuredFeature_ = 0;
    std::uint8_t levelBefore_ = 0;
    std::uint8_t levelAfter_ = 0;
    float gpuBefore_ = 0;
    float measureTime_ = 0;
    int measureFrames_ = 0;
    std::array<std::array<float, 6>, kFeatureCount> saving_{};
    std::array<float, kFeatureCount> blockedUntil_{};
    std::array<float, kFeatureCount> backoff_{};
    std::array<float, kFeatureCount> lastRaise_{};
    std::string lastChange_;
};

} // namespace quorlan::platform
