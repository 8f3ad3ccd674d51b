// The component that puts an entity into save games and chooses which parts of its state a save
// records. Its save id is the only link between a saved record and an entity.
#pragma once

#include <string>

namespace quorlan::ecs {
class PropertyVisitor;
}

namespace quorlan::gameplay {

struct Saveable {
    // Empty: the entity's Uuid. Set by hand so that an older save finds a recreated entity.
    std::string save_id;
    bool save_transform = true;
    bool save_active = true;
    bool save_physics = true;
    bool save_script = true;
    // Only together with save_transform.
    bool save_children = false;
    // Component names separated by commas or semicolons, or "*" for all.
    std::string components;
};

void describeSaveable(Saveable& saveable, ecs::PropertyVisitor& visitor);
inline void describeComponent(Saveable& saveable, ecs::PropertyVisitor& visitor) {
    describeSaveable(saveable, visitor);
}

// Registers "Saveable" unless the registry already knows the name.
void registerSaveable();

} // namespace quorlan::gameplay
