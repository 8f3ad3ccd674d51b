// The on-screen touch controls at run time: each touch takes one role (a button, the joystick,
// the look area or the pointer) and turns into the key, mouse and look events that the input
// state reads, plus the joystick value and the geometry for drawing.
#pragma once

#include "core/Math.h"
#include "platform/Event.h"
#include "platform/TouchLayout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorlan::platform {

enum class TouchRole : std::uint8_t { Joystick = 0, Look = 1, Button = 2, Pointer = 3 };

struct ActiveTouch {
    std::int32_t id = 0;
    TouchRole role = TouchRole::Look;
    std::uint64_t buttonIndex = 0;
    std::string binding; // the action a button touch pressed, released at its end
    float x = 0, y = 0;
    float startX = 0, startY = 0;
    double startTime = 0;
    float travelled = 0; // length of the path moved so far
};

struct JoystickVisual {
    bool active = false;
    float baseX = 0, baseY = 0;
    float knobX = 0, knobY = 0;
    float radius = 0;
};

class TouchControls {
public:
    // Whether a point (client pixels) lies on the game's UI; such touches act as the mouse.
    std::function<bool(float x, float y)> pointerOverUi;

    void setLayout(const TouchLayout& layout);
    const TouchLayout& layout() const { return layout_; }
    void setEnabled(bool enabled) { layout_.enabled = enabled; }
    void setJoystickEnabled(bool enabled) { layout_.joystick = enabled; }
    void setLookEnabled(bool enabled) { layout_.look = enabled; }
    // Every button whose label matches ignoring case; true when one matched.
    bool setButtonVisible(std::string_view label, bool visible);
    // Width and height at least 1, the UI scale at least 0.25.
    void setScreen(float width, float height, float uiScale);

    // One TouchDown, TouchMoved or TouchUp; the events it makes are appended to `out`.
    void handleTouch(const dm::Event& event, double now, std::vector<dm::Event>& out);
    // Ends the touches whose control has been switched off.
    void releaseDisabled(std::vector<dm::Event>& out);
    // Ends every touch and zeroes the joystick.
    void releaseAll(std::vector<dm::Event>& out);

    float joystickRadius() const;
    float buttonRadius(const TouchButton& button) const;
    JoystickVisual joystickVisual() const;
    bool buttonHeld(std::uint64_t index) const;
    const ActiveTouch* findTouch(std::int32_t id) const;
    bool roleEnabled(const ActiveTouch& touch) const;

    core::Vec2 stickValue() const { return stickValue_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    float uiScale() const { return uiScale_; }

private:
    void touchDown(const dm::Event& event, double now, std::vector<dm::Event>& out);
    void endTouch(std::size_t index, float x, float y, double now, std::vector<dm::Event>& out);
    void updateJoystick(float x, float y);
    bool bindingHeldByOther(std::size_t index) const;

    TouchLayout layout_;
    float screenWidth_ = 1280.0f;
    float screenHeight_ = 720.0f;
    float uiScale_ = 1.0f;
    std::vector<ActiveTouch> activeTouches_;
    core::Vec2 stickCentre_;
    core::Vec2 stickValue_;
};

} // namespace quorlan::platform
