// The player's main window over SDL: the surface the renderer presents into and the source of
// every keyboard, mouse, touch, pad, focus, size and drop event. Each event reaches the one
// stored event call-back as a dm::Event; the window also owns the gamepad reader and the cursor
// state (free, confined or locked).
#pragma once

#include "platform/Cursor.h"
#include "platform/Event.h"
#include "platform/Gamepads.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace quorlan::platform {

struct WindowDesc {
    std::string title;                       // UTF-8
    std::int32_t width = 1280, height = 720; // client size in pixels
    bool resizable = true;
    bool maximized = false; // only a resizable window starts maximized
    bool borderless = false;
    bool show = true; // show at once and start the gamepad reader
};

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Assigned by the owner before create. The event call-back sees every translated event;
    // the input hook sees every SDL event of this window first and returns true to consume it;
    // the caption test says whether a client point of a borderless window drags it. They may
    // destroy the window but must not delete the Window object.
    std::function<void(dm::Event&)> eventCallback;
    std::function<bool(const SDL_Event&)> inputHook;
    std::function<bool(std::int32_t x, std::int32_t y)> captionTest;

    // false, with the reason in `error` when given, when the window cannot be created.
    bool create(const WindowDesc& desc, std::string* error = nullptr);
    // Stops the pads, frees and shows the cursor and destroys the window.
    void destroy();
    // Dispatches every pending event, polls the pads and re-asserts the confinement.
    void pumpMessages();

    void setTitle(const std::string& title);
    void minimize();
    void toggleMaximize();
    bool isMaximized() const;
    // The window then sends CloseRequested from the pump.
    void requestClose();

    void setCursorLock(bool locked, std::optional<CursorRect> rect = std::nullopt);
    void setCursorConfine(bool confined, std::optional<CursorRect> rect = std::nullopt);
    void setCursorVisible(bool visible);

    std::int32_t clientWidth() const;
    std::int32_t clientHeight() const;
    bool focused() const;
    // From a successful create until a close request or destroy.
    bool isOpen() const;
    // The native window the renderer creates its surface on; null without a window.
    SDL_Window* hwnd() const;
    // Whether the native window can carry a Vulkan surface (headless drivers cannot).
    bool vulkanCapable() const;
    // Absent until a shown window is created.
    Gamepads* gamepads();

    // Puts a native window into a WindowMode (0..3) with the given client size; nothing for a
    // null window or when its monitor is unknown.
    static void applyDisplayMode(SDL_Window* windowHandle, int mode, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::platform
