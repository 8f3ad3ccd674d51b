// The one place where start-up registers every component type of the engine with the component
// registry, before any scene, prefab or save is read. Each subsystem with components of its own
// adds its registration call here; afterwards the registry is frozen and read-only.
#pragma once

namespace quorlan::player {

// Runs every subsystem's registration, then freezes the registry. Once per process.
void registerEngineComponents();

} // namespace quorlan::player
