// Reading and writing the touch controls layout: the JSON file and the line form.
#include "platform/TouchLayout.h"

#include "core/Json.h"
#include "platform/detail/SettingsText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace quorlan::platform {
namespace {

using core::json::Json;
using detail::formatFloat;

// Clamping happens in double so that a huge number in the file never overflows the float.
float clampToFloat(double value, double lo, double hi) {
    return static_cast<float>(std::clamp(value, lo, hi));
}

// Any member of the wrong type rejects the whole file, so each read reports it.
struct StrictReader {
    const Json& object;
    bool ok = true;

    // The member when it has the expected type; null when missing or (clearing ok) mistyped.
    const Json* member(const char* key, bool (Json::*isType)() const noexcept) {
        const Json* found = core::json::find(object, key);
        if (found != nullptr && !(found->*isType)()) {
            ok = false;
            return nullptr;
        }
        return found;
    }

    void readBool(const char* key, bool& field) {
        if (const Json* found = member(key, &Json::is_boolean)) {
            field = found->get<bool>();
        }
    }

    void readNumber(const char* key, float& field, double lo, double hi) {
        const Json* found = member(key, &Json::is_number);
        field = clampToFloat(found != nullptr ? found->get<double>() : field, lo, hi);
    }

    void readText(const char* key, std::string& field) {
        if (const Json* found = member(key, &Json::is_string)) {
            field = found->get<std::string>();
        }
    }
};

std::optional<TouchLayout> readLayout(const Json& root) {
    if (!root.is_object()) {
        return std::nullopt;
    }
    TouchLayout layout = defaultTouchLayout();
    StrictReader reader{root};
    reader.readBool("enabled", layout.enabled);
    reader.readBool("joystick", layout.joystick);
    reader.readBool("look", layout.look);
    reader.readNumber("sensitivity", layout.sensitivity, 0.05, 10.0);
    reader.readNumber("scale", layout.scale, 0.3, 3.0);
    reader.readNumber("opacity", layout.opacity, 0.0, 1.0);
    reader.readBool("tap_clicks", layout.tapClicks);
    if (const Json* buttons = core::json::find(root, "buttons");
        buttons != nullptr && buttons->is_array()) {
        layout.buttons.clear();
        for (const Json& element : *buttons) {
            if (!element.is_object()) {
                return std::nullopt;
            }
            TouchButton button{"Saltar", "Space", 0.88f, 0.72f, 1.0f, true};
            StrictReader buttonReader{element};
            buttonReader.readText("label", button.label);
            buttonReader.readText("action", button.action);
            buttonReader.readNumber("x", button.x, 0.0, 1.0);
            buttonReader.readNumber("y", button.y, 0.0, 1.0);
            buttonReader.readNumber("size", button.size, 0.3, 3.0);
            buttonReader.readBool("visible", button.visible);
            if (!buttonReader.ok) {
                return std::nullopt;
            }
            layout.buttons.push_back(std::move(button));
        }
    }
    if (!reader.ok) {
        return std::nullopt;
    }
    return layout;
}

std::vector<std::string_view> splitBars(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

} // namespace

TouchLayout defaultTouchLayout() {
    TouchLayout layout;
    layout.buttons = {
        {"Saltar", "Space", 0.9f, 0.78f, 1.15f, true},
        {"Usar", "E", 0.8f, 0.86f, 0.85f, true},
        {"Correr", "LeftShift", 0.92f, 0.56f, 0.85f, true},
    };
    return layout;
}

TouchLayout loadTouchLayout(const std::filesystem::path& file) {
    const std::optional<Json> root = core::json::parseFile(file);
    if (!root) {
        return defaultTouchLayout();
    }
    std::optional<TouchLayout> layout = readLayout(*root);
    return layout ? std::move(*layout) : defaultTouchLayout();
}

bool saveTouchLayout(const std::filesystem::path& file, const TouchLayout& layout) {
    Json buttons = Json::array();
    for (const TouchButton& button : layout.buttons) {
        buttons.push_back({{"action", button.action},
                           {"label", button.label},
                           {"size", static_cast<double>(button.size)},
                           {"visible", button.visible},
                           {"x", static_cast<double>(button.x)},
                           {"y", static_cast<double>(button.y)}});
    }
    const Json root = {{"buttons", std::move(buttons)},
                       {"enabled", layout.enabled},
                       {"format", "QuorlanTouchInterface"},
                       {"joystick", layout.joystick},
                       {"look", layout.look},
                       {"opacity", static_cast<double>(layout.opacity)},
                       {"scale", static_cast<double>(layout.scale)},
                       {"sensitivity", static_cast<double>(layout.sensitivity)},
                       {"tap_clicks", layout.tapClicks},
                       {"version", 1}};
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << core::json::dump(root, 2);
    out.flush();
    return out.good();
}

std::string touchLayoutToLines(const TouchLayout& layout) {
    detail::SettingsWriter out;
    out.putFlag("touch_enabled", layout.enabled);
    out.putFlag("touch_joystick", layout.joystick);
    out.putFlag("touch_look", layout.look);
    out.putFloat("touch_sensitivity", layout.sensitivity);
    out.putFloat("touch_scale", layout.scale);
    out.putFloat("touch_opacity", layout.opacity);
    out.putFlag("touch_tap", layout.tapClicks);
    for (const TouchButton& button : layout.buttons) {
        std::string label = button.label;
        std::replace(label.begin(), label.end(), '|', '/');
        out.put("touch_button", label + "|" + button.action + "|" + formatFloat(button.x) + "|" +
                                    formatFloat(button.y) + "|" + formatFloat(button.size) + "|" +
                                    (button.visible ? "1" : "0"));
    }
    return std::move(out.text);
}

bool applyTouchLine(std::string_view key, std::string_view value, TouchLayout& layout) {
    if (key == "touch_enabled" || key == "touch_joystick" || key == "touch_look" ||
        key == "touch_tap") {
        bool& field = key == "touch_enabled"    ? layout.enabled
                      : key == "touch_joystick" ? layout.joystick
                      : key == "touch_look"     ? layout.look
                                                : layout.tapClicks;
        field = value == "1";
        return true;
    }
    if (key == "touch_sensitivity") {
        layout.sensitivity = std::clamp(parseFloatOr(value, 1.0f), 0.05f, 10.0f);
        return true;
    }
    if (key == "touch_scale") {
        layout.scale = std::clamp(parseFloatOr(value, 1.0f), 0.3f, 3.0f);
        return true;
    }
    if (key == "touch_opacity") {
        layout.opacity = std::clamp(parseFloatOr(value, 0.55f), 0.0f, 1.0f);
        return true;
    }
    if (key == "touch_button") {
        const std::vector<std::string_view> parts = splitBars(value);
        if (parts.size() < 4) {
            return true;
        }
        TouchButton button;
        button.label = std::string(parts[0]);
        button.action = std::string(parts[1]);
        button.x = std::clamp(parseFloatOr(parts[2], 0.0f), 0.0f, 1.0f);
        button.y = std::clamp(parseFloatOr(parts[3], 0.0f), 0.0f, 1.0f);
        button.size =
            parts.size() >= 5 ? std::clamp(parseFloatOr(parts[4], 1.0f), 0.3f, 3.0f) : 1.0f;
        button.visible = !(parts.size() >= 6 && parts[5] == "0");
        layout.buttons.push_back(std::move(button));
        return true;
    }
    return false;
}

float parseFloatOr(std::string_view text, float fallback) {
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    float value = 0;
    const char* first = text.data() + start;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end == first || !std::isfinite(value)) {
        return fallback;
    }
    return value;
}

} // namespace quorlan::platform
