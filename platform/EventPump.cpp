// Routing SDL's events to the windows that own them.
#include "platform/EventPump.h"

#include <SDL.h>

#include <memory>
#include <vector>

namespace quorlan::platform {
namespace {

struct Attachment {
    std::uint32_t windowId = 0;
    SdlEventHandler handler;
    bool attached = true; // cleared on detach, so a snapshot taken before skips it
};

std::vector<std::shared_ptr<Attachment>>& attachments() {
    static std::vector<std::shared_ptr<Attachment>> list;
    return list;
}

std::uint32_t windowIdOf(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return event.tfinger.windowID;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        return event.drop.windowID;
    default:
        return 0;
    }
}

// Keyboard, mouse and drop events name the window they are for; 0 there means no window of ours
// has the focus, and such events are dropped rather than sent to everyone.
bool isWindowInput(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        return true;
    default:
        return false;
    }
}

void dispatch(const SDL_Event& event) {
    const std::uint32_t windowId = windowIdOf(event);
    // A snapshot: handlers may attach or detach windows while they run.
    const std::vector<std::shared_ptr<Attachment>> snapshot = attachments();
    const bool broadcast = windowId == 0 && !isWindowInput(event);
    for (const std::shared_ptr<Attachment>& entry : snapshot) {
        if (entry->attached && (broadcast || entry->windowId == windowId)) {
            entry->handler(event);
        }
    }
}

void freeOwnedData(SDL_Event& event) {
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file != nullptr) {
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
    }
}

} // namespace

void attachWindowEvents(std::uint32_t windowId, SdlEventHandler handler) {
    detachWindowEvents(windowId);
    auto entry = std::make_shared<Attachment>();
    entry->windowId = windowId;
    entry->handler = std::move(handler);
    attachments().push_back(std::move(entry));
}

void detachWindowEvents(std::uint32_t windowId) {
    std::vector<std::shared_ptr<Attachment>>& list = attachments();
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->windowId == windowId) {
            (*it)->attached = false;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

bool pumpEvents(QuitHandling quit) {
    // Pump once, then drain the queue. SDL_PollEvent would end a pass at its own marker, so a
    // quit queued again by an earlier pump would wait behind that marker for a whole pass.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == SDL_POLLSENTINEL) {
            continue;
        }
        if (event.type == SDL_QUIT && (quit == QuitHandling::Repost || attachments().empty())) {
            // Whoever pumps next, normally the main loop, still sees the quit.
            SDL_PushEvent(&event);
            return false;
        }
        dispatch(event);
        freeOwnedData(event);
    }
    return true;
}

} // namespace quorlan::platform
