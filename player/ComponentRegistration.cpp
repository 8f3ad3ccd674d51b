#include "player/ComponentRegistration.h"

#include "audio/AudioComponents.h"
#include "cinema/CinemaComponents.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/Prefab.h"
#include "ecs/Saveable.h"
#include "physics/PhysicsRegistration.h"
#include "scripting/ScriptSystem.h"
#include "ui/Components.h"

namespace quorlan::player {

void registerEngineComponents() {
    // Creating the registry registers the nineteen built-in types first. The families follow in
    // the order of start-up; the physics system's own later call then finds its names known.
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    ui::registerUiComponents();
    physics::registerPhysicsComponents();
    audio::registerAudioComponents();
    cinema::registerCinemaComponents();
    scripting::registerScriptComponents();
    ecs::registerPrefabComponents();
    gameplay::registerSaveable();
    registry.freeze();
}

} // namespace quorlan::player
