// A renderer stand-in for the graphics settings tests: it keeps a settings record and switches
// like the renderer and records every apply, governor reset and effects quality it is given.
#pragma once

#include "platform/GraphicsRenderer.h"

#include <vector>

namespace quorlan::test {

class FakeRenderer final : public platform::GraphicsRenderer {
public:
    const platform::GraphicsSettings& graphicsSettings() const override { return settings; }
    void applyGraphicsSettings(const platform::GraphicsSettings& next) override {
        settings = next;
        applied.push_back(next);
    }
    platform::RendererSwitches& switches() override { return switchState; }
    const platform::RendererSwitches& switches() const override { return switchState; }
    void resetGovernor() override { ++governorResets; }
    bool rayTracingSupported() const override { return rayTracing; }
    bool compatibilityMode() const override { return compatibility; }
    int hardwareTier() const override { return tier; }
    void setEffectsPresetQuality(int level) override { effectsQuality.push_back(level); }
    platform::RendererStatus status() const override { return statusValues; }

    platform::GraphicsSettings settings;
    platform::RendererSwitches switchState;
    platform::RendererStatus statusValues;
    bool rayTracing = true;
    bool compatibility = false;
    int tier = 2;

    std::vector<platform::GraphicsSettings> applied;
    int governorResets = 0;
    std::vector<int> effectsQuality;
};

} // namespace quorlan::test
