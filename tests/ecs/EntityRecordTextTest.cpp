#include "ecs/EntityRecordText.h"

#include "SceneTestSupport.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using quorlan::test::TempDir;
using test::stderrLines;
using test::uuidText;

TEST(EntityRecordText, RecordOfOneEntity) {
    World world;
    Entity parent = world.createEntity("Padre");
    Entity child = world.createEntity("Hijo", parent);
    Json record = Json::parse(entityToJsonText(world, child));
    EXPECT_EQ(record["parent"], parent.uuid().toString());
    EXPECT_TRUE(record["components"].contains("Transform"));
    EXPECT_EQ(entityToJsonText(world, Entity{}), "");
}

TEST(EntityRecordText, AssembledScenes) {
    SceneHeader header;
    header.uuid = Uuid::fromString(uuidText(9));
    header.name = "Mapa";
    struct Case {
        const char* name;
        WorldOrigin origin;
        std::vector<std::optional<std::string>> texts;
        std::string expected;
    };
    const std::string head = R"({"format":"QuorlanScene","name":"Mapa",)";
    const std::string tail = R"("uuid":")" + uuidText(9) + R"(","version":2,"entities":[)";
    const Case cases[] = {
        {"no records", {}, {}, head + tail + "]}"},
        {"absent and empty texts left out",
         {},
         {R"({"name":"A"})", std::nullopt, "", R"({"name":"B"})"},
         head + tail + R"({"name":"A"},{"name":"B"}]})"},
        {"origin when not zero", {0, 0, 2}, {}, head + R"("origin":[0.0,0.0,2.0],)" + tail + "]}"},
        {"not-a-number counts as differing",
         {NAN, 0, 0},
         {},
         head + R"("origin":[null,0.0,0.0],)" + tail + "]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        header.origin = c.origin;
        EXPECT_EQ(assembleSceneText(header, c.texts), c.expected);
    }
    header.uuid = {};
    header.origin = {};
    EXPECT_NE(assembleSceneText(header, {}).find("00000000-0000-0000-0000-000000000000"),
              std::string::npos);
}

TEST(EntityRecordText, ApplyingARecordChangesOnlyWhatDiffers) {
    World world;
    Entity e = world.createEntity("Farol");
    world.registry().emplace<Light>(e.id).intensity = 5;
    world.registry().emplace<Camera>(e.id).fov = 40;
    e.setPosition({1, 2, 3});
    const std::uint64_t changes = world.changeCounter();

    const std::string base = R"({"name": "Farol", "components": {
        "Transform": {"position": [1, 2, 3]}, "Light": {"intensity": 12.0},
        "Camera": {"fov": 40.0}}})";
    const std::string record = R"({"name": "Farol", "tag": "Luz", "parent": ")" + uuidText(4) +
                               R"(", "components": {
        "Transform": {"scale": [2, 2, 2]}, "Light": {"intensity": 12.0},
        "Camera": {"far": 50.0}, "Nada": {}}})";
    Uuid parent;
    std::vector<std::string> lines;
    lines = stderrLines(
        [&] { EXPECT_TRUE(applyEntityRecord(world, e, record, std::string_view(base), &parent)); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[Escena] Componente desconocido \"Nada\" en Farol: se ignora"}));
    EXPECT_EQ(parent.toString(), uuidText(4));
    EXPECT_EQ(e.tag(), "Luz");
    // Unchanged against the base: kept as it is, even though it differs from both texts.
    EXPECT_EQ(world.registry().get<Light>(e.id).intensity, 5.0f);
    // Changed: starts again from the defaults.
    EXPECT_EQ(world.registry().get<Camera>(e.id).fov, Camera{}.fov);
    EXPECT_EQ(world.registry().get<Camera>(e.id).far, 50.0f);
    // The transform is read over its current values.
    EXPECT_EQ(e.position().y, 2.0f);
    EXPECT_EQ(e.scale().x, 2.0f);
    EXPECT_GT(world.changeCounter(), changes);
}

TEST(EntityRecordText, RecordWithoutComponentsKeepsTheTransform) {
    World world;
    Entity e = world.createEntity("E");
    world.registry().emplace<Light>(e.id);
    e.setPosition({4, 0, 0});
    ASSERT_TRUE(applyEntityRecord(world, e, R"({"name": "E"})"));
    EXPECT_FALSE(e.has<Light>());
    ASSERT_TRUE(e.has<Transform>());
    EXPECT_EQ(e.position().x, 4.0f);
}

TEST(EntityRecordText, SameNameAndActiveFlagCountNoChange) {
    World world;
    Entity e = world.createEntity("E");
    const std::uint64_t changes = world.changeCounter();
    const std::string record = entityToJsonText(world, e);
    ASSERT_TRUE(applyEntityRecord(world, e, record, std::string_view(record)));
    EXPECT_EQ(world.changeCounter(), changes);
    ASSERT_TRUE(applyEntityRecord(world, e, R"({"name": "E", "active": false,
        "components": {"Transform": {}}})"));
    EXPECT_FALSE(e.activeSelf());
}

TEST(EntityRecordText, RefusedRecords) {
    World world;
    Entity e = world.createEntity("E");
    struct Case {
        const char* name;
        Entity entity;
        const char* record;
        const char* error;
    };
    const Case cases[] = {
        {"dead entity", Entity{}, "{}", "la entidad no existe"},
        {"syntax error", e, "{", "registro no valido"},
        {"array", e, "[]", "registro no valido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(applyEntityRecord(world, c.entity, c.record, std::nullopt, nullptr, &error));
        EXPECT_EQ(error, c.error);
    }
    Uuid parent = Uuid::fromString(uuidText(1));
    ASSERT_TRUE(applyEntityRecord(world, e, R"({"parent": null, "components": {"Transform": {}}})",
                                  std::string_view("not json"), &parent));
    EXPECT_TRUE(parent.isNull());
}

TEST(EntityRecordText, SceneUuidOfAFile) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Uuid zero;
    const Case cases[] = {
        {"scene", R"({"format": "QuorlanScene", "uuid": ")" + uuidText(3) + "\"}", uuidText(3)},
        {"entity list with a uuid",
         R"({"format": "QuorlanEntities", "uuid": ")" + uuidText(5) + "\"}", uuidText(5)},
        {"uuid of another type", R"({"uuid": 5})", zero.toString()},
        {"not an object", "[]", zero.toString()},
        {"comments are not JSON", "// x\n{}", zero.toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readSceneUuid(dir.write("f.qlscene", c.text)).toString(), c.expected);
    }
    EXPECT_TRUE(readSceneUuid(dir / "missing").isNull());
}

} // namespace
} // namespace quorlan::ecs
