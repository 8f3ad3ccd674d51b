// Navigation meshes and crowds. Not built yet: the navigation system builds no mesh and moves no
// agent, the settings keep their defaults (Navigation.json is not read), and the crowd system
// spawns nobody.
#pragma once

#include "core/Math.h"

#include <filesystem>

namespace quorlan::ecs {
class World;
}
namespace quorlan::scene {
struct Scene;
}

namespace quorlan::navigation {

struct NavSettings {
    float agent_radius = 0.35f;
    float agent_height = 1.8f;
    bool runtime_generation = true;
};

class NavigationSystem {
public:
    explicit NavigationSystem(const NavSettings& settings) : settings_(settings) {}

    const NavSettings& settings() const { return settings_; }
    void update(ecs::World&, float, bool, bool) {}
    void buildNow(ecs::World&, double) {}
    void clear() {}
    void removeAgents() {}
    core::Vec3 shiftOrigin(const core::Vec3& shift) {
        offset_ = offset_ + shift;
        return offset_;
    }

private:
    NavSettings settings_;
    core::Vec3 offset_;
};

} // namespace quorlan::navigation

namespace quorlan::ai {

class CrowdSystem {
public:
    void start(ecs::World&) {}
    void update(ecs::World&, float, scene::Scene&) {}
};

// The process-wide crowd system; null when none is set.
void setCrowdSystem(CrowdSystem* system);
CrowdSystem* crowdSystem();

} // namespace quorlan::ai
