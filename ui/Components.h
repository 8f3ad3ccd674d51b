// The UI components: plain structures with their defaults. Each is described to property
// visitors by describeComponent, so files, scripts and animation reach every field by key.
// Colours are r, g, b in 0..1 with a separate opacity; enumerations are 32-bit option indices.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::ui {

enum class RenderMode : std::int32_t { Screen = 0, World = 1 };
enum class ScaleMode : std::int32_t { ConstantPixelSize = 0, ScaleWithScreen = 1 };
enum class MatchMode : std::int32_t { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
enum class HAlign : std::int32_t { Left = 0, Center = 1, Right = 2 };
enum class VAlign : std::int32_t { Top = 0, Middle = 1, Bottom = 2 };
enum class LayoutType : std::int32_t { Column = 0, Row = 1, Grid = 2 };

struct Canvas {
    core::Vec2 reference{1920, 1080};
    std::int32_t scale_mode = static_cast<std::int32_t>(ScaleMode::ScaleWithScreen);
    std::int32_t match_mode = static_cast<std::int32_t>(MatchMode::Expand);
    float match = 0.5f;
    std::int32_t sort_order = 0;
    std::int32_t render_mode = static_cast<std::int32_t>(RenderMode::Screen);
    float pixels_per_meter = 1000;

    // Screen pixels per canvas unit for a view of the given size.
    float scaleFactor(float viewWidth, float viewHeight) const;
};

// (x, y) is the top-left corner; y grows downward.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectTransform {
    core::Vec2 anchor_min{0.5f, 0.5f};
    core::Vec2 anchor_max{0.5f, 0.5f};
    core::Vec2 pivot{0.5f, 0.5f};
    core::Vec2 position{0, 0};
    core::Vec2 size{200, 60};

    Rect rectIn(const Rect& parent) const;
};

struct Image {
    core::Vec3 color{1, 1, 1};
    float alpha = 1;
    // Relative to the project's Assets folder; empty draws the plain colour.
    std::string texture;
    float corner_radius = 0;
    bool preserve_aspect = false;
    bool raycast_target = true;
    core::Vec2 uv_rect_pos{0, 0};
    core::Vec2 uv_rect_size{1, 1};
    core::Vec2 slice_left_top{0, 0};
    core::Vec2 slice_right_bottom{0, 0};
    float slice_scale = 1;
    bool slice_fill_center = true;
};

struct Text {
    std::string text = "Texto";
    std::string localization_key;
    float font_size = 32;
    core::Vec3 color{1, 1, 1};
    float alpha = 1;
    std::int32_t h_align = static_cast<std::int32_t>(HAlign::Center);
    std::int32_t v_align = static_cast<std::int32_t>(VAlign::Middle);
    bool wrap = false;
    bool shadow = false;
    bool rich_text = true;
    bool bold = false;
    bool italic = false;
    // Relative to the project's Assets folder; empty for the engine's own font.
    std::string font;
    float outline = 0;
    core::Vec3 outline_color{0, 0, 0};
    float line_spacing = 1;
};

struct Mask {
    bool enabled = true;
};

struct LayoutGroup {
    std::int32_t type = static_cast<std::int32_t>(LayoutType::Column);
    core::Vec2 spacing{8, 8};
    core::Vec2 padding{10, 10};
    std::int32_t child_h = static_cast<std::int32_t>(HAlign::Left);
    std::int32_t child_v = static_cast<std::int32_t>(VAlign::Top);
    bool expand_width = true;
    bool expand_height = false;
    core::Vec2 cell_size{120, 120};
    std::int32_t columns = 0;
    bool fit_content = false;
};

struct Button {
    bool interactable = true;
    core::Vec3 normal{0.16f, 0.36f, 0.72f};
    core::Vec3 hover{0.22f, 0.46f, 0.88f};
    core::Vec3 pressed{0.10f, 0.26f, 0.55f};
    core::Vec3 disabled{0.30f, 0.30f, 0.32f};
    float corner_radius = 8;
    Uuid target;
    std::string on_click;
};

struct Slider {
    bool interactable = true;
    float min = 0;
    float max = 1;
    float value = 0.5f;
    bool whole_numbers = false;
    core::Vec3 track{0.18f, 0.18f, 0.21f};
    core::Vec3 fill{0.20f, 0.52f, 0.95f};
    core::Vec3 handle{0.95f, 0.95f, 0.97f};
    Uuid target;
    std::string on_change;
};

struct Toggle {
    bool interactable = true;
    bool on = false;
    core::Vec3 box{0.15f, 0.15f, 0.18f};
    core::Vec3 check{0.20f, 0.60f, 1.00f};
    Uuid target;
    std::string on_change;
};

struct Dropdown {
    bool interactable = true;
    std::vector<std::string> options{"Opcion A", "Opcion B", "Opcion C"};
    std::int32_t value = 0;
    float font_size = 24;
    core::Vec3 background{0.14f, 0.14f, 0.17f};
    core::Vec3 text_color{1, 1, 1};
    core::Vec3 highlight{0.20f, 0.45f, 0.90f};
    float corner_radius = 6;
    std::int32_t max_visible = 6;
    Uuid target;
    std::string on_change;
    // Run time only, never saved.
    bool open = false;
    // Index of the first option shown; fractional while the list is dragged.
    float first_visible = 0;
};

struct InputField {
    bool interactable = true;
    std::string text;
    std::string placeholder = "Escribe...";
    float font_size = 26;
    // Code points; 0 is no limit.
    std::int32_t max_length = 0;
    bool password = false;
    core::Vec3 background{0.10f, 0.10f, 0.12f};
    core::Vec3 text_color{1, 1, 1};
    Uuid target;
    std::string on_change;
    std::string on_submit;
    // Run time only: byte indices into text (-1 for none) and the horizontal text scroll.
    std::int32_t caret = -1;
    std::int32_t anchor = -1;
    float text_scroll = 0;
};

struct ScrollView {
    bool vertical = true;
    bool horizontal = false;
    core::Vec2 scroll{0, 0};
    float wheel_speed = 60;
    bool inertia = true;
    float deceleration = 6;
    bool show_scrollbar = true;
    core::Vec3 background{0.08f, 0.08f, 0.10f};
    float background_alpha = 0;
    core::Vec3 scrollbar_color{0.60f, 0.60f, 0.65f};
    // Run time only: written by the layout every frame, and the speed inertia carries on.
    core::Vec2 content_size{0, 0};
    core::Vec2 velocity{0, 0};
};

struct EventTrigger {
    Uuid target;
    std::string on_hover;
    std::string on_exit;
    std::string on_click;
    std::string on_scroll;
    std::string on_right_click;
    std::string on_double_click;
    std::string on_drag_begin;
    std::string on_drag;
    std::string on_drag_end;
    std::string on_drop;
    float drag_threshold = 6;
};

void describeComponent(Canvas& c, ecs::PropertyVisitor& v);
void describeComponent(RectTransform& c, ecs::PropertyVisitor& v);
void describeComponent(Image& c, ecs::PropertyVisitor& v);
void describeComponent(Text& c, ecs::PropertyVisitor& v);
void describeComponent(Mask& c, ecs::PropertyVisitor& v);
void describeComponent(LayoutGroup& c, ecs::PropertyVisitor& v);
void describeComponent(Button& c, ecs::PropertyVisitor& v);
void describeComponent(Slider& c, ecs::PropertyVisitor& v);
void describeComponent(Toggle& c, ecs::PropertyVisitor& v);
void describeComponent(Dropdown& c, ecs::PropertyVisitor& v);
void describeComponent(InputField& c, ecs::PropertyVisitor& v);
void describeComponent(ScrollView& c, ecs::PropertyVisitor& v);
void describeComponent(EventTrigger& c, ecs::PropertyVisitor& v);

// Registers the thirteen UI types under their file names; a second call adds nothing.
void registerUiComponents();

} // namespace quorlan::ui
