// Roles of touches, the virtual joystick, look drags, taps and button bindings.
#include "platform/TouchControls.h"

#include "platform/KeyNames.h"
#include "platform/detail/AsciiText.h"

#include <algorithm>
#include <cmath>

namespace quorlan::platform {
namespace {

constexpr float kJoystickRadius = 64.0f;
constexpr float kButtonRadius = 34.0f;
constexpr float kButtonHitFactor = 1.25f;
constexpr float kJoystickAreaFraction = 0.45f; // of the screen width, from the left
constexpr float kStickDeadZone = 0.12f;
constexpr float kLookGain = 1.6f;
constexpr double kTapSeconds = 0.3;
constexpr float kTapTravel = 14.0f;
// Ended by the controls, not by the finger: never a tap.
constexpr double kForcedEndTime = 1000000000.0;

dm::Event mouseEvent(dm::EventKind kind, std::uint8_t button, float x, float y) {
    dm::Event event = dm::makeEvent(kind);
    event.button = button;
    event.x = x;
    event.y = y;
    return event;
}

// "mouse" followed by a number selects a mouse button; the number reads like atoi but saturates.
int mouseButtonOf(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        value = std::min(value * 10 + (rest[i] - '0'), 1000);
    }
    return std::clamp(negative ? -value : value, 0, 4);
}

void pressBinding(std::string_view action, bool press, std::vector<dm::Event>& out) {
    const std::string lower = detail::toLowerAscii(action);
    if (lower.size() > 4 && lower.starts_with("mouse")) {
        const int button = mouseButtonOf(std::string_view(lower).substr(5));
        out.push_back(
            mouseEvent(press ? dm::EventKind::MouseButtonDown : dm::EventKind::MouseButtonUp,
                       static_cast<std::uint8_t>(button), 0, 0));
        return;
    }
    const std::uint16_t key = parseKeyName(lower);
    if (key != 0) {
        dm::Event event = dm::makeEvent(press ? dm::EventKind::KeyDown : dm::EventKind::KeyUp);
        event.key = key;
        out.push_back(event);
    }
}

} // namespace

void TouchControls::setLayout(const TouchLayout& layout) {
    layout_ = layout;
}

bool TouchControls::setButtonVisible(std::string_view label, bool visible) {
    bool matched = false;
    for (TouchButton& button : layout_.buttons) {
        if (detail::equalsIgnoringCase(button.label, label)) {
            button.visible = visible;
            matched = true;
        }
    }
    return matched;
}

void TouchControls::setScreen(float width, float height, float uiScale) {
    // A NaN fails every comparison; std::max keeps the floor then.
    screenWidth_ = std::max(1.0f, std::isnan(width) ? 1.0f : width);
    screenHeight_ = std::max(1.0f, std::isnan(height) ? 1.0f : height);
    uiScale_ = std::max(0.25f, std::isnan(uiScale) ? 0.25f : uiScale);
}

float TouchControls::joystickRadius() const {
    return uiScale_ * kJoystickRadius * layout_.scale;
}

float TouchControls::buttonRadius(const TouchButton& button) const {
    return uiScale_ * kButtonRadius * layout_.scale * button.size;
}

void TouchControls::updateJoystick(float x, float y) {
    const float r = joystickRadius();
    const float vx = (x - stickCentre_.x) / r;
    const float vy = (stickCentre_.y - y) / r; // y up
    const float m = std::sqrt(vx * vx + vy * vy);
    if (m > 1.0f) {
        // The centre follows a finger that pulls beyond the ring.
        stickCentre_.x += (vx / m) * r * (m - 1.0f);
        stickCentre_.y -= (vy / m) * r * (m - 1.0f);
        stickValue_ = {vx / m, vy / m};
    } else if (m < kStickDeadZone) {
        stickValue_ = {0, 0};
    } else {
        stickValue_ = {vx, vy};
    }
}

void TouchControls::touchDown(const dm::Event& event, double now, std::vector<dm::Event>& out) {
    ActiveTouch touch;
    touch.id = event.touchId;
    touch.x = touch.startX = event.x;
    touch.y = touch.startY = event.y;
    touch.startTime = now;
    const bool overUi = pointerOverUi && pointerOverUi(event.x, event.y);
    if (!overUi && layout_.enabled) {
        const TouchButton* hit = nullptr;
        float best = 0;
        for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
            const TouchButton& button = layout_.buttons[i];
            if (!button.visible) {
                continue;
            }
            const float distance =
                std::hypot(event.x - button.x * screenWidth_, event.y - button.y * screenHeight_);
            if (distance <= buttonRadius(button) * kButtonHitFactor &&
                (hit == nullptr || distance < best)) {
                hit = &button;
                best = distance;
                touch.buttonIndex = i;
            }
        }
        if (hit != nullptr) {
            touch.role = TouchRole::Button;
            touch.binding = hit->action;
            pressBinding(touch.binding, true, out);
            activeTouches_.push_back(std::move(touch));
            return;
        }
        const bool joystickTaken =
            std::any_of(activeTouches_.begin(), activeTouches_.end(),
                        [](const ActiveTouch& t) { return t.role == TouchRole::Joystick; });
        if (layout_.joystick && event.x < kJoystickAreaFraction * screenWidth_ && !joystickTaken) {
            const float r = joystickRadius();
            touch.role = TouchRole::Joystick;
            stickCentre_ = {std::min(std::max(event.x, r), screenWidth_ - r),
                            std::min(std::max(event.y, r), screenHeight_ - r)};
            updateJoystick(event.x, event.y);
            activeTouches_.push_back(std::move(touch));
            return;
        }
        if (layout_.look) {
            touch.role = TouchRole::Look;
            activeTouches_.push_back(std::move(touch));
            return;
        }
    }
    const bool pointerTaken =
        std::any_of(activeTouches_.begin(), activeTouches_.end(),
                    [](const ActiveTouch& t) { return t.role == TouchRole::Pointer; });
    if (pointerTaken) {
        return;
    }
    touch.role = TouchRole::Pointer;
    out.push_back(mouseEvent(dm::EventKind::MouseMoved, 0, event.x, event.y));
    out.push_back(mouseEvent(dm::EventKind::MouseButtonDown, 0, event.x, event.y));
    activeTouches_.push_back(std::move(touch));
}

void TouchControls::handleTouch(const dm::Event& event, double now, std::vector<dm::Event>& out) {
    if (event.kind == dm::EventKind::TouchDown) {
        touchDown(event, now, out);
        return;
    }
    if (event.kind != dm::EventKind::TouchMoved && event.kind != dm::EventKind::TouchUp) {
        return;
    }
    auto found = std::find_if(activeTouches_.begin(), activeTouches_.end(),
                              [&](const ActiveTouch& t) { return t.id == event.touchId; });
    if (found == activeTouches_.end()) {
        return;
    }
    if (event.kind == dm::EventKind::TouchUp) {
        endTouch(static_cast<std::size_t>(found - activeTouches_.begin()), event.x, event.y, now,
                 out);
        return;
    }
    ActiveTouch& touch = *found;
    const float dx = event.x - touch.x;
    const float dy = event.y - touch.y;
    touch.travelled += std::hypot(dx, dy);
    touch.x = event.x;
    touch.y = event.y;
    switch (touch.role) {
    case TouchRole::Pointer: {
        dm::Event moved = mouseEvent(dm::EventKind::MouseMoved, 0, event.x, event.y);
        moved.dx = dx;
        moved.dy = dy;
        out.push_back(moved);
        break;
    }
    case TouchRole::Look: {
        dm::Event look = dm::makeEvent(dm::EventKind::RawMouseDelta);
        const float gain = layout_.sensitivity / uiScale_ * kLookGain;
        look.dx = dx * gain;
        look.dy = dy * gain;
        out.push_back(look);
        break;
    }
    case TouchRole::Joystick:
        updateJoystick(event.x, event.y);
        break;
    case TouchRole::Button:
        break; // a button stays held when the finger slides off it
    }
}

bool TouchControls::bindingHeldByOther(std::size_t index) const {
    for (std::size_t i = 0; i < activeTouches_.size(); ++i) {
        const ActiveTouch& other = activeTouches_[i];
        if (i != index && other.role == TouchRole::Button &&
            detail::equalsIgnoringCase(other.binding, activeTouches_[index].binding)) {
            return true;
        }
    }
    return false;
}

void TouchControls::endTouch(std::size_t index, float x, float y, double now,
                             std::vector<dm::Event>& out) {
    ActiveTouch& touch = activeTouches_[index];
    touch.travelled += std::hypot(x - touch.x, y - touch.y);
    touch.x = x;
    touch.y = y;
    switch (touch.role) {
    case TouchRole::Joystick:
        stickValue_ = {0, 0};
        break;
    case TouchRole::Look:
        if (now - touch.startTime <= kTapSeconds && touch.travelled <= uiScale_ * kTapTravel &&
            layout_.tapClicks) {
            out.push_back(mouseEvent(dm::EventKind::MouseMoved, 0, x, y));
            out.push_back(mouseEvent(dm::EventKind::MouseButtonDown, 0, x, y));
            out.push_back(mouseEvent(dm::EventKind::MouseButtonUp, 0, x, y));
        }
        break;
    case TouchRole::Button:
        // The binding pressed at touch-down is the one to release, whatever the layout holds
        // now: a button removed or replaced while held must not leave its key down.
        if (!bindingHeldByOther(index)) {
            pressBinding(touch.binding, false, out);
        }
        break;
    case TouchRole::Pointer:
        out.push_back(mouseEvent(dm::EventKind::MouseButtonUp, 0, x, y));
        break;
    }
    activeTouches_.erase(activeTouches_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool TouchControls::roleEnabled(const ActiveTouch& touch) const {
    switch (touch.role) {
    case TouchRole::Joystick:
        return layout_.enabled && layout_.joystick;
    case TouchRole::Look:
        return layout_.enabled && layout_.look;
    case TouchRole::Button:
        return layout_.enabled && touch.buttonIndex < layout_.buttons.size() &&
               layout_.buttons[touch.buttonIndex].visible &&
               detail::equalsIgnoringCase(layout_.buttons[touch.buttonIndex].action, touch.binding);
    case TouchRole::Pointer:
        return true;
    }
    return true;
}

void TouchControls::releaseDisabled(std::vector<dm::Event>& out) {
    std::size_t i = 0;
    while (i < activeTouches_.size()) {
        if (roleEnabled(activeTouches_[i])) {
            ++i;
            continue;
        }
        const ActiveTouch& touch = activeTouches_[i];
        endTouch(i, touch.x, touch.y, kForcedEndTime, out);
    }
}

void TouchControls::releaseAll(std::vector<dm::Event>& out) {
    while (!activeTouches_.empty()) {
        const ActiveTouch& touch = activeTouches_.back();
        endTouch(activeTouches_.size() - 1, touch.x, touch.y, kForcedEndTime, out);
    }
    stickValue_ = {0, 0};
}

JoystickVisual TouchControls::joystickVisual() const {
    JoystickVisual visual;
    const float r = joystickRadius();
    visual.radius = r;
    visual.active = std::any_of(activeTouches_.begin(), activeTouches_.end(),
                                [](const ActiveTouch& t) { return t.role == TouchRole::Joystick; });
    if (visual.active) {
        visual.baseX = stickCentre_.x;
        visual.baseY = stickCentre_.y;
    } else {
        visual.baseX = std::max(1.6f * r, 0.14f * screenWidth_);
        visual.baseY = screenHeight_ - std::max(1.6f * r, 0.24f * screenHeight_);
    }
    visual.knobX = visual.baseX + r * stickValue_.x;
    visual.knobY = visual.baseY - r * stickValue_.y;
    return visual;
}

bool TouchControls::buttonHeld(std::uint64_t index) const {
    return std::any_of(activeTouches_.begin(), activeTouches_.end(), [&](const ActiveTouch& t) {
        return t.role == TouchRole::Button && t.buttonIndex == index;
    });
}

const ActiveTouch* TouchControls::findTouch(std::int32_t id) const {
    for (const ActiveTouch& touch : activeTouches_) {
        if (touch.id == id) {
            return &touch;
        }
    }
    return nullptr;
}

} // namespace quorlan::platform
