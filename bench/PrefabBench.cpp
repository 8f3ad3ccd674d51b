// Prefab instantiation of one 200-entity prefab: the JSON path (instantiatePrefab), the compiled
// template's tape, and the template with every component falling back to its JSON (a switch
// changes both components' descriptions after the build); plus the template build itself.
// Reported as entities per millisecond.
#include "ecs/ComponentRegistry.h"
#include "ecs/Prefab.h"
#include "ecs/PrefabTemplate.h"
#include "ecs/World.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

using namespace quorlan;
using core::json::Json;

// While set, both components describe one field more than the tape holds.
bool gChanged = false;

struct BenchBody {
    core::Vec3 position;
    core::Vec3 rotation;
    core::Vec3 scale{1, 1, 1};
    ecs::AssetRef model{Uuid{}, ecs::kAssetModel};
    core::Vec3 tint{1, 1, 1};
    float alpha = 1;
    bool visible = true;
    bool shadows = true;
    std::int32_t part = 0;
    std::string label;
    Uuid owner;
    float extra = 0;
};

void describeComponent(BenchBody& c, ecs::PropertyVisitor& v) {
    v.visitVec3({"position", "Posicion", nullptr}, c.position, ecs::kVec3Plain);
    v.visitVec3({"rotation", "Giro", nullptr}, c.rotation, ecs::kVec3Rotation);
    v.visitVec3({"scale", "Escala", nullptr}, c.scale, ecs::kVec3Scale);
    v.visitAsset({"model", "Modelo", nullptr}, c.model, ecs::kAssetModel);
    v.visitVec3({"tint", "Tinte", nullptr}, c.tint, ecs::kVec3Color);
    v.visitFloat({"alpha", "Alfa", nullptr}, c.alpha, {});
    v.visitBool({"visible", "Visible", nullptr}, c.visible);
    v.visitBool({"shadows", "Sombras", nullptr}, c.shadows);
    v.visitInt({"part", "Parte", nullptr}, c.part, 0, 0);
    v.visitString({"label", "Etiqueta", nullptr}, c.label);
    v.visitEntity({"owner", "Dueno", nullptr}, c.owner);
    if (gChanged) {
        v.visitFloat({"extra", "Extra", nullptr}, c.extra, {});
    }
}

struct BenchParts {
    struct Part {
        std::string bone;
        float weight = 1;
        core::Vec3 offset;
    };
    std::vector<Part> parts;
    float extra = 0;
};

void describeComponent(BenchParts& c, ecs::PropertyVisitor& v) {
    ecs::visitArray(v, {"parts", "Partes", nullptr}, c.parts, [&](BenchParts::Part& p) {
        v.visitString({"bone", "Hueso", nullptr}, p.bone);
        v.visitFloat({"weight", "Peso", nullptr}, p.weight, {});
        v.visitVec3({"offset", "Desplazamiento", nullptr}, p.offset, ecs::kVec3Plain);
    });
    if (gChanged) {
        v.visitFloat({"extra", "Extra", nullptr}, c.extra, {});
    }
}

constexpr int kEntities = 200;

std::string uuidText(int n) {
    char text[37];
    std::snprintf(text, sizeof(text), "00000000-0000-4000-8000-%012x", n);
    return text;
}

const std::string& prefabText() {
    static const std::string text = [] {
        ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
        registry.registerComponent<BenchBody>("BenchBody", "Cuerpo", "Bench", true, true);
        registry.registerComponent<BenchParts>("BenchParts", "Partes", "Bench", true, true);
        Json entities = Json::array();
        for (int i = 0; i < kEntities; ++i) {
            Json parts = Json::array();
            for (int p = 0; p < 4; ++p) {
                parts.push_back({{"bone", "hueso_" + std::to_string(p)},
                                 {"weight", 0.25 * p},
                                 {"offset", {p, 0.5, -p}}});
            }
            Json components = {
                {"BenchBody",
                 {{"position", {i, 0.5, -i}},
                  {"rotation", {0, 90, 0}},
                  {"scale", {1, 2, 1}},
                  {"model", uuidText(5000 + i % 7)},
                  {"tint", {0.5, 0.25, 1}},
                  {"alpha", 0.75},
                  {"visible", true},
                  {"shadows", i % 2 == 0},
                  {"part", i % 3},
                  {"label", "pieza " + std::to_string(i)},
                  {"owner", uuidText(1)}}},
                {"BenchParts", {{"parts", parts}}}};
            Json record = {{"uuid", uuidText(1 + i)},
                           {"name", "Pieza" + std::to_string(i)},
                           {"active", true},
                           {"tag", ""},
                           {"layer", 0},
                           {"components", components}};
            record["parent"] = i == 0 ? Json(nullptr) : Json(uuidText(1 + (i - 1) / 4));
            entities.push_back(std::move(record));
        }
        Json document = {{"format", "QuorlanPrefab"}, {"version", 1},
                         {"uuid", uuidText(9999)},    {"name", "Bench"},
                         {"revision", 1},             {"entities", entities}};
        return document.dump(2);
    }();
    return text;
}

void countEntities(benchmark::State& state) {
    state.counters["entities_per_ms"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kEntities / 1000.0, benchmark::Counter::kIsRate);
}

template <class F> void runInstantiation(benchmark::State& state, F&& instantiate) {
    ecs::World world;
    for (auto _ : state) {
        ecs::Entity root = instantiate(world);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        world.destroyEntity(root);
        state.ResumeTiming();
    }
    countEntities(state);
}

void BM_PrefabJsonPath(benchmark::State& state) {
    const std::string& text = prefabText();
    gChanged = false;
    runInstantiation(state, [&](ecs::World& world) {
        return ecs::instantiatePrefab(world, text, {});
    });
}
BENCHMARK(BM_PrefabJsonPath)->Unit(benchmark::kMicrosecond);

void BM_PrefabTapePath(benchmark::State& state) {
    gChanged = false;
    auto prefab = ecs::PrefabTemplate::parse(prefabText());
    runInstantiation(state, [&](ecs::World& world) {
        return ecs::PrefabTemplate::instantiate(world, *prefab, {}, true);
    });
}
BENCHMARK(BM_PrefabTapePath)->Unit(benchmark::kMicrosecond);

void BM_PrefabForcedFallback(benchmark::State& state) {
    gChanged = false;
    auto prefab = ecs::PrefabTemplate::parse(prefabText());
    gChanged = true;
    runInstantiation(state, [&](ecs::World& world) {
        return ecs::PrefabTemplate::instantiate(world, *prefab, {}, true);
    });
    gChanged = false;
}
BENCHMARK(BM_PrefabForcedFallback)->Unit(benchmark::kMicrosecond);

void BM_PrefabTemplateBuild(benchmark::State& state) {
    gChanged = false;
    const std::string& text = prefabText();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto prefab = ecs::PrefabTemplate::parse(text);
        bytes = prefab->byteSize();
        benchmark::DoNotOptimize(prefab);
    }
    state.counters["template_bytes"] = static_cast<double>(bytes);
    countEntities(state);
}
BENCHMARK(BM_PrefabTemplateBuild)->Unit(benchmark::kMicrosecond);

} // namespace
