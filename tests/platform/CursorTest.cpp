#include "platform/Cursor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quorlan::platform {
namespace {

// Records every call as a line of text, so a test states the expected sequence plainly.
class RecordingBackend final : public CursorBackend {
public:
    CursorRect client{0, 0, 1280, 720};
    bool focus = true;
    bool relativeWorks = true;
    std::int32_t pointerX = 300, pointerY = 200;
    std::optional<CursorRect> clip;
    std::vector<std::string> calls;

    CursorRect clientRect() const override { return client; }
    bool hasFocus() const override { return focus; }
    bool setRelativeMotion(bool on) override {
        calls.push_back(std::string("relative ") + (on ? "on" : "off"));
        return relativeWorks;
    }
    void setClip(const CursorRect* rect) override {
        if (rect == nullptr) {
            calls.push_back("clip none");
            clip.reset();
            return;
        }
        std::ostringstream text;
        text << "clip " << rect->left << "," << rect->top << "-" << rect->right << ","
             << rect->bottom;
        calls.push_back(text.str());
        clip = *rect;
    }
    bool currentClip(CursorRect& rect) const override {
        if (clip) {
            rect = *clip;
        }
        return clip.has_value();
    }
    void warpInWindow(std::int32_t x, std::int32_t y) override {
        calls.push_back("warp " + std::to_string(x) + "," + std::to_string(y));
    }
    bool desktopPointer(std::int32_t& x, std::int32_t& y) const override {
        x = pointerX;
        y = pointerY;
        return true;
    }
    void warpOnDesktop(std::int32_t x, std::int32_t y) override {
        calls.push_back("desktop " + std::to_string(x) + "," + std::to_string(y));
    }
    void showCursor(bool shown) override { calls.push_back(shown ? "show" : "hide"); }

    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

using Calls = std::vector<std::string>;

TEST(Cursor, LockPinsTheCentreAndUnlockPutsThePointerBack) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setLock(true);
    EXPECT_EQ(backend.take(), (Calls{"clip none", "warp 640,360", "relative on", "hide"}));
    EXPECT_TRUE(cursor.locked());
    EXPECT_TRUE(cursor.hidden());

    backend.pointerX = 1; // moving while locked does not change where it returns to
    cursor.setLock(false);
    EXPECT_EQ(backend.take(), (Calls{"relative off", "clip none", "desktop 300,200", "show"}));
    EXPECT_FALSE(cursor.hidden());
}

TEST(Cursor, LockRectangleChoosesTheCentre) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setLock(true, CursorRect{100, 100, 301, 200});
    EXPECT_EQ(backend.take(), (Calls{"clip none", "warp 200,150", "relative on", "hide"}));
}

TEST(Cursor, LockingTwiceKeepsTheFirstSavedPosition) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setLock(true);
    backend.pointerX = 640;
    cursor.setLock(true);
    backend.take();
    cursor.setLock(false);
    EXPECT_EQ(backend.take(), (Calls{"relative off", "clip none", "desktop 300,200", "show"}));
}

TEST(Cursor, RefusedRelativeMotionIsTriedAgain) {
    RecordingBackend backend;
    backend.relativeWorks = false;
    CursorControl cursor(backend);
    cursor.setLock(true);
    backend.take();
    backend.relativeWorks = true;
    cursor.resized();
    EXPECT_EQ(backend.take(), (Calls{"clip none", "warp 640,360", "relative on"}));
}

TEST(Cursor, ConfinementClipsToTheClientIntersection) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setConfine(true, CursorRect{-50, 100, 500, 900});
    EXPECT_EQ(backend.take(), (Calls{"clip 0,100-500,720"}));
    cursor.setConfine(true, CursorRect{-50, 100, 500, 900}); // same: applied again only
    EXPECT_EQ(backend.take(), (Calls{"clip 0,100-500,720"}));
    cursor.setConfine(false);
    EXPECT_EQ(backend.take(), (Calls{"clip none"}));
}

TEST(Cursor, EmptyConfinementOrNoFocusFreesThePointer) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setConfine(true, CursorRect{2000, 0, 3000, 10});
    EXPECT_EQ(backend.take(), (Calls{"clip none"}));
    backend.focus = false;
    cursor.setConfine(true);
    EXPECT_EQ(backend.take(), (Calls{"clip none"}));
}

TEST(Cursor, LockWinsAndUnlockReturnsToTheConfinement) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setConfine(true);
    cursor.setLock(true);
    backend.take();
    cursor.setConfine(true, CursorRect{0, 0, 100, 100}); // stored while locked, not applied
    EXPECT_EQ(backend.take(), Calls{});
    cursor.setLock(false);
    EXPECT_EQ(backend.take(),
              (Calls{"relative off", "clip none", "desktop 300,200", "clip 0,0-100,100", "show"}));
}

TEST(Cursor, FocusLossFreesAndFocusGainClipsAgain) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setLock(true);
    backend.take();
    backend.focus = false;
    cursor.focusLost();
    // A locked cursor stays hidden; only the pointer is let go.
    EXPECT_EQ(backend.take(), (Calls{"relative off", "clip none"}));
    backend.focus = true;
    cursor.focusGained();
    EXPECT_EQ(backend.take(), (Calls{"clip none", "warp 640,360", "relative on"}));
}

TEST(Cursor, HiddenWishOnlyHidesWhileFocused) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setVisible(false);
    EXPECT_EQ(backend.take(), (Calls{"hide"}));
    backend.focus = false;
    cursor.focusLost();
    EXPECT_EQ(backend.take(), (Calls{"show"}));
    backend.focus = true;
    cursor.focusGained();
    EXPECT_EQ(backend.take(), (Calls{"hide"}));
    cursor.setVisible(true);
    EXPECT_EQ(backend.take(), (Calls{"show"}));
}

TEST(Cursor, ReassertClipsOnlyWhenTheSystemChangedTheClip) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setConfine(true);
    backend.take();
    cursor.reassert();
    EXPECT_EQ(backend.take(), Calls{});
    backend.clip.reset(); // dropped by the system
    cursor.reassert();
    EXPECT_EQ(backend.take(), (Calls{"clip 0,0-1280,720"}));
    backend.client = {0, 0, 640, 480};
    cursor.reassert();
    EXPECT_EQ(backend.take(), (Calls{"clip 0,0-640,480"}));
}

TEST(Cursor, MovesAndResizesApplyTheClipAgain) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.moved();
    cursor.resized();
    EXPECT_EQ(backend.take(), Calls{});
    cursor.setConfine(true);
    backend.take();
    cursor.moved();
    cursor.resized();
    EXPECT_EQ(backend.take(), (Calls{"clip 0,0-1280,720", "clip 0,0-1280,720"}));
}

TEST(Cursor, ReleaseFreesAndShowsEverything) {
    RecordingBackend backend;
    CursorControl cursor(backend);
    cursor.setConfine(true);
    cursor.setVisible(false);
    cursor.setLock(true);
    backend.take();
    cursor.release();
    EXPECT_FALSE(cursor.locked());
    EXPECT_FALSE(cursor.confined());
    EXPECT_TRUE(cursor.visible());
    EXPECT_FALSE(cursor.hidden());
    EXPECT_FALSE(backend.clip.has_value());
}

} // namespace
} // namespace quorlan::platform
