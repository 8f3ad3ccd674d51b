#include "ecs/World.h"
#include "ui/UiSystem.h"

#include <gtest/gtest.h>

namespace quorlan::ui {
namespace {

using core::Vec3;
using ecs::Entity;
using ecs::EntityId;

RectTransform topLeft(float x, float y, float w, float h) {
    return {{0, 0}, {0, 0}, {0, 0}, {x, y}, {w, h}};
}

// Panels of 1000 x 500 canvas pixels at 500 pixels per metre: 2 m x 1 m, facing +z.
class WorldCanvases : public ::testing::Test {
protected:
    ecs::World world;
    UiSystem ui;

    Entity panel(Vec3 position, std::int32_t order = 0) {
        Entity e = world.createEntity("panel");
        Canvas& c = world.registry().emplace<Canvas>(e.id);
        c.render_mode = static_cast<std::int32_t>(RenderMode::World);
        c.reference = {1000, 500};
        c.pixels_per_meter = 500;
        c.sort_order = order;
        e.setPosition(position);
        return e;
    }
    Entity element(Entity parent, RectTransform t) {
        Entity e = world.createEntity("element", parent);
        world.registry().emplace<RectTransform>(e.id, t);
        return e;
    }
    static PointerRay ray(Vec3 origin, Vec3 direction, bool trigger = false) {
        return {true, origin, direction, trigger};
    }
    void run(PointerRay right, bool input = true) {
        ui.updateWorldCanvases(world, {PointerRay{}, right}, input, 0);
    }
};

TEST_F(WorldCanvases, RayTable) {
    Entity near = panel({0, 0, 0});
    struct Case {
        const char* name;
        PointerRay ray;
        bool hit;
        float distance;
        core::Vec2 pixel; // checked through the element under it
    };
    Entity corner = element(near, topLeft(0, 0, 1, 1));
    world.registry().emplace<Button>(corner.id);
    const std::vector<Case> cases = {
        {"from the front through the centre", ray({0, 0, 2}, {0, 0, -1}), true, 2, {500, 250}},
        {"from behind through the centre", ray({0, 0, -3}, {0, 0, 5}), true, 3, {500, 250}},
        {"panel behind the origin", ray({0, 0, 2}, {0, 0, 1}), false, 0, {}},
        {"along the panel", ray({-5, 0, 0}, {1, 0, 0}), false, 0, {}},
        {"exact top-left edge", ray({-1, 0.5f, 1}, {0, 0, -1}), true, 1, {0, 0}},
        {"exact bottom-right edge", ray({1, -0.5f, 1}, {0, 0, -1}), true, 1, {1000, 500}},
        {"just outside", ray({1.01f, 0, 1}, {0, 0, -1}), false, 0, {}},
        {"zero direction", ray({0, 0, 1}, {0, 0, 0}), false, 0, {}},
        {"inactive", PointerRay{}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.ray);
        const WorldPointerHit& h = ui.pointerHits[1];
        EXPECT_EQ(h.hit, c.hit);
        EXPECT_FALSE(ui.pointerHits[0].hit);
        if (c.hit) {
            EXPECT_NEAR(h.distance, c.distance, 1e-5);
            EXPECT_EQ(h.canvas, near.id);
            EXPECT_EQ(h.overElement, c.pixel.x == 0 && c.pixel.y == 0);
        } else {
            EXPECT_TRUE(ecs::isNoEntity(h.canvas));
        }
    }
}

TEST_F(WorldCanvases, NearerPanelWinsWhateverTheOrder) {
    Entity far = panel({0, 0, -5}, 0);
    Entity near = panel({0, 0, -1}, 1);
    run(ray({0, 0, 0}, {0, 0, -1}));
    ASSERT_EQ(ui.worldPanels.size(), 2u);
    EXPECT_EQ(ui.worldPanels[0].entity, far.id);
    EXPECT_EQ(ui.pointerHits[1].canvas, near.id);
    EXPECT_NEAR(ui.pointerHits[1].distance, 1, 1e-6);
}

TEST_F(WorldCanvases, ScaledPanelKeepsItsPixels) {
    for (Vec3 scale : {Vec3{2, 3, 1}, Vec3{-2, 3, 1}}) {
        SCOPED_TRACE(scale.x);
        ecs::World fresh;
        UiSystem system;
        Entity e = fresh.createEntity("panel");
        Canvas& c = fresh.registry().emplace<Canvas>(e.id);
        c.render_mode = static_cast<std::int32_t>(RenderMode::World);
        c.reference = {1000, 500};
        c.pixels_per_meter = 500;
        e.setScale(scale);
        Entity button = fresh.createEntity("button", e);
        fresh.registry().emplace<RectTransform>(button.id, topLeft(900, 0, 100, 100));
        fresh.registry().emplace<Button>(button.id);
        // The button's corner region on a 4 m x 3 m panel: x in 1.6..2, y in 0.9..1.5.
        PointerRay r = ray({1.8f, 1.2f, 1}, {0, 0, -1});
        system.updateWorldCanvases(fresh, {PointerRay{}, r}, true, 0);
        ASSERT_EQ(system.worldPanels.size(), 1u);
        EXPECT_NEAR(system.worldPanels[0].worldSize.x, 4, 1e-5);
        EXPECT_NEAR(system.worldPanels[0].worldSize.y, 3, 1e-5);
        EXPECT_EQ(system.worldPanels[0].pixelSize, (core::Vec2{1000, 500}));
        EXPECT_TRUE(system.pointerHits[1].hit);
        EXPECT_TRUE(system.pointerHits[1].overElement);
    }
}

TEST_F(WorldCanvases, TriggerClicksAndDragsSliders) {
    Entity p = panel({0, 0, 0});
    Entity button = element(p, topLeft(0, 0, 500, 250));
    Button& b = world.registry().emplace<Button>(button.id);
    b.on_click = "Clicked";
    Entity cover = element(p, topLeft(0, 0, 500, 250));
    world.registry().emplace<Image>(cover.id); // images let the ray through
    Entity slider = element(p, topLeft(500, 250, 500, 250));
    Slider& s = world.registry().emplace<Slider>(slider.id);
    s.on_change = "Moved";
    // Pixel (250, 125) is the button; world (-0.5, 0.25).
    const Vec3 onButton{-0.5f, 0.25f, 1};
    run(ray(onButton, {0, 0, -1}, true));
    EXPECT_EQ(ui.pointerPresses[1].pressed, button.id);
    run(ray(onButton, {0, 0, -1}, false));
    std::vector<UiEvent> events = ui.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, "Clicked");

    // Down on the button, up off every panel: no click.
    run(ray(onButton, {0, 0, -1}, true));
    run(ray({5, 5, 1}, {0, 0, -1}, false));
    EXPECT_TRUE(ui.takeEvents().empty());

    // Slider spans world x 0..1, y -0.5..0: drag right past its end.
    run(ray({0.25f, -0.25f, 1}, {0, 0, -1}, true));
    EXPECT_FLOAT_EQ(s.value, 0.25f);
    run(ray({3, -0.25f, 1}, {0, 0, -1}, true)); // off the panel: the value stays
    EXPECT_FLOAT_EQ(s.value, 0.25f);
    run(ray({0.999f, -0.25f, 1}, {0, 0, -1}, true));
    EXPECT_NEAR(s.value, 0.999f, 1e-3);
    run(ray({0.999f, -0.25f, 1}, {0, 0, -1}, false));
    EXPECT_EQ(ui.takeEvents().size(), 2u);

    // With input off the press is dropped without a click, but hits are still made.
    run(ray(onButton, {0, 0, -1}, true));
    run(ray(onButton, {0, 0, -1}, true), false);
    EXPECT_TRUE(ui.pointerHits[1].overElement);
    run(ray(onButton, {0, 0, -1}, false));
    EXPECT_TRUE(ui.takeEvents().empty());
}

TEST_F(WorldCanvases, ClippedButtonsCannotBePressed) {
    Entity p = panel({0, 0, 0});
    Entity view = element(p, topLeft(0, 0, 500, 100));
    world.registry().emplace<ScrollView>(view.id);
    world.registry().emplace<Mask>(view.id);
    Entity button = element(view, topLeft(0, 0, 500, 400));
    world.registry().emplace<Button>(button.id).on_click = "Clicked";
    // Pixel (250, 50) is visible; (250, 300) is clipped away by the scroll view.
    run(ray({-0.5f, 0.4f, 1}, {0, 0, -1}));
    EXPECT_TRUE(ui.pointerHits[1].overElement);
    run(ray({-0.5f, -0.1f, 1}, {0, 0, -1}, true));
    EXPECT_FALSE(ui.pointerHits[1].overElement);
    run(ray({-0.5f, -0.1f, 1}, {0, 0, -1}, false));
    EXPECT_TRUE(ui.takeEvents().empty());
}

TEST_F(WorldCanvases, ResetDropsHeldPresses) {
    Entity p = panel({0, 0, 0});
    Entity button = element(p, topLeft(0, 0, 1000, 500));
    world.registry().emplace<Button>(button.id).on_click = "Clicked";
    run(ray({0, 0, 1}, {0, 0, -1}, true));
    ui.reset();
    EXPECT_FALSE(ui.pointerPresses[1].held);
    run(ray({0, 0, 1}, {0, 0, -1}, false));
    EXPECT_TRUE(ui.takeEvents().empty());
}

TEST_F(WorldCanvases, NoCanvasNoHit) {
    run(ray({0, 0, 1}, {0, 0, -1}));
    EXPECT_TRUE(ui.worldPanels.empty());
    EXPECT_FALSE(ui.pointerHits[1].hit);
}

} // namespace
} // namespace quorlan::ui
