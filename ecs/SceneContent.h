// Ready-made entities: the content of a new scene, single entities of a kind, and the entity tree
// of a model; beside them the blend curves by number with which camera blends are weighted.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::ecs {

class World;

// Light kinds of createLightEntity; also the light's "type".
inline constexpr std::int32_t kLightDirectional = 0;
inline constexpr std::int32_t kLightPoint = 1;
inline constexpr std::int32_t kLightSpot = 2;

// What instantiateModel reads of an imported model.
struct ModelInstanceDesc {
    struct Node {
        std::string name;
        // Anything but the index of an earlier node means no parent node.
        std::int32_t parent = -1;
        core::Mat4 matrix;
        // The model part the node shows; negative for none.
        std::int32_t part = -1;
    };
    // What a part holds is the importer's concern; here only their number counts.
    struct Part {};

    Uuid model;
    std::string name;
    std::vector<Node> nodes;
    std::vector<Part> parts;
    // 1: every entity that shows a part also gets an Animator.
    std::uint8_t animated = 0;
};

// Three roots in this order: "Main Camera", "Luz direccional" and "Entorno" (sky and a global
// post-processing volume).
void createDefaultSceneContent(World& world);
// "GameObject" with only the built-in components.
Entity createEmptyEntity(World& world, Entity parent);
// "Main Camera" with a default camera at (0, 1.7, 6).
Entity createCameraEntity(World& world, Entity parent);
// A light of kind 0 (directional), 1 (point) or 2 (spot); the null handle for any other kind,
// and nothing is created.
Entity createLightEntity(World& world, std::int32_t kind, Entity parent);
// An entity showing part 0 of the model.
Entity createNamedEntity(World& world, const Uuid& model, std::string name, Entity parent);
// The model's node tree (or, without nodes, a root with one child per part); returns the first
// node's entity, or the root.
Entity instantiateModel(World& world, const ModelInstanceDesc& desc, Entity parent);

// The weight of blend curve `curve` at fraction t (clamped to 0..1): 0 cut, 1 smooth in and out,
// 2 linear, 3 smooth in, 4 smooth out; any other number is linear.
float evaluateEasing(std::int32_t curve, float t);

} // namespace quorlan::ecs
