#include "player/SplashWindow.h"

#include <gtest/gtest.h>

namespace quorlan::player {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(SplashThrottle, PacesTheRepaints) {
    SplashThrottle throttle;
    // The first report always paints.
    EXPECT_TRUE(throttle.shouldPaint(0.5f, 1000 * kMs, 800, 600));
    throttle.painted(800, 600);
    // 10 ms later: below 16 ms with progress below 1.
    EXPECT_FALSE(throttle.shouldPaint(0.5f, 1010 * kMs, 800, 600));
    // Finished, but the same size within 500 ms.
    EXPECT_FALSE(throttle.shouldPaint(1.0f, 1010 * kMs, 800, 600));
    // Finished and resized: paints at once.
    EXPECT_TRUE(throttle.shouldPaint(1.0f, 1010 * kMs, 1024, 600));
    throttle.painted(1024, 600);
    // Same size: half a second after the last paint.
    EXPECT_FALSE(throttle.shouldPaint(0.7f, 1500 * kMs, 1024, 600));
    EXPECT_TRUE(throttle.shouldPaint(0.7f, 1510 * kMs, 1024, 600));
}

TEST(SplashThrottle, AnUnpaintedMinimisedWindowStillTakesThePaintTime) {
    SplashThrottle throttle;
    EXPECT_TRUE(throttle.shouldPaint(0.1f, 0, 0, 0));
    // The paint found no area, so nothing was recorded as painted; the time still counts.
    EXPECT_FALSE(throttle.shouldPaint(0.2f, 5 * kMs, 0, 0));
}

TEST(PlaceBanner, FitsWholeAndCentred) {
    struct Case {
        int w, h, bw, bh;
        BannerPlacement expected;
    };
    const Case cases[] = {
        {1600, 900, 512, 512, {350, 0, 900, 900}},    // wide window: bars left and right
        {800, 1200, 400, 200, {0, 400, 800, 400}},    // tall window: bars above and below
        {640, 360, 1920, 1080, {0, 0, 640, 360}},     // same aspect, reduced
        {640, 360, 0, 0, {0, 0, 0, 0}},               // no banner
    };
    for (const Case& c : cases) {
        BannerPlacement p = placeBanner(c.w, c.h, c.bw, c.bh);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        EXPECT_FLOAT_EQ(p.width, c.expected.width);
        EXPECT_FLOAT_EQ(p.height, c.expected.height);
    }
}

} // namespace
} // namespace quorlan::player
