#include "player/ComponentRegistration.h"

#include "cinema/CinemaComponents.h"
#include "ecs/ComponentRegistry.h"

namespace quorlan::player {

void registerEngineComponents() {
    // Creating the registry registers the nineteen built-in types first.
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    cinema::registerCinemaComponents();
    registry.freeze();
}

} // namespace quorlan::player
