#include "tests/ui/RectExpect.h"
#include "ui/Layout.h"

#include <gtest/gtest.h>

namespace quorlan::ui {
namespace {

using test::expectRect;

TEST(CanvasScale, FollowsTheMatchMode) {
    struct Case {
        const char* name;
        std::int32_t scaleMode;
        std::int32_t matchMode;
        float match;
        core::Vec2 reference;
        float want;
    };
    const Case cases[] = {
        {"expand", 1, 1, 0.5f, {1920, 1080}, 1280.0f / 1920.0f},
        {"shrink", 1, 2, 0.5f, {1920, 1080}, 1024.0f / 1080.0f},
        {"match half", 1, 0, 0.5f, {1920, 1080}, 0.79506f},
        {"match above 1 is height", 1, 0, 1.7f, {1920, 1080}, 1024.0f / 1080.0f},
        {"match below 0 is width", 1, 0, -0.2f, {1920, 1080}, 1280.0f / 1920.0f},
        {"unknown match mode is match", 1, 7, 0.0f, {1920, 1080}, 1280.0f / 1920.0f},
        {"constant pixel size", 0, 1, 0.5f, {1920, 1080}, 1},
        {"reference with a zero side", 1, 1, 0.5f, {0, 1080}, 1},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.scale_mode = c.scaleMode;
        canvas.match_mode = c.matchMode;
        canvas.match = c.match;
        canvas.reference = c.reference;
        EXPECT_NEAR(canvas.scaleFactor(1280, 1024), c.want, 1e-4) << c.name;
    }
    EXPECT_FLOAT_EQ(Canvas{}.scaleFactor(0, 1024), 1) << "empty view";
}

TEST(RectTransform, PlacesInsideItsParent) {
    struct Case {
        const char* name;
        RectTransform t;
        Rect parent;
        Rect want;
    };
    const Case cases[] = {
        {"stretched with margin",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}},
         {0, 0, 200, 100},
         {10, 10, 180, 80}},
        {"negative size collapses at the pivot",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-300, 0}},
         {0, 0, 200, 100},
         {100, 0, 0, 100}},
        {"defaults centre 200 x 60", {}, {0, 0, 400, 200}, {100, 70, 200, 60}},
        {"top-left pivot with offset",
         {{0, 0}, {0, 0}, {0, 0}, {5, 7}, {50, 20}},
         {10, 10, 400, 200},
         {15, 17, 50, 20}},
        {"bottom-right pivot",
         {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 20}},
         {0, 0, 400, 200},
         {350, 180, 50, 20}},
    };
    for (const Case& c : cases) {
        expectRect(c.t.rectIn(c.parent), c.want, c.name);
    }
}

LayoutGroup group(LayoutType type) {
    LayoutGroup g;
    g.type = static_cast<std::int32_t>(type);
    return g;
}

TEST(ArrangeChildren, ColumnCentresTheBlockOrSharesTheSpare) {
    LayoutGroup g = group(LayoutType::Column);
    g.padding = {10, 5};
    g.spacing = {0, 4};
    g.expand_width = false;
    g.child_v = static_cast<std::int32_t>(VAlign::Middle);
    std::vector<Rect> out;
    core::Vec2 content = arrangeChildren(g, {0, 0, 100, 110}, {{50, 20}, {50, 30}}, out);
    // inner height 100, block 54, free 46: starts 23 below the inner top.
    expectRect(out[0], {10, 28, 50, 20}, "first centred");
    expectRect(out[1], {10, 52, 50, 30}, "second centred");
    EXPECT_FLOAT_EQ(content.x, 70);
    EXPECT_FLOAT_EQ(content.y, 64);

    g.expand_height = true;
    content = arrangeChildren(g, {0, 0, 100, 110}, {{50, 20}, {50, 30}}, out);
    expectRect(out[0], {10, 5, 50, 43}, "first grown");
    expectRect(out[1], {10, 52, 50, 53}, "second grown");
    EXPECT_FLOAT_EQ(content.y, 64) << "the spare is not content";
}

TEST(ArrangeChildren, ColumnWidthAndOverhang) {
    LayoutGroup g = group(LayoutType::Column);
    g.padding = {10, 0};
    std::vector<Rect> out;
    core::Vec2 content = arrangeChildren(g, {0, 0, 100, 100}, {{30, 10}}, out);
    expectRect(out[0], {10, 0, 80, 10}, "expand width");
    EXPECT_FLOAT_EQ(content.x, 100);

    g.expand_width = false;
    g.child_h = static_cast<std::int32_t>(HAlign::Center);
    arrangeChildren(g, {0, 0, 100, 100}, {{120, 10}}, out);
    expectRect(out[0], {-10, 0, 120, 10}, "sticks out on both sides");
}

TEST(ArrangeChildren, RowRunsAlongX) {
    LayoutGroup g = group(LayoutType::Row);
    g.padding = {0, 0};
    g.spacing = {5, 0};
    g.expand_width = false;
    g.child_h = static_cast<std::int32_t>(HAlign::Right);
    std::vector<Rect> out;
    core::Vec2 content = arrangeChildren(g, {0, 0, 100, 40}, {{20, 10}, {30, 20}}, out);
    expectRect(out[0], {45, 0, 20, 10}, "first");
    expectRect(out[1], {70, 0, 30, 20}, "second");
    EXPECT_FLOAT_EQ(content.x, 55);
    EXPECT_FLOAT_EQ(content.y, 20);
}

TEST(ArrangeChildren, GridRowsAndColumns) {
    struct Case {
        const char* name;
        std::size_t children;
        std::int32_t columns;
        float width;
        core::Vec2 cell;
        std::size_t wantCols;
        std::size_t wantRows;
    };
    const Case cases[] = {
        {"seven in three columns", 7, 3, 1000, {100, 100}, 3, 3},
        {"as many as fit", 4, 0, 270, {100, 100}, 2, 2},
        {"one child, five columns", 1, 5, 1000, {100, 100}, 1, 1},
        {"zero cell counts as one", 3, 0, 60, {0, 0}, 3, 1},
    };
    for (const Case& c : cases) {
        LayoutGroup g = group(LayoutType::Grid);
        g.padding = {10, 10};
        g.spacing = {10, 10};
        g.columns = c.columns;
        g.cell_size = c.cell;
        std::vector<core::Vec2> sizes(c.children, core::Vec2{5, 5});
        std::vector<Rect> out;
        core::Vec2 content = arrangeChildren(g, {0, 0, c.width, 1000}, sizes, out);
        ASSERT_EQ(out.size(), c.children) << c.name;
        float cellW = std::max(1.0f, c.cell.x);
        float cellH = std::max(1.0f, c.cell.y);
        EXPECT_FLOAT_EQ(content.x, cellW * c.wantCols + 10 * (c.wantCols - 1) + 20) << c.name;
        EXPECT_FLOAT_EQ(content.y, cellH * c.wantRows + 10 * (c.wantRows - 1) + 20) << c.name;
        const Rect& last = out.back();
        std::size_t i = c.children - 1;
        EXPECT_FLOAT_EQ(last.x, 10 + (i % c.wantCols) * (cellW + 10)) << c.name;
        EXPECT_FLOAT_EQ(last.y, 10 + (i / c.wantCols) * (cellH + 10)) << c.name;
    }
}

TEST(ArrangeChildren, EmptyGroupIsItsPadding) {
    LayoutGroup g = group(LayoutType::Column);
    g.padding = {3, 7};
    std::vector<Rect> out{{1, 1, 1, 1}};
    core::Vec2 content = arrangeChildren(g, {0, 0, 100, 100}, {}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FLOAT_EQ(content.x, 6);
    EXPECT_FLOAT_EQ(content.y, 14);
}

TEST(Intersect, OverlapOrNothing) {
    expectRect(intersect({0, 0, 100, 100}, {50, 20, 100, 30}), {50, 20, 50, 30}, "overlap");
    expectRect(intersect({0, 0, 10, 10}, {20, 20, 5, 5}), {20, 20, 0, 0}, "disjoint");
}

} // namespace
} // namespace quorlan::ui
