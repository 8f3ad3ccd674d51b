// The player's graphics host: every setting of the graphics settings file and the renderer's
// status values as options, checked and applied to the renderer, plus the window mode and size
// and the exported game's frame-rate cap, which the save procedure writes with the rest.
#pragma once

#include "platform/GraphicsHost.h"

#include <functional>

struct SDL_Window;

namespace quorlan::platform {
class GraphicsRenderer;
}

namespace quorlan::editor {

class RendererGraphicsHost final : public scripting::GraphicsHost {
public:
    // Writes the settings file; false with a reason in the text when it fails.
    using SaveProcedure = std::function<bool(std::string& error)>;

    // The renderer must outlive the host. A null window leaves the window options read-only.
    RendererGraphicsHost(platform::GraphicsRenderer& renderer, SDL_Window* window,
                         SaveProcedure saveSettings);

    // Mode as given; width and height only when at least 320 and 240.
    void setWindowSize(int mode, int width, int height);
    void setFpsLimit(int limit) { fpsLimit_ = limit; }

    int windowMode() const { return windowMode_; }
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    // The frame limiter's cap: 0 or 15..360.
    int fpsLimit() const { return fpsLimit_; }

    std::vector<Option> settings() const override;
    bool set(std::string_view key, const OptionValue& value, std::string& error) override;
    const std::vector<std::string>& qualityLevels() const override;
    bool setQuality(std::string_view name, std::string& error) override;
    std::string currentQuality() const override { return currentQuality_; }
    std::vector<std::pair<int, int>> displayModes() const override;
    bool save(std::string& error) override;

private:
    bool setWindowOption(std::string_view key, const OptionValue& value, std::string& error);

    platform::GraphicsRenderer& renderer_;
    SDL_Window* window_;
    SaveProcedure saveSettings_;
    std::string currentQuality_ = "Personalizada";
    int windowMode_ = 0;
    int windowWidth_ = 1600;
    int windowHeight_ = 900;
    int fpsLimit_ = 0;
};

} // namespace quorlan::editor
