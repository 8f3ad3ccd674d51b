#include "player/SplashWindow.h"

#include "gfx/ImageFile.h"
#include "platform/EventPump.h"
#include "player/FrameTiming.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace quorlan::player {

bool SplashThrottle::shouldPaint(float fraction, std::int64_t nowNs, int width, int height) {
    bool paint = true;
    if (paintedOnce_) {
        std::int64_t since = nowNs - lastPaint_;
        if (fraction < 1.0f && since < 16'000'000) {
            paint = false;
        } else if (width == paintedWidth_ && height == paintedHeight_ && since < 500'000'000) {
            paint = false;
        }
    }
    if (paint) {
        lastPaint_ = nowNs;
        paintedOnce_ = true;
    }
    return paint;
}

BannerPlacement placeBanner(int clientWidth, int clientHeight, int bannerWidth, int bannerHeight) {
    BannerPlacement place;
    if (bannerWidth <= 0 || bannerHeight <= 0) {
        return place;
    }
    float scale = std::min(static_cast<float>(clientHeight) / static_cast<float>(bannerHeight),
                           static_cast<float>(clientWidth) / static_cast<float>(bannerWidth));
    place.width = static_cast<float>(bannerWidth) * scale;
    place.height = static_cast<float>(bannerHeight) * scale;
    place.x = (static_cast<float>(clientWidth) - place.width) / 2;
    place.y = (static_cast<float>(clientHeight) - place.height) / 2;
    return place;
}

struct SplashWindow::Impl {
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    asset::ImageRgba8 banner;
    SDL_Surface* bannerSurface = nullptr;
    SplashThrottle throttle;
};

SplashWindow::SplashWindow(SDL_Window* over, const std::filesystem::path& banner)
    : impl_(std::make_unique<Impl>()) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return;
    }
    impl_->videoStarted = true;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int width = 960;
    int height = 540;
    if (over != nullptr) {
        SDL_GetWindowPosition(over, &x, &y);
        SDL_GetWindowSize(over, &width, &height);
    }
    impl_->window = SDL_CreateWindow("", x, y, std::max(width, 1), std::max(height, 1),
                                     SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN |
                                         SDL_WINDOW_SKIP_TASKBAR);
    std::error_code ec;
    if (!banner.empty() && std::filesystem::is_regular_file(banner, ec) &&
        asset::loadImage(banner, impl_->banner, 0) && impl_->banner.width > 0) {
        impl_->bannerSurface = SDL_CreateRGBSurfaceWithFormatFrom(
            impl_->banner.pixels.data(), static_cast<int>(impl_->banner.width),
            static_cast<int>(impl_->banner.height), 32,
            static_cast<int>(impl_->banner.width * 4), SDL_PIXELFORMAT_RGBA32);
    }
}

SplashWindow::~SplashWindow() {
    if (impl_->bannerSurface != nullptr) {
        SDL_FreeSurface(impl_->bannerSurface);
    }
    if (impl_->window != nullptr) {
        SDL_DestroyWindow(impl_->window);
    }
    if (impl_->videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void SplashWindow::setProgress(float fraction, const std::string&) {
    platform::pumpEvents(platform::QuitHandling::Repost);
    if (impl_->window == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(impl_->window, &width, &height);
    if (impl_->throttle.shouldPaint(fraction, steadyNowNs(), width, height)) {
        paint();
    }
}

void SplashWindow::paint() {
    SDL_Surface* target = SDL_GetWindowSurface(impl_->window);
    if (target == nullptr || target->w <= 0 || target->h <= 0) {
        return;
    }
    impl_->throttle.painted(target->w, target->h);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 12, 14, 17));
    if (impl_->bannerSurface != nullptr) {
        BannerPlacement place = placeBanner(target->w, target->h, impl_->bannerSurface->w,
                                            impl_->bannerSurface->h);
        SDL_Rect to{static_cast<int>(std::lround(place.x)), static_cast<int>(std::lround(place.y)),
                    static_cast<int>(std::lround(place.width)),
                    static_cast<int>(std::lround(place.height))};
        SDL_BlitScaled(impl_->bannerSurface, nullptr, target, &to);
    }
    SDL_UpdateWindowSurface(impl_->window);
}

} // namespace quorlan::player
