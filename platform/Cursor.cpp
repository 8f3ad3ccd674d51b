// The cursor state machine: lock wins over confinement, unlocking returns to a confinement that
// is still on, focus loss frees the pointer and focus gain, moves and resizes clip it again.
#include "platform/Cursor.h"

#include <algorithm>

namespace quorlan::platform {

std::optional<CursorRect> CursorControl::confinement() const {
    CursorRect rect = backend_.clientRect();
    if (confineRect_) {
        rect.left = std::max(rect.left, confineRect_->left);
        rect.top = std::max(rect.top, confineRect_->top);
        rect.right = std::min(rect.right, confineRect_->right);
        rect.bottom = std::min(rect.bottom, confineRect_->bottom);
    }
    if (rect.empty()) {
        return std::nullopt;
    }
    return rect;
}

void CursorControl::applyClip() {
    if (locked_) {
        const CursorRect area = lockRect_ ? *lockRect_ : backend_.clientRect();
        const std::int32_t cx = (area.left + area.right) / 2;
        const std::int32_t cy = (area.top + area.bottom) / 2;
        // Relative motion pins the pointer itself; a confinement would only fight it.
        backend_.setClip(nullptr);
        backend_.warpInWindow(cx, cy);
        if (!relative_) {
            relative_ = backend_.setRelativeMotion(true);
        }
        return;
    }
    if (confined_) {
        const std::optional<CursorRect> rect = confinement();
        if (rect && backend_.hasFocus()) {
            backend_.setClip(&*rect);
        } else {
            backend_.setClip(nullptr);
        }
    }
}

void CursorControl::releaseClip() {
    if (relative_) {
        backend_.setRelativeMotion(false);
        relative_ = false;
    }
    backend_.setClip(nullptr);
}

void CursorControl::updateVisibility() {
    const bool hide = locked_ || (!visible_ && backend_.hasFocus());
    if (hide && !hidden_) {
        backend_.showCursor(false);
        hidden_ = true;
    } else if (!hide && hidden_) {
        backend_.showCursor(true);
        hidden_ = false;
    }
}

void CursorControl::setLock(bool locked, std::optional<CursorRect> rect) {
    if (rect) {
        lockRect_ = rect;
    } else {
        lockRect_.reset();
    }
    if (locked) {
        if (!locked_) {
            savedValid_ = backend_.desktopPointer(savedX_, savedY_);
        }
        locked_ = true;
        applyClip();
    } else {
        const bool wasLocked = locked_;
        locked_ = false;
        releaseClip();
        if (wasLocked && savedValid_) {
            backend_.warpOnDesktop(savedX_, savedY_);
        }
        savedValid_ = false;
        if (confined_) {
            applyClip();
        }
    }
    updateVisibility();
}

void CursorControl::setConfine(bool confined, std::optional<CursorRect> rect) {
    const bool withRect = rect.has_value() && confined;
    const bool hadRect = confineRect_.has_value();
    if (confined == confined_ && withRect == hadRect) {
        if (withRect && *rect != *confineRect_) {
            confineRect_ = rect;
        }
    } else {
        confined_ = confined;
        if (withRect) {
            confineRect_ = rect;
        } else {
            confineRect_.reset();
        }
    }
    if (!locked_) {
        if (confined_) {
            applyClip();
        } else {
            releaseClip();
        }
    }
}

void CursorControl::setVisible(bool visible) {
    visible_ = visible;
    updateVisibility();
}

void CursorControl::focusGained() {
    if (locked_ || confined_) {
        applyClip();
    }
    updateVisibility();
}

void CursorControl::focusLost() {
    if (locked_ || confined_) {
        releaseClip();
    }
    updateVisibility();
}

void CursorControl::moved() {
    if (confined_ && !locked_) {
        applyClip();
    }
}

void CursorControl::resized() {
    if (locked_ || confined_) {
        applyClip();
    }
}

void CursorControl::reassert() {
    if (!confined_ || locked_ || !backend_.hasFocus()) {
        return;
    }
    const std::optional<CursorRect> rect = confinement();
    if (!rect) {
        return;
    }
    CursorRect current;
    if (!backend_.currentClip(current) || current != *rect) {
        backend_.setClip(&*rect);
    }
}

void CursorControl::release() {
    if (locked_) {
        setLock(false);
    }
    if (confined_) {
        confined_ = false;
        confineRect_.reset();
        if (!locked_) {
            releaseClip();
        }
    }
    if (!visible_) {
        visible_ = true;
    }
    updateVisibility();
}

} // namespace quorlan::platform
