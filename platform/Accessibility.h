// The player's accessibility choices: colour-blind filter, text and subtitle scale, subtitle
// background, reduced motion, camera shake strength and a high-contrast interface. One
// process-wide set, kept per user and game in "accessibility.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorlan::platform {

struct AccessibilitySettings {
    std::int32_t colorblindMode = 0; // 0..4, see colorblindModeName
    float colorblindStrength = 1.0f; // 0..1
    bool colorblindCorrect = true;   // correct colours for the viewer instead of simulating
    float textScale = 1.0f;          // 0.5..3
    float subtitleScale = 1.0f;      // 0.5..3
    bool subtitleBackground = false;
    bool reduceMotion = false;
    float cameraShake = 1.0f; // 0..2
    bool highContrastUi = false;

    friend bool operator==(const AccessibilitySettings&, const AccessibilitySettings&) = default;

    // The one settings object; callers read and write its fields directly. The ranges hold for
    // what a file gives, not for fields set directly.
    static AccessibilitySettings& instance();

    static void setFile(const std::filesystem::path& path);
    static const std::filesystem::path& file();
    // Reads the file into the instance; false (nothing changed) without a file path, when the
    // file cannot be read or does not hold a JSON object.
    static bool load();
    // Writes the instance to the file, creating its folder; false when it could not be written.
    static bool save();

    // Two-space indented JSON with the keys in alphabetical order and no final line end.
    static std::string toJson(const AccessibilitySettings& settings);
    // Applies the keys present in `text` within their ranges; the others keep their values but
    // are brought into range too. A key whose value has the wrong JSON type keeps its value.
    // False, with nothing changed, when the text is not a JSON object.
    static bool fromJson(std::string_view text, AccessibilitySettings& settings);
};

// "Ninguno", "Protanopia (rojo)", "Deuteranopia (verde)", "Tritanopia (azul)",
// "Acromatopsia (sin color)"; "Ninguno" outside 0..4.
const char* colorblindModeName(std::int32_t mode);

// "<engine data>/Saves/<gameName>/accessibility.json".
std::filesystem::path accessibilityFile(std::string_view gameName);

} // namespace quorlan::platform
