// Keeping prefab instances in step with their prefab files. A resync gives one instance the
// prefab's current content while keeping what its override keys protect; PrefabSync does that
// for every instance of a world whose stored revision differs from its prefab's, after a scene
// load. Entity Uuids of an instance never change, and entities the instance added (no link) are
// left alone.
#pragma once

#include "core/Uuid.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorlan::ecs {

class World;

// Nothing unless `root` carries PrefabInstance. A text that is not a prefab (not an object with
// an "entities" array) changes nothing: a damaged file must not empty its instances.
void resyncPrefabInstance(World& world, Entity root, std::string_view prefabText);
// Drops every override, then resyncs.
void revertPrefabInstance(World& world, Entity root, std::string_view prefabText);
// Turns a fresh copy of part of an instance into plain entities; nested instances and the copy
// of a whole instance keep their links.
void unlinkPrefabCopies(World& world, Entity root);

class PrefabSync {
public:
    // The prefab file's whole text, empty when there is none.
    using Resolver = std::function<std::string(const Uuid& prefab)>;

    // Resyncs every instance whose revision differs from its prefab's and returns how many.
    // Each prefab is resolved at most once per call; an unreadable one is reported once and its
    // instances are left as they are.
    static std::int32_t update(World& world, const Resolver& resolve);
};

} // namespace quorlan::ecs
