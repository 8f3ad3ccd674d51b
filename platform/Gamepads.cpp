// Gamepads over SDL's game controller API. Each open controller owns one pad slot; its state is
// read once a frame and only the differences go out as events, so a resting stick costs nothing.
#include "platform/Gamepads.h"

#include "platform/InputState.h"
#include "platform/detail/SdlSystem.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quorlan::platform {
namespace {

constexpr Uint16 kSonyVendor = 0x054C;
// Axis drift below this is neither sent nor stored, so it accumulates until it counts.
constexpr float kAxisStep = 1.0f / 512.0f;

struct PadState {
    bool connected = false;
    std::array<bool, kPadButtonCount> buttons{};
    std::array<float, kPadAxisCount> axes{};
};

struct RumbleState {
    float low = 0, high = 0;
    double until = 0; // 0: no end
};

struct Slot {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
};

// Engine button order: a, b, x, y, lb, rb, ls, rs, start, back, up, down, left, right.
constexpr SDL_GameControllerButton kButtons[kPadButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

PadKind kindOf(SDL_GameControllerType type) {
    switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE:
        return PadKind::Xbox;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
        return PadKind::PlayStation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return PadKind::Nintendo;
    default:
        return PadKind::Generic;
    }
}

// Sticks are -1..1 with up positive; SDL's y grows downwards.
float stickValue(Sint16 raw, bool flip) {
    const float value = std::max(static_cast<float>(raw) / 32767.0f, -1.0f);
    return flip ? -value : value;
}

float triggerValue(Sint16 raw) {
    return std::clamp(static_cast<float>(raw) / 32767.0f, 0.0f, 1.0f);
}

PadState readState(SDL_GameController* controller) {
    PadState state;
    state.connected = true;
    for (int i = 0; i < kPadButtonCount; ++i) {
        state.buttons[i] = SDL_GameControllerGetButton(controller, kButtons[i]) != 0;
    }
    state.axes[0] =
        stickValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX), false);
    state.axes[1] =
        stickValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY), true);
    state.axes[2] =
        stickValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX), false);
    state.axes[3] =
        stickValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY), true);
    state.axes[4] =
        triggerValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.axes[5] =
        triggerValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    return state;
}

float strength(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

struct RumbleHandlerSlot {
    Gamepads::RumbleHandler handler = nullptr;
    void* context = nullptr;
};

RumbleHandlerSlot& rumbleHandlerSlot() {
    static RumbleHandlerSlot slot;
    return slot;
}

bool rumbleThroughReader(void* context, int pad, float low, float high, float seconds) {
    return static_cast<Gamepads*>(context)->setRumble(pad, low, high, seconds);
}

// QUORLAN_GAMEPAD_HID starting with "0" keeps Sony pads closed.
bool sonyPadsAllowed() {
    const char* value = std::getenv("QUORLAN_GAMEPAD_HID");
    return value == nullptr || value[0] != '0';
}

} // namespace

struct Gamepads::Impl {
    EventSink sink;
    FocusQuery focused;
    Clock clock;
    bool started = false;
    bool rescan = true;
    bool neutralSent = false;
    bool sonyPads = true;
    std::array<Slot, kPadCount> slots{};
    std::array<PadState, kPadCount> pads{};
    std::array<RumbleState, kPadCount> rumble{};
    std::vector<SDL_JoystickID> ignored;

    double now() const { return clock(); }
    bool hasFocus() const { return !focused || focused(); }

    void emit(dm::Event& event) {
        if (sink) {
            sink(event);
        }
    }

    void sendChanges(int pad, const PadState& next) {
        PadState& stored = pads[static_cast<std::size_t>(pad)];
        if (!stored.connected) {
            return;
        }
        for (int i = 0; i < kPadButtonCount; ++i) {
            if (next.buttons[i] == stored.buttons[i]) {
                continue;
            }
            stored.buttons[i] = next.buttons[i];
            dm::Event event = dm::makeEvent(next.buttons[i] ? dm::EventKind::PadButtonDown
                                                            : dm::EventKind::PadButtonUp);
            event.pad = static_cast<std::uint32_t>(pad);
            event.padButtonIndex = static_cast<std::uint8_t>(i);
            emit(event);
        }
        for (int i = 0; i < kPadAxisCount; ++i) {
            const float v = next.axes[i];
            const float s = stored.axes[i];
            const bool atRestOrEnd = (v == 0.0f || std::fabs(v) >= 1.0f) && v != s;
            if (!atRestOrEnd && std::fabs(v - s) < kAxisStep) {
                continue;
            }
            stored.axes[i] = v;
            dm::Event event = dm::makeEvent(dm::EventKind::PadAxisChanged);
            event.pad = static_cast<std::uint32_t>(pad);
            event.padAxisIndex = static_cast<std::uint8_t>(i);
            event.axisValue = v;
            emit(event);
        }
    }

    void apply(int pad) {
        const Slot& slot = slots[static_cast<std::size_t>(pad)];
        if (slot.controller == nullptr) {
            return;
        }
        // Silenced, not forgotten, while unfocused: the vibration resumes on focus gain.
        const RumbleState& state = rumble[static_cast<std::size_t>(pad)];
        const bool on = hasFocus();
        const auto low = static_cast<Uint16>(std::lround(strength(on ? state.low : 0) * 65535));
        const auto high = static_cast<Uint16>(std::lround(strength(on ? state.high : 0) * 65535));
        // Duration 0: the engine ends vibrations itself, by its own clock.
        SDL_GameControllerRumble(slot.controller, low, high, 0);
    }

    void disconnect(int pad) {
        const auto index = static_cast<std::size_t>(pad);
        rumble[index] = {};
        if (pads[index].connected) {
            sendChanges(pad, PadState{true, {}, {}});
            pads[index].connected = false;
            dm::Event event = dm::makeEvent(dm::EventKind::PadDisconnected);
            event.pad = static_cast<std::uint32_t>(pad);
            emit(event);
        }
        if (slots[index].controller != nullptr) {
            SDL_GameControllerClose(slots[index].controller);
        }
        slots[index] = {};
        rescan = true; // a pad waiting for a free slot may take this one
    }

    bool isOpen(SDL_JoystickID instance) const {
        return std::any_of(slots.begin(), slots.end(),
                           [&](const Slot& slot) { return slot.instance == instance; });
    }

    bool isIgnored(SDL_JoystickID instance) const {
        return std::find(ignored.begin(), ignored.end(), instance) != ignored.end();
    }

    void scan() {
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
            if (instance < 0 || isOpen(instance) || isIgnored(instance)) {
                continue;
            }
            if (!SDL_IsGameController(index) ||
                (!sonyPads && SDL_JoystickGetDeviceVendor(index) == kSonyVendor)) {
                ignored.push_back(instance);
                continue;
            }
            const auto free = std::find_if(pads.begin(), pads.end(),
                                           [](const PadState& pad) { return !pad.connected; });
            if (free == pads.end()) {
                return; // a disconnect frees a slot and rescans
            }
            SDL_GameController* controller = SDL_GameControllerOpen(index);
            if (controller == nullptr) {
                continue;
            }
            const auto pad = static_cast<int>(free - pads.begin());
            slots[static_cast<std::size_t>(pad)] = {controller, instance};
            *free = PadState{};
            free->connected = true;
            rumble[static_cast<std::size_t>(pad)] = {};
            dm::Event event = dm::makeEvent(dm::EventKind::PadConnected);
            event.pad = static_cast<std::uint32_t>(pad);
            event.padKind = kindOf(SDL_GameControllerGetType(controller));
            emit(event);
        }
    }
};

Gamepads::Gamepads() : impl_(std::make_unique<Impl>()) {}

Gamepads::~Gamepads() {
    shutdown();
}

bool Gamepads::start(EventSink sink, FocusQuery focused, Clock clock) {
    shutdown();
    if (!detail::startSdl(detail::SdlPart::GameController)) {
        return false;
    }
    Impl& impl = *impl_;
    impl = Impl{};
    impl.sink = std::move(sink);
    impl.focused = std::move(focused);
    impl.clock = clock ? std::move(clock) : [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    impl.sonyPads = sonyPadsAllowed();
    impl.started = true;
    if (rumbleHandlerSlot().handler == nullptr) {
        setRumbleHandler(&rumbleThroughReader, this);
    }
    return true;
}

void Gamepads::shutdown() {
    Impl& impl = *impl_;
    if (!impl.started) {
        return;
    }
    for (int pad = 0; pad < kPadCount; ++pad) {
        RumbleState& state = impl.rumble[static_cast<std::size_t>(pad)];
        if (state.low > 0 || state.high > 0) {
            state = {};
            impl.apply(pad);
        }
    }
    for (Slot& slot : impl.slots) {
        if (slot.controller != nullptr) {
            SDL_GameControllerClose(slot.controller);
        }
        slot = {};
    }
    if (rumbleHandlerContext() == this) {
        setRumbleHandler(nullptr, nullptr);
    }
    impl.started = false;
    detail::stopSdl(detail::SdlPart::GameController);
}

void Gamepads::poll() {
    Impl& impl = *impl_;
    if (!impl.started) {
        return;
    }
    const double now = impl.now();
    for (int pad = 0; pad < kPadCount; ++pad) {
        RumbleState& state = impl.rumble[static_cast<std::size_t>(pad)];
        if (state.until > 0 && now >= state.until) {
            state = {};
            impl.apply(pad);
        }
    }
    if (!impl.hasFocus()) {
        if (!impl.neutralSent) {
            for (int pad = 0; pad < kPadCount; ++pad) {
                impl.sendChanges(pad, PadState{true, {}, {}});
            }
            impl.neutralSent = true;
        }
        return;
    }
    impl.neutralSent = false;
    for (int pad = 0; pad < kPadCount; ++pad) {
        SDL_GameController* controller = impl.slots[static_cast<std::size_t>(pad)].controller;
        if (controller != nullptr && !SDL_GameControllerGetAttached(controller)) {
            impl.disconnect(pad);
        }
    }
    if (impl.rescan) {
        impl.rescan = false;
        impl.scan();
    }
    for (int pad = 0; pad < kPadCount; ++pad) {
        SDL_GameController* controller = impl.slots[static_cast<std::size_t>(pad)].controller;
        if (controller != nullptr) {
            impl.sendChanges(pad, readState(controller));
        }
    }
}

void Gamepads::requestRescan() {
    impl_->rescan = true;
}

void Gamepads::removeDevice(std::int32_t instanceId) {
    Impl& impl = *impl_;
    std::erase(impl.ignored, instanceId);
    for (int pad = 0; pad < kPadCount; ++pad) {
        if (impl.slots[static_cast<std::size_t>(pad)].instance == instanceId) {
            impl.disconnect(pad);
        }
    }
}

bool Gamepads::setRumble(int pad, float low, float high, float seconds) {
    Impl& impl = *impl_;
    if (!impl.started) {
        return false;
    }
    const bool timed = std::isfinite(seconds) && seconds > 0;
    const RumbleState state{strength(low), strength(high), timed ? impl.now() + seconds : 0.0};
    if (pad < 0) {
        bool any = false;
        for (int p = 0; p < kPadCount; ++p) {
            if (impl.pads[static_cast<std::size_t>(p)].connected) {
                impl.rumble[static_cast<std::size_t>(p)] = state;
                impl.apply(p);
                any = true;
            }
        }
        return any;
    }
    if (pad >= kPadCount || !impl.pads[static_cast<std::size_t>(pad)].connected) {
        return false;
    }
    impl.rumble[static_cast<std::size_t>(pad)] = state;
    impl.apply(pad);
    return true;
}

void Gamepads::reapplyRumble() {
    Impl& impl = *impl_;
    if (!impl.started) {
        return;
    }
    for (int pad = 0; pad < kPadCount; ++pad) {
        const RumbleState& state = impl.rumble[static_cast<std::size_t>(pad)];
        if (state.low > 0 || state.high > 0) {
            impl.apply(pad);
        }
    }
}

bool Gamepads::rumble(int pad, float low, float high, float seconds) {
    const RumbleHandlerSlot& slot = rumbleHandlerSlot();
    if (slot.handler == nullptr) {
        return false;
    }
    const float duration = std::isnan(seconds) ? 0.0f : std::max(seconds, 0.0f);
    return slot.handler(slot.context, pad, strength(low), strength(high), duration);
}

void setRumbleHandler(Gamepads::RumbleHandler handler, void* context) {
    rumbleHandlerSlot() = {handler, handler != nullptr ? context : nullptr};
}

void* rumbleHandlerContext() {
    return rumbleHandlerSlot().context;
}

} // namespace quorlan::platform
