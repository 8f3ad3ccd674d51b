// The layout of the on-screen touch controls: which controls show, their sizes and opacity, and
// the buttons with the key each holds down. The project keeps it in TouchInterface.json; a line
// form (touch_* key=value lines) serves per-user settings files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::platform {

struct TouchButton {
    std::string label;  // drawn on the button; scripts show or hide it by this name
    std::string action; // a key name ("Space", "E") or "mouse" and a button number
    float x = 0;        // centre as fractions of the screen, y from the top
    float y = 0;
    float size = 1.0f;
    bool visible = true;
};

struct TouchLayout {
    bool enabled = true;
    bool joystick = true;
    bool look = true;
    float sensitivity = 1.0f; // 0.05 .. 10
    float scale = 1.0f;       // 0.3 .. 3
    float opacity = 0.55f;    // 0 .. 1
    bool tapClicks = true;
    std::vector<TouchButton> buttons;
};

// The built-in layout: every switch on and the buttons "Saltar", "Usar" and "Correr".
TouchLayout defaultTouchLayout();

// The layout of a TouchInterface.json. A missing or unreadable file, and any syntax or type error
// in it, give the complete default layout; numbers out of range are clamped.
TouchLayout loadTouchLayout(const std::filesystem::path& file);

// Writes the file in place; false when it cannot be written.
bool saveTouchLayout(const std::filesystem::path& file, const TouchLayout& layout);

std::string touchLayoutToLines(const TouchLayout& layout);

// Applies one key=value line; false (the layout unchanged) when the key is not a touch key.
bool applyTouchLine(std::string_view key, std::string_view value, TouchLayout& layout);

// The text as a float, or the fallback when nothing can be read or the value is not finite.
float parseFloatOr(std::string_view text, float fallback);

} // namespace quorlan::platform
