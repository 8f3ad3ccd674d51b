// The UI's drawing commands: an ordered list of placed, coloured and clipped shapes, images and
// texts that the overlay layer walks in order, later commands covering earlier ones.
#pragma once

#include "core/Math.h"
#include "ecs/EntityId.h"
#include "ui/Components.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorlan::ui {

struct UiInput;

enum class UiDrawKind : std::int32_t {
    FilledRect = 0,
    TexturedRect = 1,
    TextBlock = 2,
    FilledCircle = 3,
    RectOutline = 4,
    Triangle = 5,
};

struct Color4 {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color4&, const Color4&) = default;
};

struct UiDrawCmd {
    UiDrawKind kind = UiDrawKind::FilledRect;
    Rect rect;
    Color4 color;
    // For a Triangle: above 0.5 the apex is up, else down.
    float rounding = 0;
    std::string texture;
    std::string text;
    float fontSize = 16;
    std::int32_t hAlign = 1;
    std::int32_t vAlign = 1;
    bool wrap = false;
    bool shadow = false;
    bool preserveAspect = false;
    core::Vec2 uvMin{0, 0};
    core::Vec2 uvMax{1, 1};
    std::array<float, 4> slice{0, 0, 0, 0}; // left, top, right, bottom
    float sliceScale = 1;
    bool sliceFillCenter = true;
    bool richText = false;
    bool bold = false;
    bool italic = false;
    std::string font;
    float outlineWidth = 0;
    Color4 outlineColor{0, 0, 0, 1};
    float lineSpacing = 1;
    float scale = 1;
    bool clipped = false;
    Rect clipRect;
    ecs::EntityId entity = ecs::kNullEntity;
};

// Slot 0 is the mouse (or the left hand), slot 1 the right hand.
struct UiPointerState {
    std::array<ecs::EntityId, 2> hovered{ecs::kNullEntity, ecs::kNullEntity};
    std::array<ecs::EntityId, 2> pressed{ecs::kNullEntity, ecs::kNullEntity};
    ecs::EntityId focused = ecs::kNullEntity;
};

// An input field's text as shown (masked for passwords) with the matching offsets of every code
// point boundary in the stored and in the shown text.
struct InputFieldDisplay {
    std::string shown;
    std::vector<std::int32_t> sourceOffsets;
    std::vector<std::int32_t> shownOffsets;

    float caretX(const UiInput& input, std::int32_t sourceOffset, float fontSize) const;
};

InputFieldDisplay makeInputFieldDisplay(const InputField& field);

// Width of a text at a size: the input's measure, else half the size per code point.
float measureUiText(const UiInput& input, const std::string& text, float fontSize);

// Localized texts of Text components; by default a key stands for itself.
using LocalizedTextLookup = std::function<std::string(const std::string& key)>;
void setLocalizedTextLookup(LocalizedTextLookup lookup);
std::string localizedText(const std::string& key);

} // namespace quorlan::ui
