#include "ecs/EntityList.h"

#include "SceneTestSupport.h"
#include "ecs/AnimationComponents.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using test::rootNames;
using test::stderrLines;

TEST(EntityList, WritesTheSubtreeInPreOrderWithTheRootDetached) {
    World world;
    Entity holder = world.createEntity("Contenedor");
    Entity root = world.createEntity("Raiz", holder);
    Entity first = world.createEntity("Primero", root);
    world.createEntity("Nieto", first);
    world.createEntity("Segundo", root);

    Json list = Json::parse(entitiesToJson(world, root));
    EXPECT_EQ(list["format"], "QuorlanEntities");
    EXPECT_EQ(list["version"], 2);
    std::vector<std::string> names;
    for (const Json& r : list["entities"]) {
        names.push_back(r["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Raiz", "Primero", "Nieto", "Segundo"}));
    EXPECT_TRUE(list["entities"][0]["parent"].is_null());
    EXPECT_EQ(entitiesToJson(world, root).find(' '), std::string::npos); // compact

    const std::string empty = entitiesToJson(world, Entity{});
    EXPECT_EQ(Json::parse(empty)["entities"], Json::array());
    EXPECT_FALSE(entitiesFromText(world, empty, {}).valid());
}

TEST(EntityList, CopiesAreIndependentAndTheirReferencesFollowTheCopy) {
    World world;
    Entity root = world.createEntity("Raiz");
    Entity child = world.createEntity("Hijo", root);
    world.registry().emplace<InverseKinematics>(child.id).look_at = root.uuid();
    const std::string text = entitiesToJson(world, root);

    Entity first = copyEntitiesFromText(world, text, {});
    Entity second = copyEntitiesFromText(world, text, root);
    ASSERT_TRUE(first.valid());
    ASSERT_TRUE(second.valid());
    EXPECT_NE(first.uuid(), root.uuid());
    EXPECT_NE(first.uuid(), second.uuid());
    EXPECT_EQ(second.parent(), root);
    Entity firstChild{first.children().at(0), &world};
    EXPECT_EQ(world.registry().get<InverseKinematics>(firstChild.id).look_at, first.uuid());
}

TEST(EntityList, StoredUuidsAreNotCreatedTwice) {
    World world;
    Entity root = world.createEntity("Raiz");
    world.createEntity("Hijo", root);
    const std::string text = entitiesToJson(world, root);
    Entity made;
    auto lines = stderrLines([&] { made = entitiesFromText(world, text, {}); });
    EXPECT_FALSE(made.valid());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[Escena] UUID repetido " + root.uuid().toString(), 0), 0u);
    EXPECT_EQ(world.registry().alive(), 2u);

    World other;
    Entity again = entitiesFromText(other, text, {});
    EXPECT_EQ(again.uuid(), root.uuid());
    EXPECT_EQ(again.children().size(), 1u);
}

TEST(EntityList, SceneDocumentsAreReadAsListsWithoutTheirHeader) {
    World world;
    const WorldOrigin origin = world.origin();
    Entity made =
        entitiesFromText(world, R"({"format": "QuorlanScene", "name": "Otra", "origin": [5, 5, 5],
                  "entities": [{"name": "A"}]})",
                         {});
    EXPECT_EQ(made.name(), "A");
    EXPECT_EQ(world.origin(), origin);
    EXPECT_EQ(world.sceneName(), "Escena");
}

TEST(EntityList, ParsingRefusesDocumentsWithoutAnEntitiesArray) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"not JSON", "{"},
        {"array", "[]"},
        {"entities as object", R"({"entities": {"a": {"name": "A"}}})"},
        {"no entities", R"({"format": "QuorlanEntities"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseEntityList(c.text), nullptr);
        World world;
        EXPECT_FALSE(entitiesFromText(world, c.text, {}).valid());
        EXPECT_EQ(world.registry().alive(), 0u);
    }
}

TEST(EntityList, RootUuidOfAParsedListAndItsInstantiation) {
    const std::string upper = "0A1B2C3D-0000-4000-8000-00000000ABCD";
    std::string lower = upper;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto parsed = parseEntityList(R"({"entities": [{"uuid": ")" + upper + R"(", "name": "R"}]})");
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->entityCount(), 1u);
    EXPECT_EQ(entityListRootUuid(*parsed).toString(), lower);

    World world;
    Entity made = instantiateParsedEntities(world, *parsed, {});
    EXPECT_EQ(made.uuid().toString(), lower);
    EXPECT_FALSE(instantiateParsedEntities(world, *parsed, {}).valid());

    for (const char* text :
         {R"({"entities": []})", R"({"entities": [3]})", R"({"entities": [{"uuid": "nada"}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(entityListRootUuid(*parseEntityList(text)).isNull());
    }
}

} // namespace
} // namespace quorlan::ecs
