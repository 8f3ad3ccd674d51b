// The cursor's states for one window: free, confined to a rectangle while the window has the
// focus, or locked (pinned, hidden, motion as raw deltas). The windowing system is reached
// through CursorBackend, so the rules are the same for every host and testable by recorded calls.
#pragma once

#include <cstdint>
#include <optional>

namespace quorlan::platform {

// Client coordinates; empty when left >= right or top >= bottom.
struct CursorRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
    friend bool operator==(const CursorRect&, const CursorRect&) = default;
};

class CursorBackend {
public:
    virtual ~CursorBackend() = default;
    virtual CursorRect clientRect() const = 0;
    virtual bool hasFocus() const = 0;
    // Pinned pointer with raw relative motion; false when the system refused.
    virtual bool setRelativeMotion(bool on) = 0;
    // Keeps the pointer inside `rect` (client coordinates); null frees it.
    virtual void setClip(const CursorRect* rect) = 0;
    // The clip in force; false when there is none.
    virtual bool currentClip(CursorRect& rect) const = 0;
    virtual void warpInWindow(std::int32_t x, std::int32_t y) = 0;
    // Position on the desktop, for putting the pointer back after a lock.
    virtual bool desktopPointer(std::int32_t& x, std::int32_t& y) const = 0;
    virtual void warpOnDesktop(std::int32_t x, std::int32_t y) = 0;
    virtual void showCursor(bool shown) = 0;
};

class CursorControl {
public:
    explicit CursorControl(CursorBackend& backend) : backend_(backend) {}

    void setLock(bool locked, std::optional<CursorRect> rect = std::nullopt);
    void setConfine(bool confined, std::optional<CursorRect> rect = std::nullopt);
    void setVisible(bool visible);

    // Called by the window on its own events.
    void focusGained();
    void focusLost();
    void moved();
    void resized();
    // Once per pump: clips again when the system dropped or changed the confinement.
    void reassert();
    // Frees and shows the cursor before the window goes away.
    void release();

    bool locked() const { return locked_; }
    bool confined() const { return confined_; }
    bool visible() const { return visible_; }
    bool hidden() const { return hidden_; }

private:
    void applyClip();
    void releaseClip();
    void updateVisibility();
    std::optional<CursorRect> confinement() const;

    CursorBackend& backend_;
    bool locked_ = false;
    bool confined_ = false;
    bool visible_ = true; // the owner's wish
    bool hidden_ = false; // hidden by this window now
    bool relative_ = false;
    std::optional<CursorRect> confineRect_;
    std::optional<CursorRect> lockRect_;
    bool savedValid_ = false;
    std::int32_t savedX_ = 0, savedY_ = 0;
};

} // namespace quorlan::platform
