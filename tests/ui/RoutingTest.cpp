#include "ecs/World.h"
#include "ui/UiSystem.h"

#include <gtest/gtest.h>

namespace quorlan::ui {
namespace {

using ecs::Entity;

RectTransform topLeft(float x, float y, float w, float h) {
    return {{0, 0}, {0, 0}, {0, 0}, {x, y}, {w, h}};
}

UiInput at(float x, float y, bool down = false, bool pressed = false, bool released = false) {
    UiInput in;
    in.pointer = {x, y};
    in.primaryDown = down;
    in.primaryPressed = pressed;
    in.primaryReleased = released;
    return in;
}

class Routing : public ::testing::Test {
protected:
    ecs::World world;
    UiSystem ui;
    Entity canvas = world.createEntity("canvas");
    float time = 0;

    void SetUp() override { world.registry().emplace<Canvas>(canvas.id).reference = {800, 600}; }
    Entity element(RectTransform t, Entity parent = {}) {
        Entity e = world.createEntity("e", parent.valid() ? parent : canvas);
        world.registry().emplace<RectTransform>(e.id, t);
        return e;
    }
    template <class T> T& add(Entity e) { return world.registry().emplace<T>(e.id); }
    void frame(const UiInput& in) {
        time += 0.02f;
        ui.update(world, 800, 600, in, true, time);
    }
};

TEST_F(Routing, ScrollDragThresholds) {
    struct Case {
        const char* name;
        bool vertical, horizontal;
        float dx, dy;
        bool drags;
    };
    const std::vector<Case> cases = {
        {"vertical 10 is not enough", true, false, 0, 10, false},
        {"vertical 10.5 drags", true, false, 0, 10.5f, true},
        {"both axes sum 6 + 5", true, true, 6, 5, true},
        {"vertical ignores sideways moves", true, false, 20, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ecs::World w;
        UiSystem system;
        Entity root = w.createEntity("canvas");
        w.registry().emplace<Canvas>(root.id).reference = {800, 600};
        Entity view = w.createEntity("view", root);
        w.registry().emplace<RectTransform>(view.id, topLeft(0, 0, 400, 400));
        ScrollView& sv = w.registry().emplace<ScrollView>(view.id);
        sv.vertical = c.vertical;
        sv.horizontal = c.horizontal;
        Entity button = w.createEntity("button", view);
        w.registry().emplace<RectTransform>(button.id, topLeft(0, 0, 400, 1000));
        w.registry().emplace<Button>(button.id).on_click = "Clicked";
        system.update(w, 800, 600, at(100, 100, true, true), true, 0.0f);
        system.update(w, 800, 600, at(100 + c.dx, 100 + c.dy, true), true, 0.02f);
        EXPECT_EQ(system.scrollDragActive, c.drags);
        system.update(w, 800, 600, at(100 + c.dx, 100 + c.dy, false, false, true), true, 0.04f);
        // A drag that started never clicks the button under the press.
        EXPECT_EQ(system.takeEvents().size(), c.drags ? 0u : 1u);
    }
}

TEST_F(Routing, DropdownListOpensScrollsAndCloses) {
    Entity drop = element(topLeft(100, 100, 200, 20));
    Dropdown& d = add<Dropdown>(drop);
    d.options.clear();
    for (int i = 0; i < 20; ++i) {
        d.options.push_back("o" + std::to_string(i));
    }
    d.max_visible = 5;
    d.value = 10;
    d.on_change = "Picked";
    ui.activate(world, drop.id);
    EXPECT_EQ(d.first_visible, 8);
    frame(at(0, 0));
    // The wheel over the list moves one row.
    UiInput wheel = at(150, 130);
    wheel.wheel = 1;
    frame(wheel);
    EXPECT_EQ(d.first_visible, 7);
    // A press that moves 8 picks; 9 scrolls (rows are 20 high, so the threshold is 8).
    frame(at(150, 130, true, true));
    frame(at(150, 139, true));
    EXPECT_TRUE(ui.listDragged);
    frame(at(150, 139, false, false, true));
    EXPECT_TRUE(d.open);
    EXPECT_TRUE(ui.takeEvents().empty());
    // A press outside closes it without clicking what lies below.
    Entity below = element(topLeft(500, 500, 50, 50));
    add<Button>(below).on_click = "Clicked";
    frame(at(510, 510, true, true));
    EXPECT_FALSE(d.open);
    frame(at(510, 510, false, false, true));
    EXPECT_TRUE(ui.takeEvents().empty());
}

TEST_F(Routing, DropdownOpensAboveOnlyWhenItFits) {
    Entity low = element(topLeft(100, 560, 200, 20));
    Dropdown& d = add<Dropdown>(low);
    frame(at(0, 0));
    EXPECT_EQ(ui.dropdownItemRect({100, 560, 200, 20}, d, 0).y, 560 - 60);
    EXPECT_EQ(ui.dropdownItemRect({100, 20, 200, 600}, d, 0).y, 620);
}

TEST_F(Routing, CoveredButtonsAndChildImages) {
    Entity button = element(topLeft(0, 0, 100, 100));
    add<Button>(button).on_click = "Clicked";
    Entity child = element(topLeft(0, 0, 100, 100), button);
    add<Image>(child);
    Entity cover = element(topLeft(50, 0, 50, 100));
    Image& image = add<Image>(cover);
    auto click = [&](float x) {
        frame(at(x, 50, true, true));
        frame(at(x, 50, false, false, true));
        return ui.takeEvents().size();
    };
    EXPECT_EQ(click(20), 1u); // the child image passes the click on
    EXPECT_EQ(click(70), 0u); // the covering image takes it
    image.raycast_target = false;
    EXPECT_EQ(click(70), 1u);
}

TEST_F(Routing, TriggerThresholdTable) {
    struct Case {
        const char* name;
        float threshold, dx, dy;
        bool begins;
    };
    const std::vector<Case> cases = {
        {"distance exactly 5 with threshold 5", 5, 3, 4, true},
        {"distance 5 with threshold 6", 6, 3, 4, false},
        {"threshold 0 still needs movement", 0, 0, 0, false},
        {"threshold 0 with a tiny move", 0, 0.5f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiSystem system;
        ecs::World w;
        Entity root = w.createEntity("canvas");
        w.registry().emplace<Canvas>(root.id).reference = {800, 600};
        Entity pad = w.createEntity("pad", root);
        w.registry().emplace<RectTransform>(pad.id, topLeft(0, 0, 200, 200));
        EventTrigger& t = w.registry().emplace<EventTrigger>(pad.id);
        t.on_drag_begin = "Begin";
        t.drag_threshold = c.threshold;
        system.update(w, 800, 600, at(50, 50, true, true), true, 0);
        system.update(w, 800, 600, at(50 + c.dx, 50 + c.dy, true), true, 0.02f);
        EXPECT_EQ(system.dragging, c.begins);
        EXPECT_EQ(system.takeEvents().size(), c.begins ? 1u : 0u);
    }
}

TEST_F(Routing, DropOnAnotherTriggerThenDragEnd) {
    Entity a = element(topLeft(0, 0, 100, 100));
    EventTrigger& ta = add<EventTrigger>(a);
    ta.on_drag_end = "End";
    ta.on_click = "Tap";
    Entity b = element(topLeft(200, 0, 100, 100));
    add<EventTrigger>(b).on_drop = "Drop";
    frame(at(50, 50, true, true));
    frame(at(250, 50, true));
    frame(at(250, 50, false, false, true));
    std::vector<UiEvent> events = ui.takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].method, "Drop");
    EXPECT_EQ(events[0].element, b.id);
    EXPECT_EQ(events[0].other, a.id);
    EXPECT_EQ(events[1].method, "End");
    EXPECT_EQ(events[1].other, b.id);
}

TEST_F(Routing, WheelReachesTheNearestAncestorWithinTheCanvas) {
    Entity outer = element(topLeft(0, 0, 300, 300));
    add<EventTrigger>(outer).on_scroll = "Scrolled";
    Entity inner = element(topLeft(0, 0, 100, 100), outer);
    add<EventTrigger>(inner);
    UiInput in = at(50, 50);
    in.wheel = -2;
    frame(in);
    std::vector<UiEvent> events = ui.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].element, outer.id);
    EXPECT_EQ(events[0].number, -2);
}

TEST_F(Routing, HitTestAndCanvasScale) {
    Entity view = element(topLeft(0, 0, 200, 200));
    add<ScrollView>(view);
    Entity locked = element(topLeft(0, 0, 100, 100), view);
    add<Button>(locked).interactable = false;
    Entity picture = element(topLeft(400, 0, 100, 100));
    add<Image>(picture);
    frame(at(0, 0));
    EXPECT_TRUE(ui.hitTest(world, 50, 50)); // the scroll view below counts
    EXPECT_FALSE(ui.hitTest(world, 450, 50));
    Entity nested = world.createEntity("nested", canvas);
    add<Canvas>(nested);
    Entity orphan = world.createEntity("orphan", nested);
    EXPECT_FLOAT_EQ(ui.canvasScale(world, orphan.id), 800.0f / 800.0f);
    EXPECT_FLOAT_EQ(ui.canvasScale(world, ecs::kNullEntity), 1);
}

} // namespace
} // namespace quorlan::ui
