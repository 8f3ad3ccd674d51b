// A physics world over a fresh entity world, driven by scripted frames, with builders for the
// bodies the physics tests set up.
#pragma once

#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/PhysicsSystem.h"

#include <algorithm>
#include <vector>

namespace quorlan::physics::test {

inline constexpr float kStep = 1.0f / 60.0f;

struct PhysicsScene {
    ecs::World world;
    PhysicsSystem physics;
    std::vector<PhysicsEvent> heard;

    explicit PhysicsScene(PhysicsSettings settings = {}) {
        physics.setSettings(settings);
        physics.start(world);
        physics.addEventListener([this](const PhysicsEvent& e) { heard.push_back(e); });
    }

    // A box collider; `type` is the Rigidbody's, or -1 for none.
    ecs::Entity box(const char* name, core::Vec3 position, core::Vec3 size, int type,
                    bool trigger = false) {
        ecs::Entity e = world.createEntity(name);
        e.setPosition(position);
        BoxCollider& c = world.registry().emplace<BoxCollider>(e.id);
        c.size = size;
        c.is_trigger = trigger;
        if (type >= 0) {
            world.registry().emplace<Rigidbody>(e.id).type = type;
        }
        return e;
    }
    // A 40 m floor whose top is at y = 0.
    ecs::Entity floor() { return box("suelo", {0, -0.5f, 0}, {40, 1, 40}, -1); }
    Rigidbody& body(ecs::Entity e) { return world.registry().get<Rigidbody>(e.id); }

    // A character whose feet are at `feet`; keyboard off so only the test drives it.
    ecs::Entity character(const char* name, core::Vec3 feet) {
        ecs::Entity e = world.createEntity(name);
        e.setPosition(feet);
        world.registry().emplace<CharacterController>(e.id).keyboard = false;
        return e;
    }
    CharacterController& controller(ecs::Entity e) {
        return world.registry().get<CharacterController>(e.id);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            physics.update(world, kStep, true);
        }
    }
    int count(std::uint32_t kind) const {
        return int(std::count_if(heard.begin(), heard.end(),
                                 [kind](const PhysicsEvent& e) { return e.kind == kind; }));
    }
};

} // namespace quorlan::physics::test
