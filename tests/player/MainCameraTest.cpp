#include "player/MainCamera.h"

#include "ecs/Components.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "gfx/Scene.h"

#include <gtest/gtest.h>

namespace quorlan::player {
namespace {

ecs::Entity cameraAt(ecs::World& world, const char* name, core::Vec3 position, bool main,
                     ecs::Entity parent = {}) {
    ecs::Entity entity = world.createEntity(name, parent);
    world.registry().emplace<ecs::Camera>(entity.id).is_main = main;
    world.registry().get<ecs::Transform>(entity.id).position = position;
    world.markTransformDirty(entity.id);
    return entity;
}

TEST(MainCamera, WithoutOneTheViewCameraAnswers) {
    ecs::World world;
    cameraAt(world, "Secundaria", {5, 5, 5}, false);
    scene::Camera view;
    MainCamera found = findMainCamera(view, world);
    EXPECT_EQ(found.position, view.position);
    EXPECT_EQ(found.forward, view.forward());
}

TEST(MainCamera, TheLastActiveOneInDepthFirstOrderWins) {
    ecs::World world;
    ecs::Entity group = world.createEntity("Grupo");
    cameraAt(world, "Primera", {1, 0, 0}, true, group);
    cameraAt(world, "Segunda", {2, 0, 0}, true);
    scene::Camera view;
    EXPECT_EQ(findMainCamera(view, world).position, (core::Vec3{2, 0, 0}));

    // Below an inactive parent the second one does not count.
    ecs::World other;
    cameraAt(other, "Primera", {1, 0, 0}, true);
    ecs::Entity off = other.createEntity("Apagado");
    off.setActive(false);
    cameraAt(other, "Segunda", {2, 0, 0}, true, off);
    EXPECT_EQ(findMainCamera(view, other).position, (core::Vec3{1, 0, 0}));
}

TEST(MainCamera, TheChildOfAnEarlierRootComesBeforeALaterRoot) {
    ecs::World world;
    ecs::Entity first = world.createEntity("Primero");
    ecs::Entity second = world.createEntity("Segundo");
    cameraAt(world, "Hija", {3, 0, 0}, true, first);
    cameraAt(world, "Raiz", {4, 0, 0}, true, second);
    scene::Camera view;
    EXPECT_EQ(findMainCamera(view, world).position, (core::Vec3{4, 0, 0}));
}

} // namespace
} // namespace quorlan::player
