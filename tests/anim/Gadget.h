// A component for the animation tests that describes one field of every kind: in place, through a
// temporary it stores back, inside a group, inside an array, and one shown to tools only under a
// condition. It counts the reactions of its description to reported changes.
#pragma once

#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::anim::test {

struct GadgetPoint {
    float weight = 0;
    core::Vec3 at;
};

struct Gadget {
    float speed = 1;
    float loose = 0;
    std::int32_t count = 0;
    std::int32_t fixed = 0;
    bool enabled = false;
    std::int32_t mode = 0;
    std::int32_t style = 0;
    core::Vec2 size;
    core::Vec3 offset;
    std::string name;
    ecs::AssetRef model;
    Uuid link;
    std::uint32_t mask = 0;
    float gain = 1;
    float grouped = 0;
    bool showExtra = false;
    float extra = 0;
    std::vector<GadgetPoint> points;

    // Not fields: how often the description reacted to a reported change.
    int gainStores = 0;
    int speedReactions = 0;
    int offsetReactions = 0;
};

inline void describeComponent(Gadget& g, ecs::PropertyVisitor& v) {
    static constexpr const char* kModes[] = {"Uno", "Dos", "Tres"};
    if (v.visitFloat({"speed", "Velocidad", nullptr}, g.speed, {0, 10, 0.1f, "%.1f", false})) {
        ++g.speedReactions;
    }
    v.visitFloat({"loose", "Suelto", nullptr}, g.loose, {});
    v.visitInt({"count", "Cuenta", nullptr}, g.count, 0, 10);
    v.visitInt({"fixed", "Fijo", nullptr}, g.fixed, 5, 5);
    v.visitBool({"enabled", "Activo", nullptr}, g.enabled);
    v.visitEnum({"mode", "Modo", nullptr}, g.mode, ecs::enumOptions(kModes));
    ecs::visitEnumField(v, {"style", "Estilo", nullptr}, g.style, ecs::enumOptions(kModes));
    v.visitVec2({"size", "Tamano", nullptr}, g.size, 0.1f);
    if (v.visitVec3({"offset", "Desplazamiento", nullptr}, g.offset, ecs::kVec3Plain)) {
        ++g.offsetReactions;
    }
    v.visitString({"name", "Nombre", nullptr}, g.name);
    v.visitAsset({"model", "Modelo", nullptr}, g.model, ecs::kAssetModel);
    v.visitEntity({"link", "Enlace", nullptr}, g.link);
    v.visitLayerMask({"mask", "Capas", nullptr}, g.mask);
    float gain = g.gain;
    if (v.visitFloat({"gain", "Ganancia", nullptr}, gain, {})) {
        g.gain = gain;
        ++g.gainStores;
    }
    if (v.beginGroup("Limites", true)) {
        v.visitFloat({"grouped", "Agrupado", nullptr}, g.grouped, {});
        v.endGroup();
    }
    if (v.visitsAllFields() || g.showExtra) {
        v.visitFloat({"extra", "Extra", nullptr}, g.extra, {});
    }
    ecs::visitArray(v, {"points", "Puntos", nullptr}, g.points, [&](GadgetPoint& p) {
        v.visitFloat({"weight", "Peso", nullptr}, p.weight, {});
        v.visitVec3({"at", "En", nullptr}, p.at, ecs::kVec3Plain);
    });
}

// Registered once per test program; the registry is never frozen in tests.
inline void registerGadget() {
    ecs::ComponentRegistry::instance().registerComponent<Gadget>("Gadget", "Artilugio", "Pruebas",
                                                                 true, true);
}

} // namespace quorlan::anim::test
