#include "ui/Layout.h"

#include "ecs/World.h"

#include <algorithm>
#include <cmath>

namespace quorlan::ui {

using core::Vec2;
using ecs::EntityId;
using ecs::World;

namespace {

float alignFactor(std::int32_t value) {
    return value == 0 ? 0.0f : (value == 1 ? 0.5f : 1.0f);
}

bool fitsContent(const LayoutGroup* group) {
    return group != nullptr && group->fit_content;
}

bool isRow(std::int32_t type) {
    return type != 0 && type != 2;
}

template <class T> T* componentOf(World& world, EntityId entity) {
    return world.registry().tryGet<T>(entity);
}

// Children whose own active flag is set, in hierarchy order.
std::vector<EntityId> activeChildren(World& world, EntityId entity) {
    std::vector<EntityId> out;
    const ecs::Hierarchy* hierarchy = componentOf<ecs::Hierarchy>(world, entity);
    if (hierarchy == nullptr) {
        return out;
    }
    out.reserve(hierarchy->children.size());
    for (EntityId child : hierarchy->children) {
        if (!world.registry().valid(child)) {
            continue;
        }
        const ecs::EntityInfo* info = componentOf<ecs::EntityInfo>(world, child);
        if (info == nullptr || info->active) {
            out.push_back(child);
        }
    }
    return out;
}

Rect scaled(const Rect& r, float s) {
    return {r.x * s, r.y * s, r.w * s, r.h * s};
}

// The rectangle a child of a plain parent gets: its RectTransform's, with a fit-content group
// replacing the grown side from the top-left corner.
Rect placedChild(World& world, EntityId child, const Rect& parent) {
    const RectTransform* transform = componentOf<RectTransform>(world, child);
    Rect rect = transform ? transform->rectIn(parent) : parent;
    const LayoutGroup* group = componentOf<LayoutGroup>(world, child);
    if (fitsContent(group)) {
        Vec2 preferred = UiLayout::preferredSize(world, child, rect.w, 0);
        if (isRow(group->type)) {
            rect.w = preferred.x;
        } else {
            rect.h = preferred.y;
        }
    }
    return rect;
}

std::vector<std::int32_t> siblingPath(World& world, EntityId entity) {
    std::vector<std::int32_t> path;
    for (ecs::Entity e{entity, &world}; e.valid(); e = e.parent()) {
        path.push_back(e.siblingIndex());
    }
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

float Canvas::scaleFactor(float viewWidth, float viewHeight) const {
    if (scale_mode != static_cast<std::int32_t>(ScaleMode::ScaleWithScreen) || !(reference.x > 0) ||
        !(reference.y > 0) || !(viewWidth > 0) || !(viewHeight > 0)) {
        return 1;
    }
    float sx = viewWidth / reference.x;
    float sy = viewHeight / reference.y;
    if (match_mode == static_cast<std::int32_t>(MatchMode::Shrink)) {
        return std::max(sx, sy);
    }
    if (match_mode == static_cast<std::int32_t>(MatchMode::Expand)) {
        return std::min(sx, sy);
    }
    float t = std::clamp(match, 0.0f, 1.0f);
    return std::exp2((1 - t) * std::log2(sx) + t * std::log2(sy));
}

Rect RectTransform::rectIn(const Rect& parent) const {
    auto axis = [](float origin, float extent, float aMin, float aMax, float piv, float pos,
                   float sz, float& outPos, float& outSize) {
        float a0 = origin + aMin * extent;
        float a1 = origin + aMax * extent;
        float gap = a1 - a0;
        outSize = std::max(0.0f, gap + sz);
        float pivotPoint = a0 + piv * gap + pos;
        outPos = pivotPoint - outSize * piv;
    };
    Rect r;
    axis(parent.x, parent.w, anchor_min.x, anchor_max.x, pivot.x, position.x, size.x, r.x, r.w);
    axis(parent.y, parent.h, anchor_min.y, anchor_max.y, pivot.y, position.y, size.y, r.y, r.h);
    return r;
}

Rect intersect(const Rect& a, const Rect& b) {
    float x = std::max(a.x, b.x);
    float y = std::max(a.y, b.y);
    float w = std::max(0.0f, std::min(a.x + a.w, b.x + b.w) - x);
    float h = std::max(0.0f, std::min(a.y + a.h, b.y + b.h) - y);
    return {x, y, w, h};
}

Vec2 arrangeChildren(const LayoutGroup& group, const Rect& rect, const std::vector<Vec2>& sizes,
                     std::vector<Rect>& out) {
    out.clear();
    const Vec2 pad = group.padding;
    const std::size_t n = sizes.size();
    if (n == 0) {
        return {2 * pad.x, 2 * pad.y};
    }
    const float innerX = rect.x + pad.x;
    const float innerY = rect.y + pad.y;
    const float innerW = std::max(0.0f, rect.w - 2 * pad.x);
    const float innerH = std::max(0.0f, rect.h - 2 * pad.y);
    const float fh = alignFactor(group.child_h);
    const float fv = alignFactor(group.child_v);
    out.reserve(n);

    if (group.type == static_cast<std::int32_t>(LayoutType::Grid)) {
        Vec2 cell{std::max(1.0f, group.cell_size.x), std::max(1.0f, group.cell_size.y)};
        std::size_t cols =
            group.columns > 0
                ? static_cast<std::size_t>(group.columns)
                : static_cast<std::size_t>(std::max(
                      1.0f, std::floor((innerW + group.spacing.x) / (cell.x + group.spacing.x))));
        cols = std::min(cols, n);
        std::size_t rows = (n + cols - 1) / cols;
        Vec2 grid{
            cell.x * static_cast<float>(cols) + group.spacing.x * static_cast<float>(cols - 1),
            cell.y * static_cast<float>(rows) + group.spacing.y * static_cast<float>(rows - 1)};
        float ox = innerX + fh * std::max(0.0f, innerW - grid.x);
        float oy = innerY + fv * std::max(0.0f, innerH - grid.y);
        for (std::size_t i = 0; i < n; ++i) {
            float column = static_cast<float>(i % cols);
            float row = static_cast<float>(i / cols);
            out.push_back({ox + column * (cell.x + group.spacing.x),
                           oy + row * (cell.y + group.spacing.y), cell.x, cell.y});
        }
        return {grid.x + 2 * pad.x, grid.y + 2 * pad.y};
    }

    const bool row = isRow(group.type);
    const float mainSpacing = row ? group.spacing.x : group.spacing.y;
    const float mainFactor = row ? fh : fv;
    const float crossFactor = row ? fv : fh;
    const float mainOrigin = row ? innerX : innerY;
    const float mainExtent = row ? innerW : innerH;
    const float crossOrigin = row ? innerY : innerX;
    const float crossExtent = row ? innerH : innerW;

    float total = mainSpacing * static_cast<float>(n - 1);
    float crossMax = 0;
    for (const Vec2& s : sizes) {
        total += row ? s.x : s.y;
        crossMax = std::max(crossMax, row ? s.y : s.x);
    }
    const float free = mainExtent - total;
    const float extra = (free > 0 && group.expand_height) ? free / static_cast<float>(n) : 0.0f;
    float position = mainOrigin + ((extra == 0 && free > 0) ? mainFactor * free : 0.0f);
    for (const Vec2& s : sizes) {
        float mainSize = (row ? s.x : s.y) + extra;
        float crossSize = group.expand_width ? crossExtent : (row ? s.y : s.x);
        float crossPos = crossOrigin + crossFactor * (crossExtent - crossSize);
        out.push_back(row ? Rect{position, crossPos, mainSize, crossSize}
                          : Rect{crossPos, position, crossSize, mainSize});
        position += mainSize + mainSpacing;
    }
    const float crossContent = group.expand_width ? crossExtent : crossMax;
    return row ? Vec2{2 * pad.x + total, 2 * pad.y + crossContent}
               : Vec2{2 * pad.x + crossContent, 2 * pad.y + total};
}

std::vector<EntityId> UiLayout::collectCanvases(World& world, bool worldSpace) {
    std::vector<EntityId> kept;
    const ecs::Storage<Canvas>* canvases = world.registry().find<Canvas>();
    if (canvases == nullptr) {
        return kept;
    }
    for (EntityId id : canvases->entities()) {
        const Canvas& canvas = canvases->get(id);
        bool isWorld = canvas.render_mode == static_cast<std::int32_t>(RenderMode::World);
        ecs::Entity entity{id, &world};
        if (isWorld != worldSpace || !entity.activeInHierarchy()) {
            continue;
        }
        bool nested = false;
        for (ecs::Entity up = entity.parent(); up.valid() && !nested; up = up.parent()) {
            nested = canvases->contains(up.id);
        }
        if (!nested) {
            kept.push_back(id);
        }
    }
    auto order = [canvases](EntityId id) { return canvases->get(id).sort_order; };
    std::sort(kept.begin(), kept.end(),
              [&](EntityId a, EntityId b) { return order(a) < order(b); });
    bool tie = false;
    for (std::size_t i = 1; i < kept.size() && !tie; ++i) {
        tie = order(kept[i - 1]) == order(kept[i]);
    }
    if (tie) {
        struct Keyed {
            std::int32_t sortOrder;
            std::vector<std::int32_t> path;
            EntityId id;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(kept.size());
        for (EntityId id : kept) {
            keyed.push_back({order(id), siblingPath(world, id), id});
        }
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.sortOrder != b.sortOrder) {
                return a.sortOrder < b.sortOrder;
            }
            return a.path < b.path; // lexicographic; a prefix comes first
        });
        for (std::size_t i = 0; i < kept.size(); ++i) {
            kept[i] = keyed[i].id;
        }
    }
    return kept;
}

void UiLayout::layoutScreen(World& world, float width, float height,
                            std::vector<UiElementRect>& out) {
    if (!(width > 0) || !(height > 0)) {
        return;
    }
    for (EntityId id : collectCanvases(world, false)) {
        const Canvas* canvas = componentOf<Canvas>(world, id);
        float s = canvas->scaleFactor(width, height);
        layoutCanvas(world, id, {0, 0, width / s, height / s}, s, out);
    }
}

void UiLayout::layoutCanvas(World& world, EntityId canvas, const Rect& rect, float scale,
                            std::vector<UiElementRect>& out) {
    for (EntityId child : activeChildren(world, canvas)) {
        layoutElement(world, child, placedChild(world, child, rect), scale, false, Rect{}, out);
    }
}

void UiLayout::layoutElement(World& world, EntityId element, Rect rect, float scale, bool clipped,
                             const Rect& clipRect, std::vector<UiElementRect>& out) {
    const std::vector<EntityId> children = activeChildren(world, element);
    std::vector<Rect> childRects;
    Vec2 content{0, 0};
    if (const LayoutGroup* group = componentOf<LayoutGroup>(world, element)) {
        std::vector<Vec2> sizes = measureChildren(world, *group, children, rect.w, 0);
        content = arrangeChildren(*group, rect, sizes, childRects);
        if (group->fit_content) {
            if (isRow(group->type)) {
                rect.w = content.x;
            } else {
                rect.h = content.y;
            }
            sizes = measureChildren(world, *group, children, rect.w, 0);
            content = arrangeChildren(*group, rect, sizes, childRects);
        }
    } else {
        childRects.reserve(children.size());
        for (EntityId child : children) {
            Rect r = placedChild(world, child, rect);
            content.x = std::max(content.x, r.x + r.w - rect.x);
            content.y = std::max(content.y, r.y + r.h - rect.y);
            childRects.push_back(r);
        }
    }

    const Rect screen = scaled(rect, scale);
    out.push_back({element, screen, scale, clipped, clipRect});

    bool childClipped = clipped;
    Rect childClip = clipRect;
    ScrollView* scrollView = componentOf<ScrollView>(world, element);
    const Mask* mask = componentOf<Mask>(world, element);
    if (scrollView != nullptr || (mask != nullptr && mask->enabled)) {
        childClip = clipped ? intersect(screen, clipRect) : screen;
        childClipped = true;
    }

    if (scrollView != nullptr) {
        scrollView->content_size = content;
        float limitX = scrollView->horizontal ? std::max(0.0f, content.x - rect.w) : 0.0f;
        float limitY = scrollView->vertical ? std::max(0.0f, content.y - rect.h) : 0.0f;
        scrollView->scroll.x = std::clamp(scrollView->scroll.x, 0.0f, limitX);
        scrollView->scroll.y = std::clamp(scrollView->scroll.y, 0.0f, limitY);
        for (Rect& r : childRects) {
            r.x -= scrollView->scroll.x;
            r.y -= scrollView->scroll.y;
        }
    }

    for (std::size_t i = 0; i < children.size(); ++i) {
        layoutElement(world, children[i], childRects[i], scale, childClipped, childClip, out);
    }
}

Vec2 UiLayout::preferredSize(World& world, EntityId element, float width, int depth) {
    const RectTransform* transform = componentOf<RectTransform>(world, element);
    Vec2 own = transform
                   ? Vec2{std::max(0.0f, transform->size.x), std::max(0.0f, transform->size.y)}
                   : Vec2{100, 30};
    const float w = width > 0 ? width : own.x;
    const float h = own.y;
    const LayoutGroup* group = componentOf<LayoutGroup>(world, element);
    if (!fitsContent(group) || depth > kMaxFitDepth) {
        return {w, h};
    }
    const LayoutGroup& local = *group;
    std::vector<Vec2> sizes =
        measureChildren(world, local, activeChildren(world, element), w, depth);
    std::vector<Rect> scratch;
    Vec2 content = arrangeChildren(local, {0, 0, w, h}, sizes, scratch);
    return isRow(local.type) ? Vec2{content.x, h} : Vec2{w, content.y};
}

std::vector<Vec2> UiLayout::measureChildren(World& world, const LayoutGroup& group,
                                            const std::vector<EntityId>& children, float width,
                                            int depth) {
    const float inner = std::max(0.0f, width - 2 * group.padding.x);
    const bool stretch =
        group.type == static_cast<std::int32_t>(LayoutType::Column) && group.expand_width;
    std::vector<Vec2> sizes;
    sizes.reserve(children.size());
    for (EntityId child : children) {
        sizes.push_back(preferredSize(world, child, stretch ? inner : -1.0f, depth + 1));
    }
    return sizes;
}

} // namespace quorlan::ui
