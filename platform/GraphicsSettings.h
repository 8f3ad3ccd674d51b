// The renderer's graphics settings record and the per-user settings file that keeps it
// ("<game>.graphics.ini" in the engine's Saves folder, with the project's "Graphics.ini" as its
// defaults): reading and applying a file, writing it, the window keys and frame-rate cap, the
// adaptation to the player's PC and the four quality presets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quorlan::platform {

class GraphicsRenderer;

// The window modes the settings file and the settings host name.
enum class WindowMode : std::int32_t {
    Maximized = 0,  // framed, maximized
    Fullscreen = 1, // covering the whole monitor
    Windowed = 2,   // framed at the given client size, centred in the work area
    Borderless = 3, // without a frame at the given size, centred on the monitor
};

// "maximized", "fullscreen", "windowed", "borderless" (ASCII case ignored) as 0..3; -1 for any
// other text.
int parseWindowMode(std::string_view text);

struct GraphicsSettings {
    std::int32_t upscaler = 0;   // 0 off (native + FXAA), 1 taa, 2 fsr1, 3 fsr3, 4 dlss
    std::int32_t resolution = 0; // 0 native, 1 quality, 2 balanced, 3 performance,
                                 // 4 ultra_performance, 5 custom
    float customScale = 0.75f;   // 0.25..1, used by resolution 5
    float sharpness = 0.25f;     // 0..1
    bool vsync = false;
    bool adaptive = true;              // the quality governor may lower quality to reach targetFps
    float targetFps = 60.0f;           // 15..360
    std::int32_t shadowResolution = 0; // per cascade; 0 = from the hardware tier
    float shadowDistance = 0;          // metres; 0 = chosen by the renderer
    float shadowHeight = 0;            // metres above the camera; 0 = automatic
    std::int32_t textureMaxSize = 0;   // 0 = from the hardware tier
    std::int32_t textureFiltering = 0; // 0 auto, 1 off, 2..16
    float textureLodBias = 0;          // -1..2
    float vrRenderScale = 1.0f;        // 0.5..1

    friend bool operator==(const GraphicsSettings&, const GraphicsSettings&) = default;

    // The internal-resolution scale this record stands for: 1 without an upscaler or at native
    // resolution, else 2/3, 1/1.7, 1/2, 1/3 or the custom scale (0.25..1).
    float resolutionScale() const;

    // Reads the file and applies it to the renderer; 0 when it cannot be opened, else its version
    // (1 without a version line). Malformed numbers ("nan", "inf", beyond their type) leave their
    // key as it was. For the user's file (userFile) a version below 2 ignores "adaptive=0".
    static int apply(GraphicsRenderer& renderer, const std::filesystem::path& path, bool userFile);
    // Replaces the file with the renderer's record and switches; false when it was not written.
    static bool write(const std::filesystem::path& path, const GraphicsRenderer& renderer);
    // Each value changes only through a valid line; true when a window_mode line was present.
    static bool readWindowKeys(const std::filesystem::path& path, int& mode, int& width,
                               int& height);
    // The frame-rate cap stored in the file; 0 when there is none.
    static int readFpsLimit(const std::filesystem::path& path);
    // 0 when not finite or below 1, else rounded and clamped to 15..360.
    static int clampFpsLimit(double value);
    // The settings fitted to the player's PC (tier 0..3, the monitor's refresh rate or 0);
    // unchanged when locked.
    static GraphicsSettings adaptToPc(const GraphicsSettings& settings, int tier, float refreshHz,
                                      bool locked);
    // 0 Baja, 1 Media, 2 Alta, 3 Ultra; other values are clamped.
    static void applyPreset(GraphicsRenderer& renderer, int index);
};

// The window part that the user's file keeps after the renderer part.
struct WindowKeys {
    int mode = 0;
    int width = 1600;
    int height = 900;
    int fpsLimit = 0;
};

// The user's whole file: the renderer part, then the window part, replaced in one piece so that
// a failure leaves the previous file as it was.
bool writeUserGraphicsFile(const std::filesystem::path& path, const GraphicsRenderer& renderer,
                           const WindowKeys& window);

// The renderer's ray-tracing switch as the settings change it: the governor is reset when it
// changes, and the ray-tracing targets are flagged for re-creation when they no longer fit.
void setRayTracing(GraphicsRenderer& renderer, bool on);

// "<engine data>/Saves/<gameName>.graphics.ini".
std::filesystem::path graphicsSettingsFile(std::string_view gameName);

} // namespace quorlan::platform
