// The process's one event pump. SDL keeps a single event queue for the whole process, so every
// pump (the main window's each frame, the loading window's during start-up) goes through here and
// hands each event to the window it belongs to: no pump swallows another window's events.
#pragma once

#include <cstdint>
#include <functional>

union SDL_Event;

namespace quorlan::platform {

using SdlEventHandler = std::function<void(const SDL_Event&)>;

enum class QuitHandling : std::uint8_t {
    Deliver, // a quit goes to every attached window (the main loop's pump)
    Repost,  // a quit is queued again and pumping stops (pumps inside start-up steps)
};

// Events of the SDL window `windowId` go to `handler`; events of no window (quit, devices) go to
// every attached handler. Attaching an id again replaces its handler.
void attachWindowEvents(std::uint32_t windowId, SdlEventHandler handler);
void detachWindowEvents(std::uint32_t windowId);

// Dispatches every pending event. Returns false when a quit ended the pump (Repost, or Deliver
// with no window attached); the quit is then still queued. Events of windows that nobody attached
// are dropped.
bool pumpEvents(QuitHandling quit);

} // namespace quorlan::platform
