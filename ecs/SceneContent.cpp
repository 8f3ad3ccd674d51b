#include "ecs/SceneContent.h"

#include "ecs/AnimationComponents.h"
#include "ecs/PostProcessing.h"
#include "ecs/SceneComponents.h"
#include "ecs/SkyComponents.h"
#include "ecs/World.h"

namespace quorlan::ecs {

namespace {

// Constructs the component with its defaults, or resets one the entity has; a structural
// change either way.
template <class T> T& giveDefault(World& world, Entity entity) {
    T& component = world.registry().emplaceOrReplace<T>(entity.id);
    world.bumpChangeCounter();
    return component;
}

void showPart(World& world, Entity entity, const Uuid& model, std::int32_t part, bool animated) {
    MeshRenderer& renderer = giveDefault<MeshRenderer>(world, entity);
    renderer.model = AssetRef{model, kAssetModel};
    renderer.part = part;
    if (animated) {
        giveDefault<Animator>(world, entity);
    }
}

} // namespace

void createDefaultSceneContent(World& world) {
    createCameraEntity(world, Entity{});
    createLightEntity(world, kLightDirectional, Entity{});
    Entity environment = world.createEntity("Entorno");
    giveDefault<Sky>(world, environment);
    giveDefault<PostProcessing>(world, environment);
}

Entity createEmptyEntity(World& world, Entity parent) {
    return world.createEntity("GameObject", parent);
}

Entity createCameraEntity(World& world, Entity parent) {
    Entity camera = world.createEntity("Main Camera", parent);
    giveDefault<Camera>(world, camera);
    camera.setPosition({0, 1.7f, 6});
    return camera;
}

Entity createLightEntity(World& world, std::int32_t kind, Entity parent) {
    static constexpr const char* kNames[] = {"Luz direccional", "Luz puntual", "Foco"};
    if (kind < kLightDirectional || kind > kLightSpot) {
        return {};
    }
    Entity entity = world.createEntity(kNames[kind], parent);
    Light& light = giveDefault<Light>(world, entity);
    light.type = kind;
    if (kind == kLightSpot) {
        light.color = {1, 1, 0.95f};
        light.intensity = 25;
        light.range = 40;
        entity.setEulerAngles({-90, 0, 0});
    } else if (kind == kLightDirectional) {
        light.color = {1, 1, 1};
        light.intensity = 1;
        entity.setEulerAngles({-50, -30, 0});
    }
    return entity;
}

Entity createNamedEntity(World& world, const Uuid& model, std::string name, Entity parent) {
    Entity entity = world.createEntity(std::move(name), parent);
    showPart(world, entity, model, 0, false);
    return entity;
}

Entity instantiateModel(World& world, const ModelInstanceDesc& desc, Entity parent) {
    const bool animated = desc.animated == 1;
    if (desc.nodes.empty()) {
        Entity root = world.createEntity(desc.name, parent);
        const std::size_t parts = desc.parts.size();
        for (std::size_t i = 0; i < parts; ++i) {
            Entity target = parts == 1 ? root : world.createEntity(desc.name, root);
            showPart(world, target, desc.model, static_cast<std::int32_t>(i), animated);
        }
        return root;
    }
    std::vector<Entity> entities(desc.nodes.size());
    for (std::size_t i = 0; i < desc.nodes.size(); ++i) {
        const ModelInstanceDesc::Node& node = desc.nodes[i];
        Entity nodeParent = parent;
        if (node.parent >= 0 && static_cast<std::size_t>(node.parent) < i) {
            nodeParent = entities[static_cast<std::size_t>(node.parent)];
        }
        std::string name = i == 0 ? desc.name : node.name;
        if (name.empty()) {
            name = "Nodo";
        }
        Entity entity = world.createEntity(std::move(name), nodeParent);
        core::Vec3 translation;
        core::Quat rotation = core::kIdentityQuat;
        core::Vec3 scale{1, 1, 1};
        core::decompose(node.matrix, translation, rotation, scale);
        entity.setLocalTransform(translation, rotation, scale);
        if (node.part >= 0) {
            showPart(world, entity, desc.model, node.part, animated);
        }
        entities[i] = entity;
    }
    return entities.front();
}

float evaluateEasing(std::int32_t curve, float t) {
    if (t < 0) {
        t = 0;
    }
    if (t > 1) {
        t = 1;
    }
    switch (curve) {
    case 0:
        return 1;
    case 1:
        return t * t * (3 - 2 * t);
    case 3:
        return t * t;
    case 4:
        return 1 - (1 - t) * (1 - t);
    default:
        return t;
    }
}

} // namespace quorlan::ecs
