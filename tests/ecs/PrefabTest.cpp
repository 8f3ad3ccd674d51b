#include "ecs/Prefab.h"

#include "ecs/PropertyJson.h"
#include "tests/ecs/PrefabTestSupport.h"
#include "tests/ecs/SceneTestSupport.h"
#include "tests/support/FieldTable.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using K = quorlan::test::Kind;

class PrefabTest : public ::testing::Test {
protected:
    void SetUp() override { test::registerPrefabTestComponents(); }
    World world;
};

TEST_F(PrefabTest, ComponentsFollowTheirTables) {
    const quorlan::test::ComponentTable tables[] = {
        {"PrefabInstance",
         {{"prefab", K::Asset, quorlan::test::kNone, "kind 7"},
          {"revision", K::Int, 0, "0..1073741824"},
          {"overrides", K::Array, 0},
          {"overrides.key", K::String, ""}},
         {{"tools see no overrides", nullptr, {"overrides", "overrides.key"}}}},
        {"PrefabLink", {{"source", K::String, ""}}, {}},
    };
    for (const auto& table : tables) {
        quorlan::test::checkComponentTable(table);
    }
    const ComponentInfo* instance = ComponentRegistry::instance().find("PrefabInstance");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->displayName, "Instancia de prefab");
    EXPECT_EQ(instance->category, "Prefab");
    EXPECT_FALSE(instance->removable);
    EXPECT_FALSE(instance->addable);
    EXPECT_EQ(ComponentRegistry::instance().find("PrefabLink")->displayName, "Enlace de prefab");
}

TEST_F(PrefabTest, InstanceRecordReadsWithoutRangeAndKeepsMissingOverrides) {
    Entity e = world.createEntity("e");
    ASSERT_TRUE(setComponentFromJson(
        world, e, "PrefabInstance",
        R"({"prefab":"11111111-2222-4333-8444-555555555555","revision":2000000000})"));
    const PrefabInstance& instance = world.registry().get<PrefabInstance>(e.id);
    EXPECT_EQ(instance.revision, 2000000000);
    EXPECT_TRUE(instance.overrides.empty());
    EXPECT_EQ(instance.prefab.kind, kAssetPrefab);
    ASSERT_TRUE(setComponentFromJson(world, e, "PrefabInstance",
                                     R"({"overrides":[{"key":"a|-"},{"key":"b|#name"}]})"));
    EXPECT_EQ(instance.overrides, (std::vector<std::string>{"a|-", "b|#name"}));
    EXPECT_EQ(componentToJson(world, e, "PrefabInstance"),
              R"({"overrides":[{"key":"a|-"},{"key":"b|#name"}],)"
              R"("prefab":"11111111-2222-4333-8444-555555555555","revision":2000000000})");
}

TEST_F(PrefabTest, ReadFileTextGivesBytesOrNothing) {
    quorlan::test::TempDir dir;
    dir.write("crlf.txt", "a\r\nb");
    dir.write("empty.txt", "");
    EXPECT_EQ(readFileText(dir.path() / "crlf.txt"), "a\r\nb");
    EXPECT_EQ(readFileText(dir.path() / "empty.txt"), "");
    EXPECT_EQ(readFileText(dir.path() / "missing.txt"), "");
}

// root
//   a          (link "A")
//     nested   (instance root, link "N")
//       inner  (link "I")
//   b          (link "A": the same source as a)
struct Nested {
    Entity root, a, nested, inner, b;
    explicit Nested(World& world) {
        root = world.createEntity("root");
        a = world.createEntity("a", root);
        nested = world.createEntity("nested", a);
        inner = world.createEntity("inner", nested);
        b = world.createEntity("b", root);
        placePrefabInstance(world, root);
        placePrefabInstance(world, nested);
        placePrefabLink(world, root, "R");
        placePrefabLink(world, a, "A");
        placePrefabLink(world, nested, "N");
        placePrefabLink(world, inner, "I");
        placePrefabLink(world, b, "A");
    }
};

TEST_F(PrefabTest, SubtreeAndLinkWalks) {
    Nested t(world);
    EXPECT_EQ(collectSubtree(world, t.root),
              (std::vector<Entity>{t.root, t.a, t.nested, t.inner, t.b}));
    PrefabLinkMap links = collectPrefabLinks(world, t.root);
    // The nested instance is not walked; of two equal sources the later visited wins, and the
    // walk goes last child first.
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(links["R"], t.root);
    EXPECT_EQ(links["A"], t.a);
    EXPECT_EQ(collectPrefabLinks(world, t.nested).size(), 2u);
}

TEST_F(PrefabTest, UnpackingNestedInstancesLeavesTheOuterOne) {
    Nested t(world);
    std::uint64_t before = world.changeCounter();
    unpackNestedPrefabInstances(world, t.root);
    EXPECT_TRUE(t.root.has<PrefabInstance>());
    EXPECT_TRUE(t.root.has<PrefabLink>());
    EXPECT_TRUE(t.a.has<PrefabLink>());
    EXPECT_FALSE(t.nested.has<PrefabInstance>());
    EXPECT_FALSE(t.nested.has<PrefabLink>());
    EXPECT_FALSE(t.inner.has<PrefabLink>());
    EXPECT_GT(world.changeCounter(), before);

    unpackPrefabInstance(world, t.root);
    for (Entity e : {t.root, t.a, t.nested, t.inner}) {
        EXPECT_FALSE(e.has<PrefabLink>() || e.has<PrefabInstance>()) << e.name();
    }
    // Unpacking goes by the link map, which holds one entity per source.
    EXPECT_TRUE(t.b.has<PrefabLink>());
}

const std::string kRootUuid = test::uuidText(1);
const std::string kChildUuid = test::uuidText(2);

std::string twoEntityPrefab() {
    Json root = test::record(kRootUuid, "", "Raiz",
                             {{"Transform", {{"position", {1, 2, 3}}}}, {"Desconocido", {}}});
    Json child = test::record(kChildUuid, kRootUuid, "Hijo",
                              {{"TestAll", {{"target", kRootUuid}, {"whole", 9}}}});
    return test::prefabText({root, child});
}

TEST_F(PrefabTest, InstantiatingTwiceGivesTwoLinkedInstances) {
    std::string text = twoEntityPrefab();
    Entity first, second;
    auto lines = test::stderrLines([&] {
        first = instantiatePrefab(world, text, {});
        second = instantiatePrefab(world, text, {});
    });
    EXPECT_EQ(lines.size(), 2u); // the unknown component, once per instantiation
    ASSERT_TRUE(first.valid() && second.valid());
    EXPECT_NE(first.uuid(), second.uuid());
    for (Entity root : {first, second}) {
        const PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
        EXPECT_EQ(instance.prefab.uuid.toString(), "11111111-2222-4333-8444-555555555555");
        EXPECT_EQ(instance.prefab.kind, kAssetPrefab);
        EXPECT_EQ(instance.revision, 3);
        EXPECT_EQ(world.registry().get<PrefabLink>(root.id).source, kRootUuid);
        Entity child = root.child(0);
        EXPECT_EQ(world.registry().get<PrefabLink>(child.id).source, kChildUuid);
        // The reference follows the new root.
        EXPECT_EQ(world.registry().get<test::TestAllFields>(child.id).target, root.uuid());
        EXPECT_EQ(findPrefabRoot(child), root);
        EXPECT_EQ(findPrefabRoot(root), root);
    }
    EXPECT_FALSE(findPrefabRoot(world.createEntity("suelta")).valid());
    EXPECT_EQ(instancesOfPrefab(world, Uuid::fromString("11111111-2222-4333-8444-555555555555")),
              (std::vector<Entity>{second, first}));
}

TEST_F(PrefabTest, DocumentsWithoutRecordsCreateNothing) {
    for (const char* text : {"", "no json", "[]", R"({"uuid":"x"})", R"({"entities":{}})",
                             R"({"entities":[]})", R"({"entities":[1,"a",null]})"}) {
        EXPECT_FALSE(instantiatePrefab(world, text, {}).valid()) << text;
    }
    EXPECT_EQ(world.registry().alive(), 0u);
    quorlan::test::TempDir dir;
    dir.write("empty.qlprefab", "");
    EXPECT_FALSE(instantiatePrefabFile(world, dir.path() / "empty.qlprefab", {}).valid());
    EXPECT_FALSE(instantiatePrefabFile(world, dir.path() / "missing.qlprefab", {}).valid());
}

TEST_F(PrefabTest, MissingMembersGiveEmptyLinksAndZeroIdentity) {
    Entity parent = world.createEntity("padre");
    Entity root = instantiatePrefab(world, R"({"entities":[{"name":"sola"}]})", parent);
    ASSERT_TRUE(root.valid());
    EXPECT_EQ(root.parent(), parent);
    EXPECT_EQ(world.registry().get<PrefabLink>(root.id).source, "");
    const PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
    EXPECT_TRUE(instance.prefab.uuid.isNull());
    EXPECT_EQ(instance.prefab.kind, kAssetPrefab);
    EXPECT_EQ(instance.revision, 0);
}

TEST_F(PrefabTest, PlacedLinksReplaceWhatTheRecordsCarried) {
    std::string text = test::prefabText({test::record(
        kRootUuid, "", "R",
        {{"PrefabInstance", {{"overrides", {{{"key", "x|-"}}}}, {"revision", 9}}},
         {"PrefabLink", {{"source", "otra"}}}})});
    Entity root = instantiatePrefab(world, text, {});
    const PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
    EXPECT_TRUE(instance.overrides.empty());
    EXPECT_EQ(instance.revision, 3);
    EXPECT_EQ(world.registry().get<PrefabLink>(root.id).source, kRootUuid);
}

TEST_F(PrefabTest, MemberReadersNeverThrow) {
    std::string text = twoEntityPrefab();
    EXPECT_EQ(readPrefabRevision(text), 3);
    EXPECT_EQ(readPrefabUuid(text).toString(), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(readPrefabName(text), "Prueba");
    for (const char* odd : {"", "[1]", R"({"revision":"3","uuid":7,"name":[]})"}) {
        EXPECT_EQ(readPrefabRevision(odd), 0) << odd;
        EXPECT_TRUE(readPrefabUuid(odd).isNull()) << odd;
        EXPECT_EQ(readPrefabName(odd), "") << odd;
    }
    EXPECT_EQ(parsePrefabText("[1]"), nullptr);
    auto parsed = parsePrefabText(text);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->revision(), 3);
    EXPECT_EQ(prefabEntities(parsed->document()).size(), 2u);
    EXPECT_TRUE(prefabEntities(Json(5)).empty());
}

} // namespace
} // namespace quorlan::ecs
