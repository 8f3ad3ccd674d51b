// A scene load split in two halves: readSceneHeader and collectSceneModels run on any thread
// over the file's text; SceneInstantiation then creates the entities on the world's thread a few
// at a time, each step bounded by a time budget, with the scene's roots hidden until revealed.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/EntityId.h"
#include "ecs/EntityList.h"
#include "ecs/World.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::ecs {

struct SceneHeader {
    Uuid uuid; // zero when the document has none
    std::string name = "Escena";
    WorldOrigin origin;
};

// Steady-clock nanoseconds; injected so that tests control the budget.
using SteadyClock = std::function<std::int64_t()>;
std::int64_t steadyNowNs();

// Parses, checks the format and upgrades an old version; a missing "entities" becomes an empty
// array. Empty, with "JSON no valido" or "no es una escena de Quorlan", when it is not a scene.
std::shared_ptr<const ParsedEntities>
readSceneHeader(std::string_view text, SceneHeader* header = nullptr, std::string* error = nullptr);

// The distinct models of the scene's mesh renderers in order of first use, static-batched
// records left out.
std::vector<Uuid> collectSceneModels(const ParsedEntities& parsed);

// Reads records like instantiateEntities with stored Uuids, except: a "parent" naming no earlier
// record makes a root; a Uuid owned by a kept (dontDestroyOnLoad) tree skips the record and its
// subtree silently, any other used Uuid gets a new one and references follow at the end; roots
// are moved by the offset and, with hideRoots, created inactive until revealRoots.
class SceneInstantiation {
public:
    SceneInstantiation(std::shared_ptr<const ParsedEntities> parsed, bool hideRoots,
                       const core::Vec3& offset, SteadyClock clock = {});
    ~SceneInstantiation();
    SceneInstantiation(const SceneInstantiation&) = delete;
    SceneInstantiation& operator=(const SceneInstantiation&) = delete;

    // One step: records until `budgetMs` is spent, always at least one. True once every record
    // is consumed (then at once on every later call).
    bool createEntities(World& world, double budgetMs);
    // Records consumed over records; 1 when done or without records.
    float progress() const;
    const std::vector<EntityId>& roots() const;
    bool isDone() const;
    std::uint64_t createdCount() const;
    // Activates the roots stored active; only the first call does anything.
    void revealRoots(World& world);
    // Destroys the roots created so far with their subtrees; the instantiation is then done.
    void discard(World& world);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::ecs
