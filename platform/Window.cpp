// The main window over SDL. Its events come from the process's event pump, pass the input hook,
// are translated once into engine events and, after the window's own bookkeeping (focus, size,
// cursor, rumble), reach the event call-back.
#include "platform/Window.h"

#include "platform/EventPump.h"
#include "platform/detail/SdlDisplay.h"
#include "platform/detail/SdlSystem.h"
#include "platform/detail/SdlTranslate.h"
#include "platform/detail/WindowFrame.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quorlan::platform {
namespace {

// QUORLAN_NO_ACTIVATE starting with "1" shows the window without taking the focus.
bool noActivateRequested() {
    const char* value = std::getenv("QUORLAN_NO_ACTIVATE");
    return value != nullptr && value[0] == '1';
}

SDL_HitTestResult sdlHitResult(detail::HitArea area) {
    using detail::HitArea;
    switch (area) {
    case HitArea::Caption:
        return SDL_HITTEST_DRAGGABLE;
    case HitArea::Left:
        return SDL_HITTEST_RESIZE_LEFT;
    case HitArea::Right:
        return SDL_HITTEST_RESIZE_RIGHT;
    case HitArea::Top:
        return SDL_HITTEST_RESIZE_TOP;
    case HitArea::Bottom:
        return SDL_HITTEST_RESIZE_BOTTOM;
    case HitArea::TopLeft:
        return SDL_HITTEST_RESIZE_TOPLEFT;
    case HitArea::TopRight:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HitArea::BottomLeft:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HitArea::BottomRight:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case HitArea::Client:
        break;
    }
    return SDL_HITTEST_NORMAL;
}

} // namespace

struct Window::Impl final : CursorBackend {
    explicit Impl(Window& owner) : owner(owner) {}

    Window& owner;
    SDL_Window* window = nullptr;
    std::uint32_t windowId = 0;
    bool open = false;
    bool vulkan = false;
    detail::TranslateState input;
    CursorControl cursor{*this};
    std::unique_ptr<Gamepads> gamepads;
    float scale = 1.0f;

    // CursorBackend over SDL.
    CursorRect clientRect() const override { return {0, 0, input.clientWidth, input.clientHeight}; }
    bool hasFocus() const override { return input.focused; }
    bool setRelativeMotion(bool on) override {
        return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
    }
    void setClip(const CursorRect* rect) override {
        if (rect == nullptr) {
            SDL_SetWindowMouseRect(window, nullptr);
            return;
        }
        const SDL_Rect area{rect->left, rect->top, rect->right - rect->left,
                            rect->bottom - rect->top};
        SDL_SetWindowMouseRect(window, &area);
    }
    bool currentClip(CursorRect& rect) const override {
        const SDL_Rect* area = SDL_GetWindowMouseRect(window);
        if (area == nullptr) {
            return false;
        }
        rect = {area->x, area->y, area->x + area->w, area->y + area->h};
        return true;
    }
    void warpInWindow(std::int32_t x, std::int32_t y) override {
        SDL_WarpMouseInWindow(window, x, y);
    }
    bool desktopPointer(std::int32_t& x, std::int32_t& y) const override {
        SDL_GetGlobalMouseState(&x, &y);
        return true;
    }
    void warpOnDesktop(std::int32_t x, std::int32_t y) override { SDL_WarpMouseGlobal(x, y); }
    void showCursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

    void emit(dm::Event& event) {
        if (owner.eventCallback) {
            owner.eventCallback(event);
        }
    }

    void fillDropPoint(dm::Event& drop) const {
        int mouseX = 0, mouseY = 0, windowX = 0, windowY = 0;
        SDL_GetGlobalMouseState(&mouseX, &mouseY);
        SDL_GetWindowPosition(window, &windowX, &windowY);
        const int x = mouseX - windowX;
        const int y = mouseY - windowY;
        if (x >= 0 && y >= 0 && x < input.clientWidth && y < input.clientHeight) {
            drop.windowX = x;
            drop.windowY = y;
            drop.x = static_cast<float>(x);
            drop.y = static_cast<float>(y);
        }
    }

    // The window's own reaction to an event, around handing it to the owner.
    void deliver(dm::Event& event) {
        switch (event.kind) {
        case dm::EventKind::FocusGained:
        case dm::EventKind::FocusLost:
            if (event.kind == dm::EventKind::FocusGained) {
                cursor.focusGained();
            } else {
                cursor.focusLost();
            }
            if (gamepads) {
                gamepads->reapplyRumble(); // silenced while unfocused
            }
            emit(event);
            break;
        case dm::EventKind::Resized:
            cursor.resized();
            emit(event);
            break;
        case dm::EventKind::Moved:
            cursor.moved();
            emit(event);
            break;
        case dm::EventKind::CloseRequested:
            emit(event);
            open = false; // the owner decides when the window goes
            break;
        case dm::EventKind::MouseButtonDown:
            SDL_CaptureMouse(SDL_TRUE);
            emit(event);
            break;
        case dm::EventKind::MouseButtonUp:
            SDL_CaptureMouse(SDL_FALSE);
            emit(event);
            break;
        case dm::EventKind::FilesDropped:
            fillDropPoint(event);
            emit(event);
            break;
        default:
            emit(event);
            break;
        }
    }

    void handleSdlEvent(const SDL_Event& event) {
        if (owner.inputHook && owner.inputHook(event)) {
            return;
        }
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_JOYDEVICEADDED:
            if (gamepads) {
                gamepads->requestRescan();
            }
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (gamepads) {
                gamepads->removeDevice(event.cdevice.which);
            }
            return;
        case SDL_JOYDEVICEREMOVED:
            if (gamepads) {
                gamepads->removeDevice(event.jdevice.which);
            }
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                displayChanged(event.window.data1);
                return;
            }
            break;
        default:
            break;
        }
        input.cursorLocked = cursor.locked();
        // Local: the owner's call-back may pump again from inside.
        std::vector<dm::Event> events;
        detail::translateEvent(event, input, events);
        for (dm::Event& translated : events) {
            deliver(translated);
        }
    }

    void displayChanged(int display) {
        const float next = detail::displayScale(display);
        if (next == scale) {
            return;
        }
        scale = next;
        dm::Event event = dm::makeEvent(dm::EventKind::DpiChanged);
        event.scale = next;
        emit(event);
    }

    static SDL_HitTestResult hitTest(SDL_Window* window, const SDL_Point* point, void* data) {
        const Impl& impl = *static_cast<const Impl*>(data);
        const bool maximized = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
        const bool caption = impl.owner.captionTest && impl.owner.captionTest(point->x, point->y);
        return sdlHitResult(detail::borderlessHitTest(point->x, point->y, impl.input.clientWidth,
                                                      impl.input.clientHeight, maximized, caption));
    }

    SDL_Window* createNative(const WindowDesc& desc, bool noActivate) {
        Uint32 flags = SDL_WINDOW_VULKAN;
        if (desc.resizable) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        if (desc.borderless) {
            flags |= SDL_WINDOW_BORDERLESS;
        }
        flags |= desc.show ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        const bool maximize = desc.show && desc.maximized && desc.resizable;
        int x = SDL_WINDOWPOS_UNDEFINED;
        int y = SDL_WINDOWPOS_UNDEFINED;
        int width = std::max(1, desc.width);
        int height = std::max(1, desc.height);
        if (maximize && !noActivate) {
            flags |= SDL_WINDOW_MAXIMIZED;
        } else if (maximize) {
            // Maximizing would take the focus; filling the work area does not.
            SDL_Rect area;
            if (SDL_GetDisplayUsableBounds(0, &area) == 0) {
                x = area.x;
                y = area.y;
                width = area.w;
                height = area.h;
            }
        }
        SDL_Window* created = SDL_CreateWindow(desc.title.c_str(), x, y, width, height, flags);
        vulkan = created != nullptr;
        if (created == nullptr) {
            // Headless video drivers have no Vulkan surfaces; the renderer then draws offscreen.
            created = SDL_CreateWindow(desc.title.c_str(), x, y, width, height,
                                       flags & ~static_cast<Uint32>(SDL_WINDOW_VULKAN));
        }
        return created;
    }
};

Window::Window() : impl_(std::make_unique<Impl>(*this)) {}

Window::~Window() {
    destroy();
}

bool Window::create(const WindowDesc& desc, std::string* error) {
    destroy();
    if (!detail::startSdl(detail::SdlPart::Video, error)) {
        return false;
    }
    Impl& impl = *impl_;
    const bool noActivate = desc.show && noActivateRequested();
    std::string previousHint;
    if (noActivate) {
        if (const char* hint = SDL_GetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN)) {
            previousHint = hint;
        }
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    }
    impl.window = impl.createNative(desc, noActivate);
    if (noActivate) {
        if (previousHint.empty()) {
            SDL_ResetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN);
        } else {
            SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, previousHint.c_str());
        }
    }
    if (impl.window == nullptr) {
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        detail::stopSdl(detail::SdlPart::Video);
        return false;
    }
    impl.windowId = SDL_GetWindowID(impl.window);
    impl.input = {};
    impl.input.clientWidth = std::max(1, desc.width);
    impl.input.clientHeight = std::max(1, desc.height);
    if (!desc.show) {
        SDL_GetWindowSize(impl.window, &impl.input.clientWidth, &impl.input.clientHeight);
    }
    impl.input.focused = (SDL_GetWindowFlags(impl.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    impl.open = true;
    impl.scale = detail::displayScale(SDL_GetWindowDisplayIndex(impl.window));
    if (desc.borderless) {
        SDL_SetWindowHitTest(impl.window, &Impl::hitTest, &impl);
    }
    attachWindowEvents(impl.windowId,
                       [&impl](const SDL_Event& event) { impl.handleSdlEvent(event); });
    if (desc.show) {
        impl.gamepads = std::make_unique<Gamepads>();
        impl.gamepads->start([&impl](dm::Event& event) { impl.emit(event); },
                             [&impl] { return impl.input.focused; });
    }
    return true;
}

void Window::destroy() {
    Impl& impl = *impl_;
    if (impl.gamepads) {
        impl.gamepads->shutdown();
        impl.gamepads.reset();
    }
    if (impl.window != nullptr) {
        impl.cursor.release();
        detachWindowEvents(impl.windowId);
        SDL_DestroyWindow(impl.window);
        impl.window = nullptr;
        impl.windowId = 0;
        detail::stopSdl(detail::SdlPart::Video);
    }
    impl.open = false;
}

void Window::pumpMessages() {
    Impl& impl = *impl_;
    if (impl.window == nullptr) {
        return;
    }
    pumpEvents(QuitHandling::Deliver);
    if (impl.gamepads) {
        impl.gamepads->poll();
    }
    impl.cursor.reassert();
}

void Window::setTitle(const std::string& title) {
    if (impl_->window != nullptr) {
        SDL_SetWindowTitle(impl_->window, title.c_str());
    }
}

void Window::minimize() {
    if (impl_->window != nullptr) {
        SDL_MinimizeWindow(impl_->window);
    }
}

void Window::toggleMaximize() {
    if (impl_->window == nullptr) {
        return;
    }
    if (isMaximized()) {
        SDL_RestoreWindow(impl_->window);
    } else {
        SDL_MaximizeWindow(impl_->window);
    }
}

bool Window::isMaximized() const {
    return impl_->window != nullptr &&
           (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void Window::requestClose() {
    if (impl_->window == nullptr) {
        return;
    }
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = impl_->windowId;
    SDL_PushEvent(&event);
}

void Window::setCursorLock(bool locked, std::optional<CursorRect> rect) {
    if (impl_->window != nullptr) {
        impl_->cursor.setLock(locked, rect);
    }
}

void Window::setCursorConfine(bool confined, std::optional<CursorRect> rect) {
    if (impl_->window != nullptr) {
        impl_->cursor.setConfine(confined, rect);
    }
}

void Window::setCursorVisible(bool visible) {
    if (impl_->window != nullptr) {
        impl_->cursor.setVisible(visible);
    }
}

std::int32_t Window::clientWidth() const {
    return impl_->input.clientWidth;
}
std::int32_t Window::clientHeight() const {
    return impl_->input.clientHeight;
}
bool Window::focused() const {
    return impl_->input.focused;
}
bool Window::isOpen() const {
    return impl_->open;
}
SDL_Window* Window::hwnd() const {
    return impl_->window;
}
bool Window::vulkanCapable() const {
    return impl_->window != nullptr && impl_->vulkan;
}
Gamepads* Window::gamepads() {
    return impl_->gamepads.get();
}

} // namespace quorlan::platform
