#include "platform/QualityGovernor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace quorlan::platform {
namespace {

using Feature = QualityGovernor::Feature;

// Frames of 1/16 s: an exact binary fraction, so the governor's clock adds up without rounding.
constexpr float kFrame = 1.0f / 16.0f;

// Drives a governor with scripted frames and reports when its levels change.
struct Script {
    QualityGovernor governor;
    std::vector<PassTiming> passes;

    std::vector<int> levels() const {
        std::vector<int> all;
        for (int i = 0; i < QualityGovernor::kFeatureCount; ++i) {
            all.push_back(governor.level(i));
        }
        return all;
    }
    // Feeds `frames` frames of `gpuMs`; the 1-based frame of the first level change, or 0.
    int run(int frames, float gpuMs, float dt = kFrame) {
        for (int frame = 1; frame <= frames; ++frame) {
            const std::vector<int> before = levels();
            governor.update(dt, gpuMs, passes);
            if (levels() != before) {
                return frame;
            }
        }
        return 0;
    }
    void feed(int frames, float gpuMs) {
        for (int frame = 0; frame < frames; ++frame) {
            governor.update(kFrame, gpuMs, passes);
        }
    }
    // Only feature `kept` may step.
    void capAllBut(int kept) {
        for (int i = 0; i < QualityGovernor::kFeatureCount; ++i) {
            if (i != kept) {
                governor.setCap(i, 0);
            }
        }
    }
};

TEST(QualityGovernor, FirstUpdateOnlySetsTheBaseline) {
    Script script;
    EXPECT_EQ(script.run(1, 40.0f), 0);
    EXPECT_EQ(script.governor.smoothedGpuMs(), 40.0f);
    EXPECT_TRUE(script.governor.lastChange().empty());
}

TEST(QualityGovernor, IgnoresFramesWithoutTimeOrGpuTime) {
    Script script;
    script.governor.update(0.0f, 10.0f);
    script.governor.update(NAN, 10.0f);
    EXPECT_EQ(script.governor.clock(), 0.0f);
    script.governor.update(kFrame, NAN);
    script.governor.update(kFrame, -1.0f);
    script.governor.update(kFrame, INFINITY);
    EXPECT_EQ(script.governor.clock(), 3 * kFrame); // time passes, no baseline is taken
    script.governor.update(kFrame, 12.0f);
    EXPECT_EQ(script.governor.smoothedGpuMs(), 12.0f);
}

// Decisions start 0.5 s after the baseline (frame 9 at 1/16 s); an overload must then last
// 0.3 s (frame 13), or 0.1 s above 1.5 times the budget (frame 10).
TEST(QualityGovernor, OverloadLowersAfterItsDelay) {
    struct Case {
        const char* name;
        float gpuMs;
        int stepFrame;
    };
    const Case cases[] = {
        {"18 ms at 60 FPS", 18.0f, 13},
        {"26 ms at 60 FPS", 26.0f, 10},
        {"16 ms is within budget", 16.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        EXPECT_EQ(script.run(40, c.gpuMs), c.stepFrame);
    }
}

TEST(QualityGovernor, LowersTheFeatureWithTheBestSavingPerLoss) {
    Script script;
    ASSERT_EQ(script.run(13, 18.0f), 13);
    // Without pass timings the costs are shares of the GPU time: the LOD saves 0.35 × (4.5 +
    // 0.5 × 2.7) ms at a weight of 1, ahead of the resolution's 3.54 ms at a weight of 2.
    EXPECT_EQ(script.governor.level(Feature::Lod), 1);
    EXPECT_EQ(script.governor.lastChange(),
              "Baja Detalle de mallas (LOD) a 1/3 (prevision 2.05 ms)");
}

TEST(QualityGovernor, StepTextNamesTheFeatureLevelCapAndPrediction) {
    Script script;
    script.passes = {{"Reflejos", 1.3711f}, {"Composicion", 16.6289f}};
    ASSERT_EQ(script.run(13, 18.0f), 13);
    EXPECT_EQ(script.governor.level(Feature::Reflections), 1);
    EXPECT_EQ(script.governor.lastChange(), "Baja Reflejos a 1/1 (prevision 1.23 ms)");
}

TEST(QualityGovernor, UnderloadRaisesAfterThreeSeconds) {
    Script script;
    script.governor.setTier(0);
    // Below 80 % of the budget from frame 9; more than 3 s of it is 49 frames.
    EXPECT_EQ(script.run(100, 13.0f), 9 + 48);
    EXPECT_EQ(script.governor.level(Feature::InternalResolution), 2);
    EXPECT_EQ(script.governor.lastChange(), "Sube Resolucion interna a 2/5 (prevision 1.00 ms)");
}

TEST(QualityGovernor, NothingToRaiseKeepsEveryLevel) {
    Script script;
    EXPECT_EQ(script.run(200, 5.0f), 0);
    EXPECT_TRUE(script.governor.lastChange().empty());
}

TEST(QualityGovernor, SingleSpikeIsIgnored) {
    Script script;
    script.run(10, 10.0f);
    const float smoothed = script.governor.smoothedGpuMs();
    script.governor.update(kFrame, 100.0f);
    EXPECT_EQ(script.governor.smoothedGpuMs(), smoothed);
    EXPECT_EQ(script.run(40, 10.0f), 0);
}

TEST(QualityGovernor, LastingSpikesSetANewBaseline) {
    Script script;
    script.run(10, 10.0f);
    script.governor.update(0.25f, 100.0f);
    script.governor.update(0.25f, 100.0f);
    EXPECT_NE(script.governor.smoothedGpuMs(), 100.0f);
    script.governor.update(0.25f, 100.0f); // 0.75 s and three frames
    EXPECT_EQ(script.governor.smoothedGpuMs(), 100.0f);
    // The new baseline holds decisions off for another 0.5 s.
    EXPECT_EQ(script.run(7, 100.0f), 0);
}

TEST(QualityGovernor, NoOtherStepWhileAStepIsMeasured) {
    Script script;
    ASSERT_EQ(script.run(13, 18.0f), 13);
    EXPECT_TRUE(script.governor.measuring());
    // The measurement takes 6 frames and 0.5 s (8 frames); from its last frame on, the overload
    // has to last 0.3 s again before the next step.
    EXPECT_EQ(script.run(100, 18.0f), 8 + 4);
    EXPECT_EQ(script.governor.saving(Feature::Lod, 0), 0.0f); // 18 ms before and after
    // A step measured to save nothing is not taken again: the resolution goes next.
    EXPECT_EQ(script.governor.level(Feature::Lod), 1);
    EXPECT_EQ(script.governor.level(Feature::InternalResolution), 1);
}

TEST(QualityGovernor, RaiseFollowedByOverloadBacksOffLongerEachTime) {
    Script script;
    script.capAllBut(Feature::AmbientOcclusion);
    script.passes = {{"SSAO", 4.0f}};
    ASSERT_GT(script.run(40, 18.0f), 0);
    ASSERT_EQ(script.governor.level(Feature::AmbientOcclusion), 1);

    for (float backoff : {15.0f, 30.0f, 60.0f}) {
        SCOPED_TRACE(backoff);
        // The step is measured as a small saving, so raising it back fits under the budget.
        script.feed(8, 17.5f);
        ASSERT_FALSE(script.governor.measuring());
        if (backoff > 15.0f) {
            // While blocked, an underload raises nothing.
            const float left =
                script.governor.blockedUntil(Feature::AmbientOcclusion) - script.governor.clock();
            EXPECT_EQ(script.run(static_cast<int>(left / kFrame) - 1, 8.0f), 0);
        }
        ASSERT_GT(script.run(2000, 8.0f), 0);
        ASSERT_EQ(script.governor.level(Feature::AmbientOcclusion), 0);
        const float raisedAt = script.governor.clock();
        ASSERT_GT(script.run(200, 18.0f), 0); // the overload lowers it again
        ASSERT_EQ(script.governor.level(Feature::AmbientOcclusion), 1);
        EXPECT_LT(script.governor.clock() - raisedAt, 5.0f);
        EXPECT_EQ(script.governor.backoff(Feature::AmbientOcclusion), backoff);
        EXPECT_EQ(script.governor.blockedUntil(Feature::AmbientOcclusion),
                  script.governor.clock() + backoff);
    }

    script.governor.reset();
    EXPECT_EQ(script.governor.backoff(Feature::AmbientOcclusion), 0.0f);
    EXPECT_EQ(script.governor.blockedUntil(Feature::AmbientOcclusion), 0.0f);
    EXPECT_EQ(script.governor.saving(Feature::AmbientOcclusion, 0), -1.0f);
}

TEST(QualityGovernor, LastingSevereOverloadIgnoresTheRequestedScale) {
    Script script;
    script.capAllBut(Feature::InternalResolution);
    script.governor.setRequestedScale(0.9f);
    // Above 1.5 times the budget for more than 3 s after decisions start (frame 9).
    script.feed(9 + 47, 30.0f);
    EXPECT_FALSE(script.governor.severe());
    script.feed(1, 30.0f);
    EXPECT_TRUE(script.governor.severe());
    // Severe: the drawn scale follows the level alone, down to what the level allows.
    EXPECT_EQ(script.governor.renderScale(),
              QualityGovernor::resolutionScaleForLevel(
                  script.governor.level(Feature::InternalResolution)));
}

TEST(QualityGovernor, RequestedScaleBoundsTheRenderScale) {
    QualityGovernor governor;
    governor.setTier(0); // resolution level 3: 0.67
    EXPECT_FLOAT_EQ(governor.renderScale(), 0.67f);
    governor.setRequestedScale(0.8f);
    EXPECT_FLOAT_EQ(governor.renderScale(), 0.8f);
    governor.setRequestedScale(NAN);
    EXPECT_FLOAT_EQ(governor.renderScale(), 0.67f);
    governor.setRequestedScale(3.0f);
    EXPECT_FLOAT_EQ(governor.renderScale(), 1.0f);
}

TEST(QualityGovernor, DisabledGovernorChangesNothing) {
    Script script;
    script.governor.setTier(0);
    script.governor.setEnabled(false);
    EXPECT_EQ(script.governor.level(Feature::InternalResolution), 0);
    EXPECT_EQ(script.governor.renderScale(), 1.0f);
    EXPECT_EQ(script.run(100, 40.0f), 0);
    GovernedPostProcessing in;
    in.light_shafts = in.contact_shadows = in.ambient_occlusion = in.reflections = true;
    in.lod_pixel_error = 3.0f;
    GovernedPostProcessing out;
    script.governor.applyLimits(out, in);
    EXPECT_EQ(out, in);
    EXPECT_EQ(script.governor.lodLevelValue(), 0.5f);
    EXPECT_EQ(script.governor.shadowCasterFactor(), 0.5f);
    EXPECT_EQ(script.governor.lightTileShadowStep(), 1);

    script.governor.setEnabled(true); // back to the tier's start levels
    EXPECT_EQ(script.governor.level(Feature::InternalResolution), 3);
}

TEST(QualityGovernor, CapLimitsAndLiftsALevel) {
    QualityGovernor governor;
    governor.setTier(0);
    ASSERT_EQ(governor.level(Feature::InternalResolution), 3);
    governor.setCap(Feature::InternalResolution, 1);
    EXPECT_EQ(governor.level(Feature::InternalResolution), 1);
    EXPECT_EQ(governor.cap(Feature::InternalResolution), 1);
    governor.setCap(Feature::InternalResolution, 255);
    EXPECT_EQ(governor.cap(Feature::InternalResolution), 5);
    EXPECT_EQ(governor.level(Feature::InternalResolution), 3);
}

TEST(QualityGovernor, BaseIsLimitedToTheFeatureMaximum) {
    QualityGovernor governor;
    governor.setBase(Feature::Reflections, 9);
    EXPECT_EQ(governor.base(Feature::Reflections), 1);
    EXPECT_EQ(governor.level(Feature::Reflections), 1);
    governor.setBase(Feature::Reflections, -4);
    EXPECT_EQ(governor.level(Feature::Reflections), 0);
    governor.setBase(42, 1); // no such feature
    EXPECT_EQ(governor.level(42), 0);
}

TEST(QualityGovernor, SceneFeaturesRefreshSoonAfterAResetAndResetLater) {
    Script script;
    ASSERT_EQ(script.run(13, 18.0f), 13);
    // The last reset was long ago: everything starts over.
    script.governor.featuresChanged(1u << Feature::Lod);
    EXPECT_EQ(script.governor.level(Feature::Lod), 0);
    EXPECT_EQ(script.governor.lastChange(), "Ajustes cambiados: calidad restablecida");

    // Steps again from a fresh baseline, then the scene switches the LOD on within 10 s.
    ASSERT_EQ(script.run(13, 18.0f), 13);
    ASSERT_EQ(script.run(12, 18.0f), 12);
    ASSERT_EQ(script.governor.level(Feature::Lod), 1);
    ASSERT_EQ(script.governor.level(Feature::InternalResolution), 1);
    const std::string lastStep = script.governor.lastChange();
    script.governor.featuresChanged(1u << Feature::Lod);
    EXPECT_EQ(script.governor.level(Feature::Lod), 0);
    EXPECT_EQ(script.governor.level(Feature::InternalResolution), 1);
    EXPECT_EQ(script.governor.saving(Feature::Lod, 0), -1.0f);
    EXPECT_EQ(script.governor.lastChange(), lastStep);
    script.governor.featuresChanged(0); // nothing switched on
    EXPECT_EQ(script.governor.level(Feature::InternalResolution), 1);
}

TEST(QualityGovernor, LimitsFollowTheLevels) {
    struct Case {
        const char* name;
        int feature;
        int level;
        std::function<void(GovernedPostProcessing&)> expected;
    };
    const Case cases[] = {
        {"LOD 0", Feature::Lod, 0, [](auto&) {}},
        {"LOD 2", Feature::Lod, 2, [](auto& p) { p.lod_pixel_error = 8.0f; }},
        {"LOD 3", Feature::Lod, 3, [](auto& p) { p.lod_pixel_error = 16.0f; }},
        {"volumetric 1", Feature::VolumetricLight, 1,
         [](auto& p) {
             p.volumetricSteps = 16;
             p.light_shafts = false;
         }},
        {"volumetric 3", Feature::VolumetricLight, 3,
         [](auto& p) {
             p.volumetricSteps = 8;
             p.light_shafts = false;
             p.volumetricLight = false;
         }},
        {"contact shadows", Feature::ContactShadows, 1, [](auto& p) { p.contact_shadows = false; }},
        {"ambient occlusion", Feature::AmbientOcclusion, 1,
         [](auto& p) { p.ambient_occlusion = false; }},
        {"reflections", Feature::Reflections, 1, [](auto& p) { p.reflections = false; }},
        {"GI", Feature::Gi, 1, [](auto& p) { p.global_illumination = false; }},
        {"camera blur 1", Feature::CameraBlur, 1,
         [](auto& p) {
             p.motionBlurSamples = 32;
             p.depthOfFieldSamples = 12;
         }},
        {"camera blur 2", Feature::CameraBlur, 2,
         [](auto& p) {
             p.motionBlurSamples = 32;
             p.depthOfFieldSamples = 12;
             p.motion_blur = false;
             p.depth_of_field = false;
         }},
        {"clouds 1", Feature::Clouds, 1, [](auto& p) { p.cloudSteps = 64; }},
        {"clouds 2", Feature::Clouds, 2,
         [](auto& p) {
             p.cloudSteps = 32;
             p.cloudUpdateInterval = 4;
         }},
        {"shadow detail acts in the passes", Feature::ShadowDetail, 3, [](auto&) {}},
    };
    GovernedPostProcessing in;
    in.lod_pixel_error = 2.0f;
    in.light_shafts = in.contact_shadows = in.ambient_occlusion = in.reflections = true;
    in.global_illumination = in.motion_blur = in.depth_of_field = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityGovernor governor;
        governor.setBase(c.feature, c.level);
        GovernedPostProcessing expected = in;
        c.expected(expected);
        GovernedPostProcessing out;
        governor.applyLimits(out, in);
        EXPECT_EQ(out, expected);
    }
}

TEST(QualityGovernor, PassValuesFollowTheLevels) {
    struct Case {
        int level;
        float lod;
        float caster;
        int step;
    };
    const Case cases[] = {
        {0, 0.5f, 0.5f, 1}, {1, 1.0f, 1.0f, 2}, {2, 2.0f, 2.0f, 3}, {3, 3.5f, 3.0f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        QualityGovernor governor;
        governor.setBase(Feature::Lod, c.level);
        governor.setBase(Feature::ShadowDetail, c.level);
        EXPECT_EQ(governor.lodLevelValue(), c.lod);
        EXPECT_EQ(governor.shadowCasterFactor(), c.caster);
        EXPECT_EQ(governor.lightTileShadowStep(), c.step);
    }
}

TEST(QualityGovernor, PassTimingsFeedEveryGroupTheyBelongTo) {
    QualityGovernor governor;
    const std::vector<PassTiming> passes = {
        {"Rayos de luz", 2.0f},       {"Iluminacion", 4.0f}, {"Oclusion del cielo", 1.0f},
        {"Sombras (cascadas)", 3.0f}, {"Sin grupo", 50.0f},  {"Broken", NAN},
    };
    governor.update(kFrame, 20.0f, passes);
    EXPECT_FLOAT_EQ(governor.estimateSaving(Feature::VolumetricLight, 0), 0.95f * 2.0f);
    EXPECT_FLOAT_EQ(governor.estimateSaving(Feature::LiteLighting, 0), 0.35f * 4.0f + 1.0f);
    // Light shafts count among the output passes, sky occlusion among the fixed ones: neither
    // scales with the internal resolution.
    const float scaled = 20.0f - 3.0f - 2.0f - 1.0f;
    EXPECT_FLOAT_EQ(governor.estimateSaving(Feature::InternalResolution, 0),
                    (1.0f - 0.87f * 0.87f) * scaled);
    EXPECT_FLOAT_EQ(governor.estimateSaving(Feature::Lod, 0), 0.35f * 0.5f * 3.0f);
}

TEST(QualityGovernor, FeatureNamesAndTargets) {
    EXPECT_STREQ(QualityGovernor::featureName(Feature::CameraBlur), "Desenfoque de c\xC3\xA1mara");
    EXPECT_STREQ(QualityGovernor::featureName(Feature::Clouds), "Nubes volum\xC3\xA9tricas");
    EXPECT_STREQ(QualityGovernor::featureName(11), "?");
    QualityGovernor governor;
    governor.setTargetFps(1000.0f);
    EXPECT_EQ(governor.targetFps(), 360.0f);
    governor.setTargetFps(5.0f);
    EXPECT_EQ(governor.targetFps(), 15.0f);
    governor.setTargetFps(NAN);
    EXPECT_EQ(governor.targetFps(), 15.0f);
}

} // namespace
} // namespace quorlan::platform
