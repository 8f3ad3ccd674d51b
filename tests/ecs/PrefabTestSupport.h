// Shared by the prefab tests: a component with one field of every kind, a component whose
// description changes with a switch (the replay then no longer matches its tape), prefab texts
// built from records, and a dump of an instance that does not depend on its Uuids.
#pragma once

#include "ecs/ComponentRegistry.h"
#include "ecs/EntityRecord.h"
#include "ecs/Prefab.h"
#include "ecs/PropertyJson.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quorlan::ecs::test {

struct TestAllFields {
    struct Item {
        float weight = 1;
        Uuid ref;
    };
    float real = 1.5f;
    std::int32_t whole = 7;
    bool flag = true;
    std::string text = "hola";
    core::Vec2 pair{1, 2};
    core::Vec3 triple{3, 4, 5};
    std::int32_t mode = 1;
    AssetRef asset{Uuid{}, kAssetModel};
    Uuid target;
    std::uint32_t mask = 0;
    std::vector<Item> items;
};

inline void describeComponent(TestAllFields& c, PropertyVisitor& v) {
    static const char* const kModes[] = {"Uno", "Dos", "Tres"};
    if (v.beginGroup("Grupo", true)) {
        v.visitFloat({"real", "Real", nullptr}, c.real, {});
        v.visitInt({"whole", "Entero", nullptr}, c.whole, 0, 0);
        v.visitBool({"flag", "Bandera", nullptr}, c.flag);
        v.visitString({"text", "Texto", nullptr}, c.text);
        v.endGroup();
    }
    v.visitVec2({"pair", "Par", nullptr}, c.pair, 0.1f);
    v.visitVec3({"triple", "Trio", nullptr}, c.triple, kVec3Plain);
    visitEnumField(v, {"mode", "Modo", nullptr}, c.mode, enumOptions(kModes));
    v.visitAsset({"asset", "Modelo", nullptr}, c.asset, kAssetModel);
    v.visitEntity({"target", "Objetivo", nullptr}, c.target);
    v.visitLayerMask({"mask", "Capas", nullptr}, c.mask);
    visitArray(v, {"items", "Elementos", nullptr}, c.items, [&](TestAllFields::Item& item) {
        v.visitFloat({"weight", "Peso", nullptr}, item.weight, {});
        v.visitEntity({"ref", "Referencia", nullptr}, item.ref);
    });
}

// Its description reads "late" only while the switch is on.
inline bool gShiftyLate = false;

struct TestShifty {
    Uuid target;
    float late = 2;
};

inline void describeComponent(TestShifty& c, PropertyVisitor& v) {
    v.visitEntity({"target", "Objetivo", nullptr}, c.target);
    if (gShiftyLate) {
        v.visitFloat({"late", "Tarde", nullptr}, c.late, {});
    }
}

inline void registerPrefabTestComponents() {
    registerPrefabComponents();
    ComponentRegistry& registry = ComponentRegistry::instance();
    registry.registerComponent<TestAllFields>("TestAll", "Test", "Test", true, true);
    registry.registerComponent<TestShifty>("TestShifty", "Test", "Test", true, true);
}

// A prefab document around the records.
inline std::string prefabText(const std::vector<core::json::Json>& records,
                              const std::string& uuid = "11111111-2222-4333-8444-555555555555",
                              int revision = 3) {
    core::json::Json document = {{"format", "QuorlanPrefab"}, {"version", 1}, {"uuid", uuid},
                                 {"name", "Prueba"},          {"revision", revision}};
    document["entities"] = records;
    return document.dump(2);
}

// A record with the given Uuid text, parent text (empty: null) and components.
inline core::json::Json record(const std::string& uuid, const std::string& parent,
                               const std::string& name, core::json::Json components) {
    core::json::Json r = {{"uuid", uuid}, {"name", name}, {"components", std::move(components)}};
    r["parent"] = parent.empty() ? core::json::Json(nullptr) : core::json::Json(parent);
    return r;
}

// The record writeEntity gives an entity made of these components (every field written), with
// the given Uuid text and parent text.
inline core::json::Json fullRecord(const std::string& uuid, const std::string& parent,
                                   const std::string& name, const core::json::Json& components) {
    World world;
    Entity entity = world.createEntity(name);
    for (const auto& [component, fields] : components.items()) {
        const ComponentInfo* info = ComponentRegistry::instance().find(component);
        info->add(world, entity.id);
        detail::JsonReader reader(fields);
        info->visit(world, entity.id, reader);
    }
    core::json::Json r = writeEntity(world, entity, true);
    r["uuid"] = uuid;
    r["parent"] = parent.empty() ? core::json::Json(nullptr) : core::json::Json(parent);
    return r;
}

// Every entity of the list, in order, with its flags, its parent's place and every component as
// componentToJson gives it; Uuids of the listed entities read as "#<place>".
inline std::string dumpEntities(const std::vector<Entity>& entities) {
    std::string out;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        Entity e = entities[i];
        World& world = *e.world;
        const EntityInfo& info = world.registry().get<EntityInfo>(e.id);
        std::string parent = "-";
        for (std::size_t j = 0; j < entities.size(); ++j) {
            if (entities[j] == e.parent()) {
                parent = std::to_string(j);
            }
        }
        out += "#" + std::to_string(i) + " " + e.name() + " parent " + parent + " active " +
               std::to_string(info.active) + " tag '" + info.tag + "' layer " +
               std::to_string(info.layer) + " static " + std::to_string(info.isStatic) +
               std::to_string(info.static_batched) + "\n";
        for (const ComponentInfo& component : ComponentRegistry::instance().components()) {
            std::string json = componentToJson(world, e, component.name);
            if (!json.empty()) {
                out += "  " + component.name + " " + json + "\n";
            }
        }
    }
    for (std::size_t i = 0; i < entities.size(); ++i) {
        std::string text = entities[i].uuid().toString();
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text)) {
            out.replace(at, text.size(), "#" + std::to_string(i));
        }
    }
    return out;
}

inline std::string dumpInstance(World& world, Entity root) {
    return dumpEntities(collectSubtree(world, root));
}

// Every root's subtree, roots in order.
inline std::string dumpWorld(World& world) {
    std::vector<Entity> all;
    for (EntityId id : world.roots()) {
        std::vector<Entity> subtree = collectSubtree(world, Entity{id, &world});
        all.insert(all.end(), subtree.begin(), subtree.end());
    }
    return dumpEntities(all);
}

} // namespace quorlan::ecs::test
