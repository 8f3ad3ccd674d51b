#include "platform/Accessibility.h"

#include "core/Folders.h"
#include "core/Json.h"
#include "core/TextFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <system_error>

namespace quorlan::platform {
namespace {

using core::json::Json;

// Constant-initialised: no constructor runs before main.
constinit AccessibilitySettings gSettings{};

std::filesystem::path& settingsPath() {
    static std::filesystem::path path;
    return path;
}

// The member as a number clamped to [lo, hi], in double so that no value overflows the field.
double clampedNumber(const Json& object, std::string_view key, double current, double lo,
                     double hi) {
    double value = current;
    if (const Json* member = core::json::find(object, key)) {
        value = core::json::toDouble(*member).value_or(current);
    }
    return std::clamp(value, lo, hi);
}

float clampedFloat(const Json& object, std::string_view key, float current, double lo, double hi) {
    return static_cast<float>(clampedNumber(object, key, current, lo, hi));
}

} // namespace

AccessibilitySettings& AccessibilitySettings::instance() {
    return gSettings;
}

void AccessibilitySettings::setFile(const std::filesystem::path& path) {
    settingsPath() = path;
}

const std::filesystem::path& AccessibilitySettings::file() {
    return settingsPath();
}

bool AccessibilitySettings::load() {
    if (file().empty()) {
        return false;
    }
    const std::optional<std::string> text = core::readWholeFile(file());
    return text && fromJson(*text, instance());
}

bool AccessibilitySettings::save() {
    if (file().empty()) {
        return false;
    }
    std::error_code ignored;
    std::filesystem::create_directories(file().parent_path(), ignored);
    return core::writeFileAtomically(file(), toJson(instance()));
}

std::string AccessibilitySettings::toJson(const AccessibilitySettings& settings) {
    Json object = Json::object();
    object["camera_shake"] = static_cast<double>(settings.cameraShake);
    object["colorblind_correct"] = settings.colorblindCorrect;
    object["colorblind_mode"] = settings.colorblindMode;
    object["colorblind_strength"] = static_cast<double>(settings.colorblindStrength);
    object["high_contrast_ui"] = settings.highContrastUi;
    object["reduce_motion"] = settings.reduceMotion;
    object["subtitle_background"] = settings.subtitleBackground;
    object["subtitle_scale"] = static_cast<double>(settings.subtitleScale);
    object["text_scale"] = static_cast<double>(settings.textScale);
    return core::json::dump(object, 2);
}

bool AccessibilitySettings::fromJson(std::string_view text, AccessibilitySettings& settings) {
    const std::optional<Json> parsed = core::json::parse(text);
    if (!parsed || !parsed->is_object()) {
        return false;
    }
    const Json& object = *parsed;
    AccessibilitySettings& s = settings;
    s.colorblindMode =
        static_cast<std::int32_t>(clampedNumber(object, "colorblind_mode", s.colorblindMode, 0, 4));
    s.colorblindStrength = clampedFloat(object, "colorblind_strength", s.colorblindStrength, 0, 1);
    s.colorblindCorrect = core::json::getBool(object, "colorblind_correct", s.colorblindCorrect);
    s.textScale = clampedFloat(object, "text_scale", s.textScale, 0.5, 3);
    s.subtitleScale = clampedFloat(object, "subtitle_scale", s.subtitleScale, 0.5, 3);
    s.subtitleBackground = core::json::getBool(object, "subtitle_background", s.subtitleBackground);
    s.reduceMotion = core::json::getBool(object, "reduce_motion", s.reduceMotion);
    s.cameraShake = clampedFloat(object, "camera_shake", s.cameraShake, 0, 2);
    s.highContrastUi = core::json::getBool(object, "high_contrast_ui", s.highContrastUi);
    return true;
}

const char* colorblindModeName(std::int32_t mode) {
    switch (mode) {
    case 1:
        return "Protanopia (rojo)";
    case 2:
        return "Deuteranopia (verde)";
    case 3:
        return "Tritanopia (azul)";
    case 4:
        return "Acromatopsia (sin color)";
    default:
        return "Ninguno";
    }
}

std::filesystem::path accessibilityFile(std::string_view gameName) {
    return core::engineDataDir("Saves") / std::filesystem::path(gameName) / "accessibility.json";
}

} // namespace quorlan::platform
