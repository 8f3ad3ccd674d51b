#include "ecs/World.h"
#include "ui/UiSystem.h"
#include "ui/detail/Common.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorlan::ui {

using core::dot;
using core::Vec3;
using ecs::EntityId;
using ecs::World;

namespace {

bool rayTakes(World& world, EntityId id) {
    auto& r = world.registry();
    return r.has<Button>(id) || r.has<Slider>(id) || r.has<InputField>(id) || r.has<Toggle>(id);
}

} // namespace

void UiSystem::updateWorldCanvases(World& world, const std::array<PointerRay, 2>& rays,
                                   bool inputEnabled, float time) {
    worldPanels.clear();
    pointerHits = {};

    std::vector<std::vector<UiElementRect>> lists;
    std::vector<core::Quat> rotations;
    std::vector<Vec3> positions;
    for (EntityId id : UiLayout::collectCanvases(world, true)) {
        const Canvas& canvas = world.registry().get<Canvas>(id);
        WorldPanel panel;
        panel.entity = id;
        panel.pixelSize = {std::max(1.0f, canvas.reference.x), std::max(1.0f, canvas.reference.y)};
        Vec3 position, scale;
        core::Quat q;
        core::decompose(world.worldMatrix(id), position, q, scale);
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = len < 1e-8f ? core::kIdentityQuat
                        : core::Quat{q.x / len, q.y / len, q.z / len, q.w / len};
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        panel.transform = {1 - 2 * (y * y + z * z),
                           2 * (x * y + w * z),
                           2 * (x * z - w * y),
                           0,
                           2 * (x * y - w * z),
                           1 - 2 * (x * x + z * z),
                           2 * (y * z + w * x),
                           0,
                           2 * (x * z + w * y),
                           2 * (y * z - w * x),
                           1 - 2 * (x * x + y * y),
                           0,
                           position.x,
                           position.y,
                           position.z,
                           1};
        const float ppm = std::max(1.0f, canvas.pixels_per_meter);
        panel.worldSize = {panel.pixelSize.x / ppm * std::fabs(scale.x),
                           panel.pixelSize.y / ppm * std::fabs(scale.y)};
        lists.emplace_back();
        UiLayout::layoutCanvas(world, id, {0, 0, panel.pixelSize.x, panel.pixelSize.y}, 1,
                               lists.back());
        rotations.push_back(q);
        positions.push_back(position);
        worldPanels.push_back(std::move(panel));
    }

    std::array<int, 2> panelOf{-1, -1};
    std::array<core::Vec2, 2> pointerOn{};
    std::array<EntityId, 2> hovered{kNone, kNone};
    for (std::size_t hand = 0; hand < 2; ++hand) {
        const PointerRay& ray = rays[hand];
        if (!ray.active) {
            continue;
        }
        const float dl = std::sqrt(dot(ray.direction, ray.direction));
        if (!(dl > 1e-6f)) {
            continue;
        }
        const Vec3 d{ray.direction.x / dl, ray.direction.y / dl, ray.direction.z / dl};
        float best = std::numeric_limits<float>::max();
        for (std::size_t j = 0; j < worldPanels.size(); ++j) {
            const Vec3 n = core::rotate(rotations[j], {0, 0, 1});
            const float denom = dot(d, n);
            if (std::fabs(denom) < 1e-5f) {
                continue;
            }
            const float t = dot(positions[j] - ray.origin, n) / denom;
            if (t <= 0 || t >= best) {
                continue;
            }
            const Vec3 p{ray.origin.x + t * d.x, ray.origin.y + t * d.y, ray.origin.z + t * d.z};
            const Vec3 local = core::rotate(core::conjugate(rotations[j]), p - positions[j]);
            const WorldPanel& panel = worldPanels[j];
            const float u = 0.5f + local.x / std::max(1e-5f, panel.worldSize.x);
            const float v = 0.5f - local.y / std::max(1e-5f, panel.worldSize.y);
            if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) {
                continue;
            }
            panelOf[hand] = static_cast<int>(j);
            pointerOn[hand] = {u * panel.pixelSize.x, v * panel.pixelSize.y};
            pointerHits[hand] = {true, t, p, panel.entity, false};
            best = t;
        }
        if (panelOf[hand] < 0) {
            continue;
        }
        const std::vector<UiElementRect>& list = lists[static_cast<std::size_t>(panelOf[hand])];
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            // What a scroll view clips out of sight cannot be pressed.
            if (rayTakes(world, it->entity) && detail::holds(*it, pointerOn[hand])) {
                hovered[hand] = it->entity;
                pointerHits[hand].overElement = true;
                break;
            }
        }
    }

    if (!inputEnabled) {
        pointerPresses = {};
    } else {
        for (std::size_t hand = 0; hand < 2; ++hand) {
            WorldPointerPress& press = pointerPresses[hand];
            if (rays[hand].active && rays[hand].trigger) {
                if (!press.held) {
                    press.pressed = hovered[hand];
                    if (detail::alive(world, press.pressed) &&
                        world.registry().has<Slider>(press.pressed)) {
                        press.dragged = press.pressed;
                    }
                }
                if (detail::alive(world, press.dragged) && panelOf[hand] >= 0) {
                    for (const UiElementRect& e : lists[static_cast<std::size_t>(panelOf[hand])]) {
                        if (e.entity == press.dragged) {
                            if (e.rect.w > 1) {
                                setSliderFraction(
                                    world, press.dragged,
                                    std::clamp((pointerOn[hand].x - e.rect.x) / e.rect.w, 0.0f,
                                               1.0f));
                            }
                            break;
                        }
                    }
                }
                press.held = true;
            } else {
                if (press.held) {
                    if (detail::alive(world, press.pressed) && press.pressed == hovered[hand]) {
                        activate(world, press.pressed);
                    }
                    press.pressed = press.dragged = kNone;
                }
                press.held = false;
            }
        }
    }

    UiInput noInput;
    for (std::size_t j = 0; j < worldPanels.size(); ++j) {
        UiPointerState pointer;
        pointer.hovered = hovered;
        for (std::size_t hand = 0; hand < 2; ++hand) {
            pointer.hovered[hand] = panelOf[hand] == static_cast<int>(j) ? hovered[hand] : kNone;
            pointer.pressed[hand] = pointerPresses[hand].pressed;
        }
        buildDrawList(world, lists[j], pointer, noInput, false, time, worldPanels[j].drawList);
    }
}

} // namespace quorlan::ui
