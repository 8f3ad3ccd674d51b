// The in-game UI runtime: one frame's input, the events widgets report, and the system that lays
// out, routes and draws the screen canvases once a frame. Entity ids kept across frames are stored
// without their world and tested for liveness at every use.
#pragma once

#include "ecs/EntityId.h"
#include "ui/Draw.h"
#include "ui/Layout.h"
#include "ui/WorldCanvas.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorlan::ecs {
class World;
}
namespace quorlan::platform {
class InputState;
}

namespace quorlan::ui {

struct UiInput {
    core::Vec2 pointer{-1, -1}; // view pixels; (-1, -1) when the UI has no pointer
    bool primaryDown = false;
    bool primaryPressed = false;
    bool primaryReleased = false;
    bool secondaryDown = false;
    bool secondaryPressed = false;
    bool secondaryReleased = false;
    bool doubleClick = false;
    std::string typedText;
    bool backspace = false;
    bool enter = false;
    float wheel = 0;
    bool left = false;
    bool right = false;
    bool home = false;
    bool end = false;
    bool deleteKey = false;
    bool shift = false;
    bool selectAll = false;
    bool copy = false;
    bool cut = false;
    bool paste = false;
    std::string clipboardText;
    std::function<void(const std::string&)> setClipboard;
    std::function<float(const std::string&, float)> measureText;
};

enum class UiEventKind : std::int32_t { Click = 0, Number = 1, Text = 2, Bool = 3, Pointer = 4 };

struct UiEvent {
    ecs::EntityId element = ecs::kNullEntity;
    ecs::EntityId target = ecs::kNullEntity;
    std::string method;
    UiEventKind kind = UiEventKind::Click;
    float number = 0;
    std::string text;
    bool flag = false;
    core::Vec2 position{0, 0};
    std::int32_t button = 0;
    ecs::EntityId other = ecs::kNullEntity;
};

// The JSON text a C++ script receives for an event.
std::string cppEventPayload(ecs::World& world, const UiEvent& event);

// The component's target when it names a live entity, else the element itself.
ecs::EntityId resolveEventTarget(ecs::World& world, ecs::EntityId element, const Uuid& target);

// ---- Text field editing (UTF-8 by bytes, limits in code points) ----

bool isCodePointBoundary(const std::string& text, std::int32_t offset);
std::int32_t previousBoundary(const std::string& text, std::int32_t offset);
std::int32_t nextBoundary(const std::string& text, std::int32_t offset);
std::int32_t countCodePoints(std::string_view text);

// The field being edited: its text, caret and anchor as byte offsets.
struct FieldEditState {
    std::string& text;
    std::int32_t& caret;
    std::int32_t& anchor;
    std::int32_t maxLength = 0;
};

// Deletes the selection when there is one; true when the text changed.
bool deleteFieldSelection(FieldEditState& edit);
// Filters, fits to the length limit and inserts at the caret; true when the text changed.
bool insertFieldText(FieldEditState& edit, std::string_view text, bool isPaste);

// One laid-out frame of screen canvases plus the pointer, keyboard and world-canvas state.
class UiSystem {
public:
    static constexpr ecs::EntityId kNone = ecs::kNullEntity;

    void update(ecs::World& world, float width, float height, const UiInput& input,
                bool pointerEnabled, float time);
    void reset();
    void blockGameInput(platform::InputState& input);
    std::vector<UiEvent> takeEvents();
    bool hitTest(ecs::World& world, float x, float y) const;
    std::optional<Rect> screenRect(ecs::EntityId entity) const;
    float canvasScale(ecs::World& world, ecs::EntityId entity) const;
    bool setFocus(ecs::World& world, ecs::EntityId entity);
    float scaleOf(ecs::EntityId entity) const;
    ecs::EntityId elementAt(float x, float y) const;
    // The dragged EventTrigger element while a drag runs and it is alive, else none.
    ecs::EntityId draggedElement(ecs::World& world) const;
    bool isTyping() const { return !ecs::isNoEntity(focused); }
    // Whether the loop should build the frame's keyboard input: a field has the focus, or a
    // dialogue box shows a running dialogue and waits for Enter, Space or a digit.
    bool wantsKeyboard(ecs::World& world) const;

    // Widget reactions shared by the pointer and the controller rays.
    void activate(ecs::World& world, ecs::EntityId entity);
    void setSliderFraction(ecs::World& world, ecs::EntityId entity, float t);
    Rect dropdownItemRect(const Rect& dropdownRect, const Dropdown& dropdown, int index) const;
    ecs::EntityId triggerAt(ecs::World& world, float x, float y, ecs::EntityId exclude) const;

    // Text fields.
    void placeCaret(ecs::World& world, ecs::EntityId entity, InputField& field,
                    const UiInput& input, bool extend);
    void editFocusedField(ecs::World& world, ecs::EntityId focusedEntity, InputField& field,
                          const UiInput& input, ecs::EntityId widgetUnderPointer);

    void buildDrawList(ecs::World& world, const std::vector<UiElementRect>& list,
                       const UiPointerState& pointer, const UiInput& input, bool dialogueInput,
                       float time, std::vector<UiDrawCmd>& out);

    // The world canvases: laid out in their own pixels, hit by the two rays, one draw list each.
    void updateWorldCanvases(ecs::World& world, const std::array<PointerRay, 2>& rays,
                             bool inputEnabled, float time);

    const std::vector<UiElementRect>& elements() const { return elements_; }
    const std::vector<UiDrawCmd>& drawList() const { return drawList_; }
    const std::vector<UiEvent>& queuedEvents() const { return events_; }

    // State read by the script API, the tests and the world pass.
    core::Vec2 viewSize{0, 0};
    float lastTime = -1;
    bool pointerOverUi = false;
    std::array<bool, 3> gameCapture{};
    ecs::EntityId focused = kNone;
    bool skipEnter = false;
    ecs::EntityId pressedElement = kNone;
    ecs::EntityId draggedSlider = kNone;
    ecs::EntityId openDropdown = kNone;
    bool listPressed = false, listDragged = false;
    float listPressY = 0, listLastY = 0;
    ecs::EntityId scrollDrag = kNone;
    bool scrollDragActive = false;
    core::Vec2 scrollDragStart{0, 0}, scrollDragLast{0, 0};
    ecs::EntityId hoveredTrigger = kNone;
    ecs::EntityId primaryTrigger = kNone, secondaryTrigger = kNone;
    ecs::EntityId dragTrigger = kNone;
    bool dragging = false;
    core::Vec2 dragStart{0, 0}, dragLast{0, 0};
    std::vector<WorldPanel> worldPanels;
    std::array<WorldPointerHit, 2> pointerHits{};
    std::array<WorldPointerPress, 2> pointerPresses{};

private:
    struct Frame; // the values one update passes between its routing steps

    const UiElementRect* recordOf(ecs::EntityId entity) const;
    void queue(UiEvent event) { events_.push_back(std::move(event)); }
    void routeDropdownList(ecs::World& world, const UiInput& input, Frame& frame);
    void routePointer(ecs::World& world, const UiInput& input, float dt, Frame& frame);
    void routeTriggerEvents(ecs::World& world, const UiInput& input, ecs::EntityId under,
                            bool blocked);
    void pushTriggerEvent(ecs::World& world, ecs::EntityId entity,
                          std::string EventTrigger::*handler, const UiInput& input,
                          std::int32_t button, ecs::EntityId other);
    void scrollInertia(ecs::World& world, float dt);

    std::vector<UiElementRect> elements_;
    std::vector<UiDrawCmd> drawList_;
    std::vector<UiEvent> events_;
};

} // namespace quorlan::ui
