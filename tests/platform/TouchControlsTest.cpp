#include "platform/TouchControls.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quorlan::platform {
namespace {

using dm::EventKind;

std::string describe(const dm::Event& event) {
    std::ostringstream text;
    switch (event.kind) {
    case EventKind::KeyDown:
        text << "key down " << event.key;
        break;
    case EventKind::KeyUp:
        text << "key up " << event.key;
        break;
    case EventKind::MouseButtonDown:
        text << "button down " << int(event.button) << " at " << event.x << "," << event.y;
        break;
    case EventKind::MouseButtonUp:
        text << "button up " << int(event.button) << " at " << event.x << "," << event.y;
        break;
    case EventKind::MouseMoved:
        text << "move to " << event.x << "," << event.y << " by " << event.dx << "," << event.dy;
        break;
    case EventKind::RawMouseDelta:
        text << "look " << event.dx << "," << event.dy;
        break;
    default:
        text << "kind " << int(event.kind);
        break;
    }
    return text.str();
}

enum class Op { Down, Move, Up, ReleaseDisabled, ReleaseAll, Change };

struct Step {
    Op op;
    std::int32_t id = 0;
    float x = 0, y = 0;
    double time = 0;
    std::function<void(TouchControls&)> change = {};
};

Step down(std::int32_t id, float x, float y, double time = 0) {
    return {Op::Down, id, x, y, time};
}
Step move(std::int32_t id, float x, float y, double time = 0) {
    return {Op::Move, id, x, y, time};
}
Step up(std::int32_t id, float x, float y, double time = 0) {
    return {Op::Up, id, x, y, time};
}
Step releaseDisabled() {
    return {Op::ReleaseDisabled};
}
Step releaseAll() {
    return {Op::ReleaseAll};
}
Step change(std::function<void(TouchControls&)> fn) {
    return {Op::Change, 0, 0, 0, 0, fn};
}

std::vector<std::string> run(TouchControls& controls, const std::vector<Step>& steps) {
    std::vector<std::string> seen;
    for (const Step& step : steps) {
        std::vector<dm::Event> out;
        switch (step.op) {
        case Op::Down:
        case Op::Move:
        case Op::Up: {
            dm::Event touch = dm::makeEvent(step.op == Op::Down   ? EventKind::TouchDown
                                            : step.op == Op::Move ? EventKind::TouchMoved
                                                                  : EventKind::TouchUp);
            touch.touchId = step.id;
            touch.x = step.x;
            touch.y = step.y;
            controls.handleTouch(touch, step.time, out);
            break;
        }
        case Op::ReleaseDisabled:
            controls.releaseDisabled(out);
            break;
        case Op::ReleaseAll:
            controls.releaseAll(out);
            break;
        case Op::Change:
            step.change(controls);
            break;
        }
        for (const dm::Event& event : out) {
            seen.push_back(describe(event));
        }
    }
    return seen;
}

TouchControls defaultControls() {
    TouchControls controls;
    controls.setLayout(defaultTouchLayout());
    controls.setScreen(1280, 720, 1.0f);
    return controls;
}

using Lines = std::vector<std::string>;

// Saltar sits at (1152, 561.6) with radius 39.1, Usar at (1024, 619.2), Correr at (1177.6, 403.2).
TEST(TouchControls, TouchesAndTheEventsTheyMake) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Lines events;
        std::function<void(TouchControls&)> setup = {};
    };
    const Case cases[] = {
        {"button press and release",
         {down(1, 1152, 561.6f), up(1, 1152, 561.6f)},
         {"key down 32", "key up 32"}},
        {"hit radius edge", {down(1, 1152 + 48.8f, 561.6f)}, {"key down 32"}},
        {"just outside the hit radius goes to the look area", {down(1, 1152 + 49.0f, 561.6f)}, {}},
        {"a button stays held when the finger slides off",
         {down(1, 1152, 561.6f), move(1, 600, 300), up(1, 600, 300)},
         {"key down 32", "key up 32"}},
        {"two fingers on one button release once",
         {down(1, 1152, 561.6f), down(2, 1150, 560), up(1, 1152, 561.6f), up(2, 1150, 560)},
         {"key down 32", "key down 32", "key up 32"}},
        {"look tap clicks",
         {down(1, 900, 200, 1.0), move(1, 905, 200, 1.1), up(1, 905, 205, 1.2)},
         {"look 8,0", "move to 905,205 by 0,0", "button down 0 at 905,205",
          "button up 0 at 905,205"}},
        {"slow look press does not click", {down(1, 900, 200, 1.0), up(1, 900, 200, 1.31)}, {}},
        {"long look drag does not click",
         {down(1, 900, 200, 1.0), move(1, 915, 200, 1.1), up(1, 915, 200, 1.2)},
         {"look 24,0"}},
        {"look drag of 10 pixels", {down(1, 900, 200), move(1, 910, 200)}, {"look 16,0"}},
        {"taps off",
         {down(1, 900, 200, 1.0), up(1, 900, 200, 1.1)},
         {},
         [](TouchControls& c) {
             TouchLayout layout = defaultTouchLayout();
             layout.tapClicks = false;
             c.setLayout(layout);
         }},
        {"touch on the UI acts as the mouse",
         {down(1, 900, 200), move(1, 910, 205), down(2, 950, 200), up(2, 950, 200),
          up(1, 910, 205)},
         {"move to 900,200 by 0,0", "button down 0 at 900,200", "move to 910,205 by 10,5",
          "button up 0 at 910,205"},
         [](TouchControls& c) { c.pointerOverUi = [](float, float) { return true; }; }},
        {"disabled layout sends touches to the pointer",
         {down(1, 1152, 561.6f), up(1, 1152, 561.6f)},
         {"move to 1152,561.6 by 0,0", "button down 0 at 1152,561.6", "button up 0 at 1152,561.6"},
         [](TouchControls& c) { c.setEnabled(false); }},
        {"look off and no joystick area: pointer",
         {down(1, 900, 200), up(1, 900, 200)},
         {"move to 900,200 by 0,0", "button down 0 at 900,200", "button up 0 at 900,200"},
         [](TouchControls& c) { c.setLookEnabled(false); }},
        {"mouse binding",
         {down(1, 640, 360), up(1, 640, 360)},
         {"button down 2 at 0,0", "button up 2 at 0,0"},
         [](TouchControls& c) {
             TouchLayout layout;
             layout.buttons = {{"Disparo", "Mouse2", 0.5f, 0.5f, 1.0f, true}};
             c.setLayout(layout);
         }},
        {"unknown binding presses nothing",
         {down(1, 640, 360), up(1, 640, 360)},
         {},
         [](TouchControls& c) {
             TouchLayout layout;
             layout.buttons = {{"Nada", "Hyper", 0.5f, 0.5f, 1.0f, true}};
             c.setLayout(layout);
         }},
        {"hidden button is not touched",
         {down(1, 1152, 561.6f)},
         {},
         [](TouchControls& c) { EXPECT_TRUE(c.setButtonVisible("SALTAR", false)); }},
        {"focus loss releases held buttons",
         {down(1, 1152, 561.6f), down(2, 1024, 619.2f), releaseAll()},
         {"key down 32", "key down 69", "key up 69", "key up 32"}},
        {"hiding a held button releases it at the next check",
         {down(1, 1152, 561.6f), releaseDisabled(),
          change([](TouchControls& c) { c.setButtonVisible("Saltar", false); }), releaseDisabled(),
          up(1, 1152, 561.6f)},
         {"key down 32", "key up 32"}},
        {"a held button removed from the layout still releases its key",
         {down(1, 1177.6f, 403.2f), change([](TouchControls& c) {
              TouchLayout layout = defaultTouchLayout();
              layout.buttons.resize(1);
              c.setLayout(layout);
          }),
          releaseDisabled()},
         {"key down 160", "key up 160"}},
        {"a held button replaced in the layout releases the key it pressed",
         {down(1, 1152, 561.6f), change([](TouchControls& c) {
              TouchLayout layout = defaultTouchLayout();
              layout.buttons[0].action = "F";
              c.setLayout(layout);
          }),
          up(1, 1152, 561.6f)},
         {"key down 32", "key up 32"}},
        {"released pointer and button on forced end",
         {down(1, 900, 200), down(2, 1152, 561.6f), releaseAll()},
         {"move to 900,200 by 0,0", "button down 0 at 900,200", "key down 32", "key up 32",
          "button up 0 at 900,200"},
         [](TouchControls& c) { c.pointerOverUi = [](float x, float) { return x < 1000; }; }},
    };
    for (const Case& c : cases) {
        TouchControls controls = defaultControls();
        if (c.setup) {
            c.setup(controls);
        }
        EXPECT_EQ(run(controls, c.steps), c.events) << c.name;
    }
}

TEST(TouchControls, JoystickFollowsTheFinger) {
    TouchControls controls = defaultControls();
    EXPECT_EQ(controls.joystickRadius(), 64.0f);
    EXPECT_TRUE(run(controls, {down(1, 100, 600)}).empty());
    EXPECT_EQ(controls.joystickVisual().baseX, 100.0f);
    EXPECT_EQ(controls.joystickVisual().baseY, 600.0f);
    EXPECT_TRUE(controls.joystickVisual().active);

    run(controls, {move(1, 164, 600)});
    EXPECT_EQ(controls.stickValue(), (core::Vec2{1, 0}));
    run(controls, {move(1, 200, 600)});
    EXPECT_EQ(controls.stickValue(), (core::Vec2{1, 0}));
    EXPECT_EQ(controls.joystickVisual().baseX, 136.0f);
    EXPECT_EQ(controls.joystickVisual().knobX, 200.0f);
    run(controls, {move(1, 136 + 7, 600)}); // below 0.12 r
    EXPECT_EQ(controls.stickValue(), (core::Vec2{0, 0}));
    run(controls, {move(1, 136, 600 - 32)});
    EXPECT_EQ(controls.stickValue(), (core::Vec2{0, 0.5f})); // up is positive
    EXPECT_EQ(controls.joystickVisual().knobY, 568.0f);

    run(controls, {up(1, 136, 568)});
    EXPECT_EQ(controls.stickValue(), (core::Vec2{0, 0}));
    const JoystickVisual resting = controls.joystickVisual();
    EXPECT_FALSE(resting.active);
    EXPECT_FLOAT_EQ(resting.baseX, 179.2f);          // 0.14 of the width
    EXPECT_FLOAT_EQ(resting.baseY, 720.0f - 172.8f); // 0.24 of the height
}

TEST(TouchControls, JoystickCentreStaysOnScreenAndOnlyOneTouchDrivesIt) {
    TouchControls controls = defaultControls();
    run(controls, {down(1, 30, 690)});
    EXPECT_EQ(controls.joystickVisual().baseX, 64.0f);
    EXPECT_EQ(controls.joystickVisual().baseY, 656.0f);
    ASSERT_NE(controls.findTouch(1), nullptr);
    EXPECT_EQ(controls.findTouch(1)->role, TouchRole::Joystick);

    run(controls, {down(2, 150, 100)});
    ASSERT_NE(controls.findTouch(2), nullptr);
    EXPECT_EQ(controls.findTouch(2)->role, TouchRole::Look);

    TouchControls fresh = defaultControls();
    run(fresh, {down(3, 150, 100)}); // x < 576: joystick when none is held
    EXPECT_EQ(fresh.findTouch(3)->role, TouchRole::Joystick);
}

TEST(TouchControls, SwitchingTheJoystickOffEndsItsTouch) {
    TouchControls controls = defaultControls();
    run(controls, {down(1, 100, 600), move(1, 164, 600)});
    EXPECT_EQ(controls.stickValue().x, 1.0f);
    controls.setJoystickEnabled(false);
    run(controls, {releaseDisabled()});
    EXPECT_EQ(controls.findTouch(1), nullptr);
    EXPECT_EQ(controls.stickValue(), (core::Vec2{0, 0}));
}

TEST(TouchControls, NearestOfOverlappingButtonsWins) {
    TouchControls controls = defaultControls();
    TouchLayout layout;
    layout.buttons = {{"Uno", "1", 0.5f, 0.5f, 1.0f, true}, {"Dos", "2", 0.55f, 0.5f, 1.0f, true}};
    controls.setLayout(layout);
    // Centres at x 640 and 704; the point is nearer the second.
    EXPECT_EQ(run(controls, {down(1, 690, 360)}), (Lines{"key down 50"}));
    EXPECT_TRUE(controls.buttonHeld(1));
    EXPECT_FALSE(controls.buttonHeld(0));
    // Equal distance: the earlier button stays.
    EXPECT_EQ(run(controls, {down(2, 672, 360)}), (Lines{"key down 49"}));
}

TEST(TouchControls, SetScreenFloors) {
    TouchControls controls;
    controls.setScreen(0, 0, 0.1f);
    EXPECT_EQ(controls.screenWidth(), 1.0f);
    EXPECT_EQ(controls.screenHeight(), 1.0f);
    EXPECT_EQ(controls.uiScale(), 0.25f);
}

TEST(TouchControls, SizesFollowScaleAndUiScale) {
    TouchControls controls = defaultControls();
    TouchLayout layout = defaultTouchLayout();
    layout.scale = 2.0f;
    controls.setLayout(layout);
    controls.setScreen(1280, 720, 1.5f);
    EXPECT_FLOAT_EQ(controls.joystickRadius(), 192.0f);
    EXPECT_FLOAT_EQ(controls.buttonRadius(layout.buttons[0]), 1.5f * 34 * 2 * 1.15f);
}

TEST(TouchControls, UnknownTouchesChangeNothing) {
    TouchControls controls = defaultControls();
    EXPECT_TRUE(run(controls, {move(9, 1, 1), up(9, 1, 1)}).empty());
    std::vector<dm::Event> out;
    controls.handleTouch(dm::makeEvent(EventKind::KeyDown), 0, out);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace quorlan::platform
