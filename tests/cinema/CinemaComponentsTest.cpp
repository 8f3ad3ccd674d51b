#include "cinema/CinemaComponents.h"

#include "ecs/PropertyJson.h"
#include "tests/support/FieldTable.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::cinema {
namespace {

using test::ComponentTable;
using test::kNone;
using test::setUp;
using test::v3;
using K = test::Kind;

const char* const kCurves = "Corte|Suave (entrada y salida)|Lineal|Suave al entrar|Suave al salir";
const char* const kUnits = "Metros|Normalizado (0-1)|Unidades de punto";

const ecs::ComponentInfo& registered(const char* name) {
    registerCinemaComponents();
    return *ecs::ComponentRegistry::instance().find(name);
}

TEST(CinemaComponents, RegisteringTwiceKeepsOneEntryEach) {
    registerCinemaComponents();
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    std::size_t size = registry.components().size();
    std::int32_t first = registry.indexOf("VirtualCamera");
    registerCinemaComponents();
    EXPECT_EQ(registry.components().size(), size);

    struct Row {
        const char* name;
        const char* displayName;
        std::size_t size;
    };
    const Row rows[] = {
        {"VirtualCamera", "Virtual Camera", sizeof(VirtualCamera)},
        {"CameraBrain", "Camera Brain", sizeof(CameraBrain)},
        {"DollyTrack", "Dolly Track (riel)", sizeof(DollyTrack)},
        {"DollyCart", "Dolly Cart (carro)", sizeof(DollyCart)},
        {"CinematicSequence", "Cinematic Sequence", sizeof(CinematicSequence)},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(registry.indexOf(row.name), first + static_cast<std::int32_t>(i)) << row.name;
        const ecs::ComponentInfo& info = *registry.find(row.name);
        EXPECT_EQ(info.displayName, row.displayName);
        EXPECT_EQ(info.category, "Cinematicas");
        EXPECT_TRUE(info.removable && info.addable) << row.name;
        EXPECT_EQ(info.size, row.size) << row.name;
    }
}

TEST(CinemaComponents, FieldsFollowTheirTables) {
    registerCinemaComponents();
    const std::vector<std::string> orbit{"orbit_radius", "orbit_height", "orbit_angle",
                                         "orbit_speed"};
    const std::vector<std::string> dolly{"track",         "auto_dolly", "auto_dolly_offset",
                                         "path_position", "path_units", "dolly_damping"};
    auto rig = [](std::int32_t body, std::int32_t aim, bool autoDolly = true) {
        return setUp<VirtualCamera>([=](VirtualCamera& c) {
            c.body = body;
            c.aim = aim;
            c.auto_dolly = autoDolly;
        });
    };
    const ComponentTable tables[] = {
        {"VirtualCamera",
         {{"priority", K::Int, 10, "-1000..1000"},
          {"Lente", K::Group, true},
          {"fov", K::Float, 60},
          {"dutch", K::Float, 0},
          {"follow", K::Entity, kNone},
          {"look_at", K::Entity, kNone},
          {"Cuerpo (Body)", K::Group, true},
          {"body", K::Enum, 0,
           "Nada|Transposer (distancia fija)|Riel (Tracked Dolly)|Orbita|Pegada al objetivo"},
          {"binding", K::Enum, 0, "Ejes del mundo|Ejes del objetivo"},
          {"follow_offset", K::Position, v3(0, 2.5, 6)},
          {"damping", K::Scale, v3(1, 1, 1)},
          {"orbit_radius", K::Float, 6},
          {"orbit_height", K::Float, 2},
          {"orbit_angle", K::Float, 0},
          {"orbit_speed", K::Float, 20},
          {"track", K::Entity, kNone},
          {"auto_dolly", K::Bool, true},
          {"auto_dolly_offset", K::Float, 0},
          {"path_position", K::Float, 0},
          {"path_units", K::Enum, 1, kUnits},
          {"dolly_damping", K::Float, 0.5},
          {"Apuntar (Aim)", K::Group, true},
          {"aim", K::Enum, 1,
           "Nada|Composer (mirar con suavidad)|Mirar al instante|Igual que el objetivo Follow"},
          {"look_offset", K::Position, v3(0, 1, 0)},
          {"aim_damping", K::Float, 0.4},
          {"Ruido (camara en mano)", K::Group, false},
          {"noise_amplitude", K::Float, 0},
          {"noise_frequency", K::Float, 0.5}},
         {{"no body, composer", nullptr,
           test::joinKeys({{"binding", "follow_offset", "damping"}, orbit, dolly})},
          {"transposer", rig(1, 1), test::joinKeys({orbit, dolly})},
          {"dolly following the target", rig(2, 1),
           test::joinKeys(
               {{"binding", "follow_offset", "damping"}, orbit, {"path_position", "path_units"}})},
          {"dolly at a fixed point", rig(2, 1, false),
           test::joinKeys({{"binding", "follow_offset", "damping"}, orbit, {"auto_dolly_offset"}})},
          {"orbit without aim", rig(3, 0),
           test::joinKeys({{"binding", "follow_offset"}, dolly, {"look_offset", "aim_damping"}})},
          {"locked to the target, hard look", rig(4, 2),
           test::joinKeys({{"binding", "follow_offset"}, orbit, dolly, {"aim_damping"}})}}},
        {"CameraBrain",
         {{"default_blend", K::Float, 1.5},
          {"curve", K::Enum, 1, kCurves},
          {"update_in_editor", K::Bool, true}},
         {}},
        {"DollyTrack",
         {{"mode", K::Enum, 0, "Suave (automatica)|Bezier (asas editables)"},
          {"looped", K::Bool, false},
          {"resolution", K::Int, 16, "2..64"},
          {"waypoints", K::Array, 3},
          {"waypoints.position", K::Position, v3(0, 0, 0)},
          {"waypoints.roll", K::Float, 0},
          {"waypoints.tangent", K::Position, v3(0, 0, 0)}},
         {{"smooth", nullptr, {"waypoints.tangent"}},
          {"bezier", setUp<DollyTrack>([](DollyTrack& c) { c.mode = 1; }), {}}}},
        {"DollyCart",
         {{"track", K::Entity, kNone},
          {"speed", K::Float, 2},
          {"position", K::Float, 0},
          {"units", K::Enum, 0, kUnits},
          {"orient_to_path", K::Bool, true},
          {"play_in_editor", K::Bool, false}},
         {}},
        {"CinematicSequence",
         {{"play_on_start", K::Bool, true},
          {"loop", K::Bool, false},
          {"speed", K::Float, 1},
          {"shots", K::Array, 0},
          {"shots.camera", K::Entity, kNone},
          {"shots.start", K::Float, 0},
          {"shots.duration", K::Float, 3},
          {"shots.blend_in", K::Float, 1},
          {"shots.curve", K::Enum, 1, kCurves},
          {"activations", K::Array, 0},
          {"activations.entity", K::Entity, kNone},
          {"activations.start", K::Float, 0},
          {"activations.end", K::Float, 2}},
         {}},
    };
    for (const ComponentTable& table : tables) {
        test::checkComponentTable(table);
    }
}

// The brain visits its three fields itself; the result is what the counting wrapper would give.
TEST(CinemaComponents, CameraBrainVisit) {
    struct Case {
        const char* name;
        const char* json;
        bool changed;
        CameraBrain expected;
    };
    const Case cases[] = {
        {"nothing found", R"({"other": 1})", false, CameraBrain{}},
        {"only the curve", R"({"curve": "Lineal"})", true, CameraBrain{1.5f, 2, true}},
        {"an unknown curve name", R"({"curve": "lineal"})", false, CameraBrain{}},
        {"every field", R"({"default_blend": 0, "curve": 0, "update_in_editor": false})", true,
         CameraBrain{0, 0, false}},
    };
    const ecs::ComponentInfo& info = registered("CameraBrain");
    for (const Case& c : cases) {
        ecs::World world;
        ecs::Entity e = world.createEntity("brain");
        info.add(world, e.id);
        core::json::Json json = *core::json::parse(c.json);
        ecs::detail::JsonReader reader(json);
        EXPECT_EQ(info.visit(world, e.id, reader), c.changed) << c.name;
        const CameraBrain& brain = world.registry().get<CameraBrain>(e.id);
        EXPECT_EQ(brain.default_blend, c.expected.default_blend) << c.name;
        EXPECT_EQ(brain.curve, c.expected.curve) << c.name;
        EXPECT_EQ(brain.update_in_editor, c.expected.update_in_editor) << c.name;
    }

    ecs::World world;
    ecs::Entity e = world.createEntity("brain");
    info.add(world, e.id);
    core::json::Json written = core::json::Json::object();
    ecs::detail::JsonWriter writer(written);
    EXPECT_FALSE(info.visit(world, e.id, writer));
    EXPECT_EQ(
        core::json::dump(written),
        R"js({"curve":"Suave (entrada y salida)","default_blend":1.5,"update_in_editor":true})js");

    test::FieldRecorder untouched(true);
    EXPECT_FALSE(info.visit(world, world.createEntity("bare").id, untouched));
    EXPECT_TRUE(untouched.fields.empty());
}

TEST(CinemaComponents, DollyTrackWaypointsFromFiles) {
    struct Case {
        const char* name;
        const char* json;
        std::vector<core::Vec3> positions;
    };
    const Case cases[] = {
        {"no key keeps the three default points",
         R"({"looped": true})",
         {{-4, 0, 0}, {0, 0, -3}, {4, 0, 0}}},
        {"five entries give five points",
         R"({"waypoints": [{"position": [1, 0, 0]}, {}, {}, {}, {"position": [5, 0, 0]}]})",
         {{1, 0, 0}, {0, 0, -3}, {4, 0, 0}, {0, 0, 0}, {5, 0, 0}}},
    };
    const ecs::ComponentInfo& info = registered("DollyTrack");
    for (const Case& c : cases) {
        ecs::World world;
        ecs::Entity e = world.createEntity("track");
        info.add(world, e.id);
        core::json::Json json = *core::json::parse(c.json);
        ecs::detail::JsonReader reader(json);
        info.visit(world, e.id, reader);
        const DollyTrack& track = world.registry().get<DollyTrack>(e.id);
        ASSERT_EQ(track.waypoints.size(), c.positions.size()) << c.name;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(track.waypoints[i].position, c.positions[i]) << c.name << " " << i;
            EXPECT_EQ(track.waypoints[i].tangent, (core::Vec3{})) << c.name << " " << i;
            EXPECT_EQ(track.waypoints[i].roll, 0.0f) << c.name << " " << i;
        }
    }
}

} // namespace
} // namespace quorlan::cinema
