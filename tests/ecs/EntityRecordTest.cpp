#include "ecs/EntityRecord.h"

#include "SceneTestSupport.h"
#include "ecs/AnimationComponents.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using test::stderrLines;
using test::uuidText;

Json records(const char* text) {
    return Json::parse(text);
}

TEST(EntityRecord, WritesIdentityFlagsAndComponentsWithParentOnlyWhenAttached) {
    World world;
    Entity root = world.createEntity("Raiz");
    Entity child = world.createEntity("Hijo", root);
    EntityInfo& info = world.registry().get<EntityInfo>(child.id);
    info.tag = "Enemy";
    info.layer = 3;
    info.isStatic = true;
    world.registry().emplace<Light>(child.id);

    Json rootRecord = writeEntity(world, root, false);
    EXPECT_TRUE(rootRecord["parent"].is_null());
    EXPECT_FALSE(rootRecord.contains("static"));
    EXPECT_FALSE(rootRecord.contains("static_batched"));
    EXPECT_EQ(rootRecord["components"].size(), 1u); // only Transform

    Json childRecord = writeEntity(world, child, false);
    EXPECT_EQ(childRecord["parent"], root.uuid().toString());
    EXPECT_EQ(childRecord["uuid"], child.uuid().toString());
    EXPECT_EQ(childRecord["tag"], "Enemy");
    EXPECT_EQ(childRecord["layer"], 3);
    EXPECT_EQ(childRecord["static"], true);
    EXPECT_FALSE(childRecord.contains("static_batched"));
    EXPECT_TRUE(childRecord["components"].contains("Light"));
    EXPECT_TRUE(writeEntity(world, child, true)["parent"].is_null());
}

TEST(EntityRecord, TreeIsPreOrderAndLeavesOutPersistentDescendantsButNotTheRoot) {
    World world;
    Entity root = world.createEntity("R");
    Entity a = world.createEntity("A", root);
    world.createEntity("A1", a);
    Entity kept = world.createEntity("P", root);
    world.createEntity("P1", kept);
    world.createEntity("B", root);
    world.registry().get<EntityInfo>(kept.id).persistent = true;
    world.registry().get<EntityInfo>(root.id).persistent = true;

    Json out = Json::array();
    writeEntityTree(world, a, out); // a subtree root with a parent is written detached
    EXPECT_TRUE(out[0]["parent"].is_null());
    out = Json::array();
    writeEntityTree(world, root, out);
    std::vector<std::string> names;
    for (const Json& r : out) {
        names.push_back(r["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"R", "A", "A1", "B"}));
}

TEST(EntityRecord, ParentResolutionFollowsTheMode) {
    struct Case {
        const char* name;
        bool fresh;
        bool parentInWorld;
        const char* expectParent; // name of the parent, "" for a root
    };
    const Case cases[] = {
        {"fresh, parent later in the array: default parent", true, false, "Defecto"},
        {"stored, parent later, known to the world: that entity", false, true, "Mundo"},
        {"stored, parent later, unknown: a root", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        Entity fallback = world.createEntity("Defecto");
        if (c.parentInWorld) {
            world.createEntity("Mundo", {}, Uuid::fromString(uuidText(2)));
        }
        Json list = Json::array({
            {{"uuid", uuidText(1)}, {"name", "Hijo"}, {"parent", uuidText(2)}},
            {{"uuid", uuidText(3)}, {"name", "Otro"}},
        });
        Entity first = instantiateEntities(world, list, c.fresh, fallback, nullptr, false);
        ASSERT_TRUE(first.valid());
        EXPECT_EQ(first.name(), "Hijo");
        EXPECT_EQ(first.parent().valid() ? first.parent().name() : "", c.expectParent);
    }
}

TEST(EntityRecord, NullParentMeansTheDefaultParentAndMissingFieldsTheirDefaults) {
    World world;
    Entity fallback = world.createEntity("Defecto");
    Json list = records(R"([{"parent": null}, 5, {"parent": null, "name": 7, "active": 1}])");
    std::vector<Entity> created;
    instantiateEntities(world, list, false, fallback, &created);
    ASSERT_EQ(created.size(), 2u);
    for (Entity e : created) {
        EXPECT_EQ(e.parent(), fallback);
        EXPECT_EQ(e.name(), "GameObject"); // a name that is not text counts as missing
        EXPECT_TRUE(e.activeSelf());
        EXPECT_FALSE(world.registry().get<EntityInfo>(e.id).isStatic);
    }
    World empty;
    Entity root = instantiateEntities(empty, records(R"([{"parent": null}])"), false, {}, nullptr);
    EXPECT_FALSE(root.parent().valid());
}

TEST(EntityRecord, FreshUuidsRewriteReferencesBetweenTheCreatedEntitiesOnly) {
    World world;
    Entity outside = world.createEntity("Fuera");
    Json list = Json::array({
        {{"uuid", uuidText(1)}, {"name", "A"}},
        {{"uuid", uuidText(2)},
         {"name", "B"},
         {"parent", uuidText(1)},
         {"components", {{"InverseKinematics", {{"look_at", uuidText(1)}}}}}},
        {{"uuid", uuidText(3)},
         {"name", "C"},
         {"components", {{"InverseKinematics", {{"look_at", outside.uuid().toString()}}}}}},
    });
    std::vector<Entity> made;
    Entity a = instantiateEntities(world, list, true, {}, &made);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(a.uuid().toString(), uuidText(1));
    EXPECT_EQ(made[1].parent(), a);
    EXPECT_EQ(world.registry().get<InverseKinematics>(made[1].id).look_at, a.uuid());
    EXPECT_EQ(world.registry().get<InverseKinematics>(made[2].id).look_at, outside.uuid());
}

TEST(EntityRecord, DuplicateCheckSkipsTheRecordAndItsSubtreeWithOneLine) {
    World world;
    world.createEntity("Viejo", {}, Uuid::fromString(uuidText(1)));
    Json list = Json::array({
        {{"uuid", uuidText(1)}, {"name", "Nuevo"}},
        {{"uuid", uuidText(2)}, {"name", "Hijo"}, {"parent", uuidText(1)}},
        {{"uuid", uuidText(3)}, {"name", "Nieto"}, {"parent", uuidText(2)}},
        {{"uuid", uuidText(4)}, {"name", "Suelto"}},
    });
    Entity first;
    auto lines =
        stderrLines([&] { first = instantiateEntities(world, list, false, {}, nullptr, true); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[Escena] UUID repetido " + uuidText(1) +
                            " (\"Nuevo\"): ya esta en el mundo como \"Viejo\", no se recrea");
    EXPECT_EQ(first.name(), "Suelto");
    EXPECT_EQ(test::rootNames(world), (std::vector<std::string>{"Viejo", "Suelto"}));
}

TEST(EntityRecord, SameUuidTwiceWithoutCheckCreatesBothAndLaterChildrenFollowTheSecond) {
    World world;
    Json list = Json::array({
        {{"uuid", uuidText(1)}, {"name", "Primero"}},
        {{"uuid", uuidText(1)}, {"name", "Segundo"}},
        {{"uuid", uuidText(2)}, {"name", "Hijo"}, {"parent", uuidText(1)}},
    });
    std::vector<Entity> made;
    instantiateEntities(world, list, false, {}, &made);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].uuid().toString(), uuidText(1));
    EXPECT_NE(made[1].uuid().toString(), uuidText(1));
    EXPECT_EQ(made[2].parent(), made[1]);
}

TEST(EntityRecord, UnknownComponentIsReportedAndTheOthersStillRead) {
    World world;
    Json list = records(R"([{"name": "Farol", "components": {
        "Light": {"intensity": 3.0}, "Nada": {}, "Decal": null}}])");
    Entity e;
    auto lines = stderrLines([&] { e = instantiateEntities(world, list, false, {}, nullptr); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[Escena] Componente desconocido \"Nada\" en Farol: se ignora"}));
    EXPECT_EQ(world.registry().get<Light>(e.id).intensity, 3.0f);
    EXPECT_EQ(world.registry().get<Decal>(e.id).opacity, Decal{}.opacity);
}

TEST(EntityRecord, ComponentAsJsonText) {
    World world;
    Entity e = world.createEntity("E");
    EXPECT_EQ(componentToJson(world, e, "Light"), "");
    EXPECT_EQ(componentToJson(world, e, "Nada"), "");

    struct Case {
        const char* name;
        const char* component;
        const char* text;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"empty text adds the defaults", "Light", "", true, ""},
        {"fields are read", "Camera", R"({"fov": 50})", true, ""},
        {"array is refused", "Light", "[]", false, "los valores deben ser un objeto JSON"},
        {"syntax error is refused", "Light", "{", false, "los valores deben ser un objeto JSON"},
        {"unknown name", "Nada", "{}", false, "componente desconocido: Nada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = "previo";
        EXPECT_EQ(setComponentFromJson(world, e, c.component, c.text, &error), c.ok);
        EXPECT_EQ(error, c.ok ? "previo" : c.error);
    }
    EXPECT_EQ(world.registry().get<Camera>(e.id).fov, 50.0f);
    EXPECT_NE(componentToJson(world, e, "Light").find("\"intensity\":12.0"), std::string::npos);
    std::string error;
    EXPECT_FALSE(setComponentFromJson(world, Entity{}, "Light", "{}", &error));
    EXPECT_EQ(error, "la entidad no existe");
}

} // namespace
} // namespace quorlan::ecs
