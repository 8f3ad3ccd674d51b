// Up to four gamepads in the pad slots 0..3: SDL's game controllers, polled once a frame and
// diffed into pad events (buttons, then axes), and their vibration with the engine's own end
// times. Vibration is requested through the one process-wide entry point Gamepads::rumble.
#pragma once

#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quorlan::platform {

class Gamepads {
public:
    using EventSink = std::function<void(dm::Event&)>;
    using FocusQuery = std::function<bool()>;
    using Clock = std::function<double()>; // monotonic seconds
    using RumbleHandler = bool (*)(void* context, int pad, float low, float high, float seconds);

    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts the controller subsystem and installs this reader's rumble handler when none is
    // installed. Pad events go to `sink`; `focused` tells whether the window has the focus; an
    // empty clock is the steady clock. A reader already started is shut down first. false when
    // the controller subsystem cannot start (there are then no pads).
    bool start(EventSink sink, FocusQuery focused, Clock clock = {});
    // Stops the motors, closes the controllers and removes its rumble handler.
    void shutdown();
    // Expires vibrations, sends the neutral state once while unfocused, picks up new controllers
    // after a rescan request and sends the changes of every open pad.
    void poll();
    // New devices may have arrived.
    void requestRescan();
    // A device went away (SDL joystick instance id).
    void removeDevice(std::int32_t instanceId);

    // The handler behind rumble for this reader: pad -1 is every connected pad; seconds > 0 ends
    // the vibration that long after now, 0 keeps it until changed.
    bool setRumble(int pad, float low, float high, float seconds);
    // Applies every running vibration again, silenced while the window has no focus.
    void reapplyRumble();

    // Clamps the strengths to 0..1 and a negative duration to 0 and passes the request to the
    // installed handler; false when there is none.
    static bool rumble(int pad, float low, float high, float seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide rumble handler; a null function clears the context too.
void setRumbleHandler(Gamepads::RumbleHandler handler, void* context);
void* rumbleHandlerContext();

} // namespace quorlan::platform
