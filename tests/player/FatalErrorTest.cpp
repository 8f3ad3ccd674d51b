#include "player/FatalError.h"

#include "player/Entry.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace quorlan::player {
namespace {

TEST(FatalError, GoesToStandardErrorWhenNoBoxMayOrCanBeShown) {
    struct Case {
        const char* name;
        bool runTests;
        const char* videoDriver;
    };
    // With the tests flag no box is even tried; without a display none can be shown.
    const Case cases[] = {
        {"test run", true, "x11"},
        {"offscreen driver", false, "offscreen"},
        {"dummy driver", false, "dummy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv driver("SDL_VIDEODRIVER", c.videoDriver);
        test::ScopedEnv display("DISPLAY", std::nullopt);
        test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        runTestsFlag.store(c.runTests);
        testing::internal::CaptureStderr();
        showFatalError("No se pudo crear la ventana.");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[Juego] Error: No se pudo crear la ventana.\n");
    }
    runTestsFlag.store(false);
}

} // namespace
} // namespace quorlan::player
