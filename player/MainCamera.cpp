#include "player/MainCamera.h"

#include "ecs/Components.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "gfx/Scene.h"

#include <vector>

namespace quorlan::player {

MainCamera findMainCamera(const scene::Camera& viewCamera, ecs::World& world) {
    MainCamera result{viewCamera.position, viewCamera.forward()};
    std::vector<ecs::EntityId> stack;
    stack.reserve(world.roots().size() + 64);
    stack.assign(world.roots().rbegin(), world.roots().rend());
    while (!stack.empty()) {
        ecs::Entity entity{stack.back(), &world};
        stack.pop_back();
        const auto* info = world.registry().tryGet<ecs::EntityInfo>(entity.id);
        if (info != nullptr && !info->active) {
            continue;
        }
        const auto* camera = world.registry().tryGet<ecs::Camera>(entity.id);
        if (camera != nullptr && camera->is_main) {
            result = {entity.worldPosition(), entity.forward()};
        }
        stack.insert(stack.end(), entity.children().rbegin(), entity.children().rend());
    }
    return result;
}

} // namespace quorlan::player
