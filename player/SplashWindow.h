// The loading window: between the main window's creation and the renderer's first picture it
// shows the game's banner, so the player never looks at an empty window. SDL 2.26 cannot give a
// window's software surface back once taken, and the renderer needs the main window for Vulkan,
// so the banner goes into a short-lived borderless window of its own, painted through an SDL
// surface. Progress reports pump the process's events and pace the repaints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct SDL_Window;

namespace quorlan::player {

// When a progress report repaints: always the first time; then not within 16 ms while the
// fraction is below 1, and not within 500 ms while the size is unchanged.
class SplashThrottle {
public:
    bool shouldPaint(float fraction, std::int64_t nowNs, int width, int height);
    void painted(int width, int height) {
        paintedWidth_ = width;
        paintedHeight_ = height;
    }

private:
    bool paintedOnce_ = false;
    std::int64_t lastPaint_ = 0;
    int paintedWidth_ = 0;
    int paintedHeight_ = 0;
};

// Where a banner of bw x bh goes in a client area of w x h: fitted whole, aspect kept, centred.
struct BannerPlacement {
    float x = 0, y = 0, width = 0, height = 0;
};
BannerPlacement placeBanner(int clientWidth, int clientHeight, int bannerWidth, int bannerHeight);

class SplashWindow {
public:
    // Opens the window over `over` (its size and position; a null one gives 960 x 540) and
    // loads the banner; a missing or unreadable banner leaves the background alone. Without a
    // video driver that can show a window, nothing is shown and every call does nothing.
    SplashWindow(SDL_Window* over, const std::filesystem::path& banner);
    ~SplashWindow();
    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;

    // Pumps the process's events (a quit stays queued for the main loop), then repaints when
    // the throttle allows. The fraction only paces the repaints; the picture is the banner alone.
    void setProgress(float fraction, const std::string& label);

private:
    void paint();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::player
