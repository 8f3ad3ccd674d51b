#include "ecs/World.h"
#include "tests/ui/RectExpect.h"
#include "ui/Layout.h"

#include <gtest/gtest.h>

namespace quorlan::ui {
namespace {

using ecs::Entity;
using ecs::EntityId;

class CanvasLayout : public ::testing::Test {
protected:
    ecs::World world;

    Entity canvas(std::int32_t sortOrder = 0, Entity parent = {}) {
        Entity e = world.createEntity("canvas", parent);
        world.registry().emplace<Canvas>(e.id).sort_order = sortOrder;
        return e;
    }
    Entity element(Entity parent, RectTransform t) {
        Entity e = world.createEntity("element", parent);
        world.registry().emplace<RectTransform>(e.id, t);
        return e;
    }
    static RectTransform topLeft(float x, float y, float w, float h) {
        return {{0, 0}, {0, 0}, {0, 0}, {x, y}, {w, h}};
    }
    std::vector<UiElementRect> layout(float w, float h) {
        std::vector<UiElementRect> out;
        UiLayout::layoutScreen(world, w, h, out);
        return out;
    }
    static const UiElementRect& find(const std::vector<UiElementRect>& list, Entity e) {
        for (const UiElementRect& r : list) {
            if (r.entity == e.id) {
                return r;
            }
        }
        ADD_FAILURE() << "no record";
        static UiElementRect none;
        return none;
    }
};

using test::expectRect;

TEST_F(CanvasLayout, CanvasTreeTable) {
    // 1920 x 1080 reference on a 1280 x 1024 screen, Expand: s = 2/3.
    Entity root = canvas();
    Entity panel = element(root, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}});
    Entity grid = element(panel, topLeft(0, 0, 400, 100));
    LayoutGroup& g = world.registry().emplace<LayoutGroup>(grid.id);
    g.type = static_cast<std::int32_t>(LayoutType::Grid);
    g.columns = 3;
    g.cell_size = {100, 50};
    g.spacing = {10, 10};
    g.padding = {0, 0};
    g.fit_content = true;
    std::vector<Entity> cells;
    for (int i = 0; i < 7; ++i) {
        cells.push_back(element(grid, {}));
    }
    Entity plain = world.createEntity("no rect", panel);

    auto out = layout(1280, 1024);
    const float s = 1280.0f / 1920.0f;
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0].entity, panel.id) << "pre-order";
    EXPECT_EQ(out.back().entity, plain.id);
    // Canvas rectangle is 1920 x 1536 units.
    struct Row {
        const char* name;
        Entity e;
        Rect units;
    };
    const Row rows[] = {
        {"stretched panel", panel, {10, 10, 1900, 1516}},
        {"fit grid is three rows tall", grid, {10, 10, 400, 170}},
        {"seventh cell starts row three", cells[6], {10, 130, 100, 50}},
        {"third cell", cells[2], {230, 10, 100, 50}},
        {"no rect takes the parent", plain, {10, 10, 1900, 1516}},
    };
    for (const Row& r : rows) {
        const UiElementRect& got = find(out, r.e);
        expectRect(got.rect, {r.units.x * s, r.units.y * s, r.units.w * s, r.units.h * s}, r.name);
        EXPECT_FLOAT_EQ(got.scale, s) << r.name;
        EXPECT_FALSE(got.clipped) << r.name;
    }
}

TEST_F(CanvasLayout, CanvasOrder) {
    Entity a = canvas(5);
    Entity b = canvas(-3);
    Entity c = canvas(5);
    Entity nested = canvas(-100, a);
    for (Entity e : {a, b, c, nested}) {
        element(e, topLeft(0, 0, 1, 1));
    }
    std::vector<EntityId> order = UiLayout::collectCanvases(world, false);
    EXPECT_EQ(order, (std::vector<EntityId>{b.id, a.id, c.id}));

    // The hierarchy decides ties, not the order in which components were added.
    c.setSiblingIndex(0);
    order = UiLayout::collectCanvases(world, false);
    EXPECT_EQ(order, (std::vector<EntityId>{b.id, c.id, a.id}));

    world.registry().get<Canvas>(c.id).render_mode = static_cast<std::int32_t>(RenderMode::World);
    a.setActive(false);
    EXPECT_EQ(UiLayout::collectCanvases(world, false), (std::vector<EntityId>{b.id}));
    EXPECT_EQ(UiLayout::collectCanvases(world, true), (std::vector<EntityId>{c.id}));
}

TEST_F(CanvasLayout, NestedCanvasIsAnOrdinaryElement) {
    Entity root = canvas();
    world.registry().get<Canvas>(root.id).scale_mode = 0;
    Entity inner = canvas(0, root);
    world.registry().get<Canvas>(inner.id).render_mode =
        static_cast<std::int32_t>(RenderMode::World);
    world.registry().emplace<RectTransform>(inner.id, topLeft(5, 5, 10, 10));
    auto out = layout(100, 100);
    ASSERT_EQ(out.size(), 1u);
    expectRect(out[0].rect, {5, 5, 10, 10}, "inner canvas");
}

TEST_F(CanvasLayout, ScrollViewClampsAndClips) {
    Entity root = canvas();
    world.registry().get<Canvas>(root.id).scale_mode = 0;
    Entity view = element(root, topLeft(0, 0, 100, 100));
    ScrollView& scroll = world.registry().emplace<ScrollView>(view.id);
    Entity content = element(view, topLeft(0, 0, 100, 300));

    struct Case {
        const char* name;
        core::Vec2 stored;
        bool vertical;
        core::Vec2 want;
    };
    const Case cases[] = {
        {"beyond content pulled back", {0, 500}, true, {0, 200}},
        {"negative is zero", {-5, -5}, true, {0, 0}},
        {"inside is kept", {7, 50}, true, {0, 50}},
        {"vertical off", {0, 50}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        world.registry().get<ScrollView>(view.id).scroll = c.stored;
        world.registry().get<ScrollView>(view.id).vertical = c.vertical;
        auto out = layout(500, 500);
        const ScrollView& sv = world.registry().get<ScrollView>(view.id);
        EXPECT_FLOAT_EQ(sv.scroll.x, c.want.x) << c.name;
        EXPECT_FLOAT_EQ(sv.scroll.y, c.want.y) << c.name;
        EXPECT_FLOAT_EQ(sv.content_size.y, 300) << c.name;
        EXPECT_FLOAT_EQ(find(out, content).rect.y, -c.want.y) << c.name;
        EXPECT_FALSE(find(out, view).clipped) << c.name;
        EXPECT_TRUE(find(out, content).clipped) << c.name;
        expectRect(find(out, content).clipRect, {0, 0, 100, 100}, c.name);
    }
    (void)scroll;

    // Shorter content forces the scroll to 0.
    world.registry().get<RectTransform>(content.id).size = {100, 50};
    world.registry().get<ScrollView>(view.id).scroll = {0, 30};
    world.registry().get<ScrollView>(view.id).vertical = true;
    layout(500, 500);
    EXPECT_FLOAT_EQ(world.registry().get<ScrollView>(view.id).scroll.y, 0);
}

TEST_F(CanvasLayout, NestedMasksIntersect) {
    Entity root = canvas();
    world.registry().get<Canvas>(root.id).scale_mode = 0;
    Entity outer = element(root, topLeft(0, 0, 100, 100));
    world.registry().emplace<Mask>(outer.id);
    Entity inner = element(outer, topLeft(50, 50, 100, 100));
    world.registry().emplace<Mask>(inner.id);
    Entity leaf = element(inner, topLeft(0, 0, 10, 10));
    Entity off = element(outer, topLeft(200, 200, 10, 10));
    world.registry().emplace<Mask>(off.id);
    Entity offLeaf = element(off, topLeft(0, 0, 5, 5));
    Entity disabled = element(root, topLeft(0, 0, 10, 10));
    world.registry().emplace<Mask>(disabled.id).enabled = false;
    Entity free = element(disabled, topLeft(0, 0, 5, 5));

    auto out = layout(500, 500);
    expectRect(find(out, leaf).clipRect, {50, 50, 50, 50}, "intersection");
    EXPECT_TRUE(find(out, leaf).clipped);
    expectRect(find(out, offLeaf).clipRect, {200, 200, 0, 0}, "disjoint");
    EXPECT_FALSE(find(out, free).clipped) << "disabled mask";
}

TEST_F(CanvasLayout, FitContentAndInactiveChildren) {
    Entity root = canvas();
    world.registry().get<Canvas>(root.id).scale_mode = 0;
    // Pivot at the bottom right: the fitted rectangle keeps its top-left corner.
    Entity column = element(root, {{0, 0}, {0, 0}, {1, 1}, {300, 300}, {200, 500}});
    LayoutGroup& g = world.registry().emplace<LayoutGroup>(column.id);
    g.fit_content = true;
    g.padding = {10, 10};
    g.spacing = {8, 8};
    element(column, topLeft(0, 0, 50, 40));
    Entity hidden = element(column, topLeft(0, 0, 50, 40));
    hidden.setActive(false);
    element(column, topLeft(0, 0, 50, 40));
    Entity empty = element(root, topLeft(0, 0, 100, 100));
    world.registry().emplace<LayoutGroup>(empty.id).fit_content = true;

    auto out = layout(1000, 1000);
    EXPECT_EQ(out.size(), 4u) << "the inactive child has no record";
    expectRect(find(out, column).rect, {100, -200, 200, 108}, "fitted column");
    EXPECT_FLOAT_EQ(find(out, empty).rect.h, 20) << "empty fit column is its padding";
}

TEST_F(CanvasLayout, DeepFitChainsStopAtTheDepthLimit) {
    // A parent measures a chain of fit-content columns; past the limit a group answers its own
    // size, so the chain's height stops growing with its length.
    auto chainHeight = [this](int length) {
        ecs::World& w = world;
        Entity root = canvas();
        w.registry().get<Canvas>(root.id).scale_mode = 0;
        Entity measurer = element(root, topLeft(0, 0, 100, 10));
        LayoutGroup& top = w.registry().emplace<LayoutGroup>(measurer.id);
        top.padding = {0, 0};
        top.fit_content = true;
        Entity parent = measurer;
        for (int i = 0; i < length; ++i) {
            Entity link = element(parent, topLeft(0, 0, 100, 10));
            LayoutGroup& g = w.registry().emplace<LayoutGroup>(link.id);
            g.padding = {0, 1};
            g.fit_content = true;
            parent = link;
        }
        std::vector<UiElementRect> out;
        UiLayout::layoutCanvas(w, root.id, {0, 0, 1000, 1000}, 1, out);
        return find(out, measurer).rect.h;
    };
    float shallow = chainHeight(5);
    EXPECT_FLOAT_EQ(shallow, 2 * 5) << "every link adds its padding";
    // Link 33 is measured 33 levels down and answers its own height of 10.
    EXPECT_FLOAT_EQ(chainHeight(40), 10 + 2 * kMaxFitDepth);
    EXPECT_FLOAT_EQ(chainHeight(60), 10 + 2 * kMaxFitDepth);
}

TEST_F(CanvasLayout, EmptyScreenGivesNothing) {
    Entity root = canvas();
    element(root, topLeft(0, 0, 10, 10));
    EXPECT_TRUE(layout(0, 100).empty());
    EXPECT_EQ(layout(100, 100).size(), 1u);
}

} // namespace
} // namespace quorlan::ui
