// Writing prefab files, recording an instance's overrides, resyncing instances and the sync that
// runs after scene loads.
#include "ecs/PrefabFile.h"
#include "ecs/PrefabOverrides.h"
#include "ecs/PrefabResync.h"

#include "ecs/RigComponents.h"
#include "ecs/SceneComponents.h"
#include "tests/ecs/PrefabTestSupport.h"
#include "tests/ecs/SceneTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace quorlan::ecs {
namespace {

using core::json::Json;

class PrefabEditTest : public ::testing::Test {
protected:
    void SetUp() override { test::registerPrefabTestComponents(); }
    World world;
    quorlan::test::TempDir dir;
};

Json readJson(const std::filesystem::path& path) {
    return *core::json::parse(quorlan::test::TempDir::read(path));
}

std::vector<std::string> recordUuids(const Json& document) {
    std::vector<std::string> uuids;
    for (const Json& record : document["entities"]) {
        uuids.push_back(record["uuid"]);
    }
    return uuids;
}

// ---- Writing ----

TEST_F(PrefabEditTest, CreateThenWriteKeepsIdentityAndCountsRevisions) {
    Entity root = world.createEntity("Torre");
    root.setPosition({4, 5, 6});
    root.setScale({2, 2, 2});
    Entity child = world.createEntity("Puerta", root);
    world.registry().emplace<test::TestAllFields>(child.id).target = root.uuid();
    Entity outside = world.createEntity("Fuera");
    world.registry().emplace<test::TestAllFields>(root.id).target = outside.uuid();
    std::filesystem::path path = dir / "sub/dir/Torre.qlprefab";

    std::string error;
    ASSERT_TRUE(createPrefab(world, root, path, &error)) << error;
    Json first = readJson(path);
    EXPECT_EQ(first["format"], "QuorlanPrefab");
    EXPECT_EQ(first["version"], 1);
    EXPECT_EQ(first["name"], "Torre");
    EXPECT_EQ(first["revision"], 1);
    ASSERT_EQ(first["entities"].size(), 2u);
    const Json& rootRecord = first["entities"][0];
    EXPECT_TRUE(rootRecord["parent"].is_null());
    EXPECT_EQ(rootRecord["components"]["Transform"]["position"], Json::array({0.0, 0.0, 0.0}));
    EXPECT_EQ(rootRecord["components"]["Transform"]["scale"], Json::array({2.0, 2.0, 2.0}));
    EXPECT_FALSE(rootRecord["components"].contains("PrefabInstance"));
    EXPECT_FALSE(rootRecord["components"].contains("PrefabLink"));
    EXPECT_EQ(rootRecord["components"]["TestAll"]["target"], outside.uuid().toString());
    EXPECT_EQ(first["entities"][1]["parent"], rootRecord["uuid"]);
    EXPECT_EQ(first["entities"][1]["components"]["TestAll"]["target"], rootRecord["uuid"]);
    EXPECT_NE(rootRecord["uuid"], root.uuid().toString());

    const PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
    EXPECT_EQ(instance.prefab.uuid.toString(), first["uuid"]);
    EXPECT_EQ(instance.revision, 1);
    EXPECT_EQ(world.registry().get<PrefabLink>(child.id).source, first["entities"][1]["uuid"]);

    world.registry().get<PrefabInstance>(root.id).overrides = {"x|-"};
    std::string text = writePrefabFile(world, root, path, &error);
    ASSERT_FALSE(text.empty()) << error;
    Json second = readJson(path);
    EXPECT_EQ(text, quorlan::test::TempDir::read(path));
    EXPECT_EQ(second["revision"], 2);
    EXPECT_EQ(second["uuid"], first["uuid"]);
    EXPECT_EQ(recordUuids(second), recordUuids(first));
    EXPECT_EQ(world.registry().get<PrefabInstance>(root.id).revision, 2);
    EXPECT_TRUE(world.registry().get<PrefabInstance>(root.id).overrides.empty());
}

TEST_F(PrefabEditTest, WritingCarriesForeignKeysAndOldPlacements) {
    const std::string rootUuid = test::uuidText(1);
    const std::string handUuid = test::uuidText(2);
    const std::string freeUuid = test::uuidText(3);
    Json old = {{"format", "Viejo"},
                {"version", 9},
                {"name", "Viejo"},
                {"revision", 7},
                {"uuid", "e0000000-0000-4000-8000-0000000000aa"},
                {"editor", {{"color", "rojo"}}}};
    Json oldSocket = {{"BoneSocket", {{"bone", "mano"}}},
                      {"Transform", {{"position", {9, 9, 9}}}}};
    old["entities"] = {
        test::record(rootUuid, "", "R", {{"Transform", {{"position", {7, 7, 7}}}}}),
        test::record(handUuid, rootUuid, "Mano", oldSocket),
        test::record(freeUuid, rootUuid, "Suelta", oldSocket)};
    std::filesystem::path path = dir.write("P.qlprefab", old.dump());

    Entity root = instantiatePrefab(world, old.dump(), {});
    ASSERT_TRUE(root.valid());
    root.setPosition({1, 1, 1});
    Entity hand = root.child(0);
    Entity loose = root.child(1);
    hand.setPosition({2, 2, 2});
    loose.setPosition({3, 3, 3});
    world.registry().get<BoneSocket>(loose.id).mode = 1;
    Entity added = world.createEntity("Nueva", root);

    std::string error;
    ASSERT_FALSE(writePrefabFile(world, root, path, &error).empty()) << error;
    Json written = readJson(path);
    EXPECT_EQ(written["editor"], old["editor"]);
    EXPECT_EQ(written["format"], "QuorlanPrefab");
    EXPECT_EQ(written["version"], 1);
    EXPECT_EQ(written["name"], root.name());
    EXPECT_EQ(written["revision"], 8);
    EXPECT_EQ(written["uuid"], old["uuid"]);
    const Json& records = written["entities"];
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["components"]["Transform"]["position"], Json::array({7, 7, 7}));
    EXPECT_EQ(records[1]["components"]["Transform"]["position"], Json::array({9, 9, 9}));
    EXPECT_EQ(records[2]["components"]["Transform"]["position"], Json::array({3.0, 3.0, 3.0}));
    // The entity the instance gained now belongs to the prefab with a new prefab-side Uuid.
    const std::string& addedSource = world.registry().get<PrefabLink>(added.id).source;
    EXPECT_EQ(records[3]["uuid"], addedSource);
    EXPECT_FALSE(Uuid::fromString(addedSource).isNull());
}

TEST_F(PrefabEditTest, WritingDissolvesNestedInstancesAndRereadsTheRoot) {
    Entity root = world.createEntity("Fuera");
    Entity nested = world.createEntity("Dentro", root);
    Entity inner = world.createEntity("Hondo", nested);
    // The nested instance is stored first, so removing it moves the root's component.
    placePrefabInstance(world, nested).prefab.uuid = Uuid::generate();
    placePrefabLink(world, nested, test::uuidText(7));
    placePrefabLink(world, inner, test::uuidText(8));
    const Uuid prefab = Uuid::generate();
    placePrefabInstance(world, root).prefab = {prefab, kAssetPrefab};

    std::filesystem::path path = dir / "F.qlprefab";
    std::string error;
    ASSERT_FALSE(writePrefabFile(world, root, path, &error).empty()) << error;
    EXPECT_FALSE(nested.has<PrefabInstance>());
    Json written = readJson(path);
    EXPECT_EQ(written["uuid"], prefab.toString());
    ASSERT_EQ(written["entities"].size(), 3u);
    const PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
    EXPECT_EQ(instance.prefab.uuid, prefab);
    EXPECT_EQ(instance.revision, 1);
    EXPECT_EQ(world.registry().find<PrefabInstance>()->size(), 1u);
}

TEST_F(PrefabEditTest, CreatingFromAnotherInstanceStartsAFreshPrefab) {
    std::string text = test::prefabText(
        {test::record(test::uuidText(1), "", "R", Json::object()),
         test::record(test::uuidText(2), test::uuidText(1), "H", Json::object())});
    Entity root = instantiatePrefab(world, text, {});
    std::filesystem::path path = dir.write("Otro.qlprefab", text);
    ASSERT_TRUE(createPrefab(world, root, path));
    Json written = readJson(path);
    // The file that was at the path lends it nothing.
    EXPECT_EQ(written["revision"], 1);
    EXPECT_NE(written["uuid"], "11111111-2222-4333-8444-555555555555");
    for (const std::string& uuid : recordUuids(written)) {
        EXPECT_NE(uuid, test::uuidText(1));
        EXPECT_NE(uuid, test::uuidText(2));
    }
}

TEST_F(PrefabEditTest, AFailedWriteLeavesTheFileAndTheInstance) {
    Entity root = world.createEntity("R");
    std::filesystem::path path = dir.write("R.qlprefab", "contenido previo");
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(dir / "R.qlprefab.tmp");
    std::string error;
    EXPECT_FALSE(createPrefab(world, root, path, &error));
    EXPECT_EQ(error, "no se pudo escribir " + path.string());
    EXPECT_EQ(quorlan::test::TempDir::read(path), "contenido previo");

    world.registry().get<PrefabInstance>(root.id).overrides = {"k"};
    error.clear();
    EXPECT_TRUE(writePrefabFile(world, root, path, &error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(world.registry().get<PrefabInstance>(root.id).overrides,
              std::vector<std::string>{"k"});
    EXPECT_EQ(quorlan::test::TempDir::read(path), "contenido previo");
}

TEST_F(PrefabEditTest, WritingRefusesWhatIsNoInstance) {
    std::string error;
    EXPECT_FALSE(createPrefab(world, Entity{}, dir / "a.qlprefab", &error));
    EXPECT_EQ(error, "no hay entidad");
    EXPECT_TRUE(writePrefabFile(world, world.createEntity("suelta"), dir / "a.qlprefab", &error)
                    .empty());
    EXPECT_EQ(error, "no es una instancia de prefab");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.qlprefab"));
}

// ---- Overrides ----

const std::string kR = test::uuidText(1);
const std::string kC = test::uuidText(2);
const std::string kG = test::uuidText(3);

std::string basePrefab(int revision = 1) {
    return test::prefabText(
        {test::fullRecord(kR, "", "R", {{"Transform", Json::object()}, {"TestAll", {{"whole", 1}}}}),
         test::fullRecord(kC, kR, "C",
                          {{"Transform", {{"position", {1, 0, 0}}}}, {"Light", {{"intensity", 2}}}}),
         test::fullRecord(kG, kC, "G", {{"TestAll", {{"target", kR}}}})},
        "e0000000-0000-4000-8000-0000000000aa", revision);
}

struct Instance {
    Entity root, c, g;
};

Instance instantiateBase(World& world) {
    Instance i;
    i.root = instantiatePrefab(world, basePrefab(), {});
    i.c = i.root.child(0);
    i.g = i.c.child(0);
    return i;
}

TEST_F(PrefabEditTest, OverrideKeysFollowEachEdit) {
    struct Case {
        const char* name;
        std::function<void(World&, Instance&)> edit;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"no edit", [](World&, Instance&) {}, {}},
        {"root renamed", [](World&, Instance& i) { i.root.setName("Otro"); }, {}},
        {"root moved", [](World&, Instance& i) { i.root.setPosition({5, 5, 5}); }, {}},
        {"child renamed", [](World&, Instance& i) { i.c.setName("Otro"); }, {kC + "|#name"}},
        {"child moved", [](World&, Instance& i) { i.c.setPosition({1, 2, 0}); },
         {kC + "|Transform|position"}},
        {"entity fields",
         [](World& w, Instance& i) {
             EntityInfo& info = w.registry().get<EntityInfo>(i.c.id);
             info.tag = "Enemy";
             info.layer = 2;
             info.isStatic = true;
             info.active = false;
         },
         {kC + "|#active", kC + "|#layer", kC + "|#static", kC + "|#tag"}},
        {"component added",
         [](World& w, Instance& i) { w.registry().emplace<Decal>(i.c.id); }, {kC + "|+Decal"}},
        {"component removed", [](World& w, Instance& i) { w.registry().remove<Light>(i.c.id); },
         {kC + "|-Light"}},
        {"field changed",
         [](World& w, Instance& i) { w.registry().get<Light>(i.c.id).intensity = 9; },
         {kC + "|Light|intensity"}},
        {"entity deleted", [](World& w, Instance& i) { w.destroyEntity(i.c); },
         {kC + "|-", kG + "|-"}},
        {"reference outside",
         [](World& w, Instance& i) {
             w.registry().get<test::TestAllFields>(i.g.id).target = w.createEntity("x").uuid();
         },
         {kG + "|TestAll|target"}},
        {"bone-driven child moved",
         [](World& w, Instance& i) {
             w.registry().emplace<BoneSocket>(i.c.id).bone = "mano";
             i.c.setPosition({8, 8, 8});
         },
         {kC + "|+BoneSocket"}},
        {"nested instance", [](World& w, Instance& i) { placePrefabInstance(w, i.c); },
         {kC + "|-", kG + "|-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Instance i = instantiateBase(w);
        c.edit(w, i);
        recordPrefabOverridesFromText(w, i.root, basePrefab());
        EXPECT_EQ(w.registry().get<PrefabInstance>(i.root.id).overrides, c.keys);
    }
}

TEST_F(PrefabEditTest, JsonReferencesInArraysNeedMatchingLengths) {
    Entity e = world.createEntity("e");
    auto& all = world.registry().emplace<test::TestAllFields>(e.id);
    all.items.resize(1);
    const UuidTextMap map{{"viejo", "nuevo"}};
    Json record = {{"components",
                    {{"TestAll", {{"target", "viejo"}, {"items", {{{"ref", "viejo"}}}}}}}}};
    remapJsonEntityRefs(world, e, record, map);
    EXPECT_EQ(record["components"]["TestAll"]["target"], "nuevo");
    EXPECT_EQ(record["components"]["TestAll"]["items"][0]["ref"], "nuevo");
    Json longer = {{"components", {{"TestAll", {{"items", {{{"ref", "viejo"}}, {{"ref", "viejo"}}}}}}}}};
    remapJsonEntityRefs(world, e, longer, map);
    EXPECT_EQ(longer["components"]["TestAll"]["items"][0]["ref"], "viejo");
    EXPECT_EQ(all.items.size(), 1u);
}

// ---- Resync ----

TEST_F(PrefabEditTest, ResyncTakesNewValuesExceptProtectedOnes) {
    Instance i = instantiateBase(world);
    const Uuid cUuid = i.c.uuid();
    world.registry().get<PrefabInstance>(i.root.id).overrides = {kC + "|Light|intensity"};
    world.registry().get<Light>(i.c.id).intensity = 9;
    world.registry().get<EntityInfo>(i.c.id).tag = "Mio";
    world.registry().get<EntityInfo>(i.c.id).isStatic = true;
    i.root.setName("Mi torre");
    i.root.setPosition({5, 5, 5});

    Json changed = *core::json::parse(basePrefab(2));
    Json& c = changed["entities"][1];
    c["components"]["Light"] = {{"intensity", 4}, {"range", 30}};
    c["name"] = "C2";
    c.erase("tag");
    changed["entities"][0]["name"] = "R2";
    changed["entities"][0]["components"]["Transform"] = {{"position", {1, 1, 1}}};
    changed["entities"][0]["components"]["TestAll"] = {{"whole", 5}};
    resyncPrefabInstance(world, i.root, changed.dump());

    EXPECT_EQ(i.c.uuid(), cUuid);
    EXPECT_EQ(world.registry().get<Light>(i.c.id).intensity, 9);
    EXPECT_EQ(world.registry().get<Light>(i.c.id).range, 30);
    EXPECT_EQ(i.c.name(), "C2");
    EXPECT_EQ(world.registry().get<EntityInfo>(i.c.id).tag, "Mio"); // no "tag" in the record
    EXPECT_FALSE(world.registry().get<EntityInfo>(i.c.id).isStatic);
    EXPECT_EQ(i.root.name(), "Mi torre");
    EXPECT_EQ(i.root.position(), (core::Vec3{5, 5, 5}));
    EXPECT_EQ(world.registry().get<test::TestAllFields>(i.root.id).whole, 5);
    EXPECT_EQ(world.registry().get<test::TestAllFields>(i.g.id).target, i.root.uuid());
    EXPECT_EQ(world.registry().get<PrefabInstance>(i.root.id).revision, 2);
}

TEST_F(PrefabEditTest, ResyncCreatesAndDestroysAsThePrefabChanged) {
    Instance i = instantiateBase(world);
    Entity mine = world.createEntity("Mia", i.c);
    Json changed = *core::json::parse(basePrefab(2));
    Json& records = changed["entities"];
    records.erase(1); // C goes, with G below it and the instance's own child
    records.erase(1);
    const std::string n1 = test::uuidText(4);
    const std::string n2 = test::uuidText(5);
    records.push_back(test::record(n1, kR, "Nueva", {{"TestAll", {{"target", n1}}}}));
    records.push_back(test::record(n2, test::uuidText(99), "Huerfana", Json::object()));
    const std::size_t before = world.registry().alive();
    resyncPrefabInstance(world, i.root, changed.dump());
    EXPECT_FALSE(i.c.valid());
    EXPECT_FALSE(i.g.valid());
    EXPECT_FALSE(mine.valid());
    ASSERT_EQ(i.root.children().size(), 1u);
    Entity created = i.root.child(0);
    EXPECT_EQ(world.registry().get<PrefabLink>(created.id).source, n1);
    EXPECT_EQ(world.registry().get<test::TestAllFields>(created.id).target, created.uuid());
    EXPECT_NE(created.uuid().toString(), n1);
    EXPECT_EQ(world.registry().alive(), before - 3 + 1);
    resyncPrefabInstance(world, i.root, changed.dump());
    EXPECT_EQ(world.registry().alive(), before - 3 + 1);
}

TEST_F(PrefabEditTest, ResyncHonoursDeletionsAndAddedComponents) {
    Instance i = instantiateBase(world);
    world.destroyEntity(i.g);
    world.registry().emplace<Decal>(i.c.id);
    world.registry().emplace<Camera>(i.root.id);
    world.registry().get<PrefabInstance>(i.root.id).overrides = {kG + "|-", kR + "|+Camera"};
    resyncPrefabInstance(world, i.root, basePrefab(2));
    EXPECT_TRUE(i.c.children().empty());
    EXPECT_FALSE(i.c.has<Decal>());
    EXPECT_TRUE(i.root.has<Camera>());
    EXPECT_TRUE(i.root.has<PrefabInstance>() && i.root.has<PrefabLink>());

    revertPrefabInstance(world, i.root, basePrefab(3));
    EXPECT_EQ(i.c.children().size(), 1u);
    EXPECT_FALSE(i.root.has<Camera>());
}

TEST_F(PrefabEditTest, DamagedPrefabTextLeavesTheInstanceIntact) {
    Instance i = instantiateBase(world);
    const std::string before = test::dumpInstance(world, i.root);
    for (const char* text : {"", "{rota", "[]", R"({"revision":5})", R"({"entities":{}})"}) {
        resyncPrefabInstance(world, i.root, text);
        EXPECT_EQ(test::dumpInstance(world, i.root), before) << text;
    }
}

TEST_F(PrefabEditTest, UnlinkingCopiesKeepsNestedInstances) {
    Instance i = instantiateBase(world);
    Entity wholeCopy = world.duplicate(i.root);
    unlinkPrefabCopies(world, wholeCopy);
    EXPECT_TRUE(wholeCopy.child(0).has<PrefabLink>());

    Entity inner = world.createEntity("inner", i.c);
    placePrefabInstance(world, inner);
    placePrefabLink(world, inner, "N");
    Entity copy = world.duplicate(i.c);
    unlinkPrefabCopies(world, copy);
    EXPECT_FALSE(copy.has<PrefabLink>());
    EXPECT_FALSE(copy.child(0).has<PrefabLink>());
    EXPECT_TRUE(copy.child(1).has<PrefabLink>());
}

// ---- Sync ----

TEST_F(PrefabEditTest, SyncResolvesEachPrefabOnceAndOnlyWhenNeeded) {
    int calls = 0;
    std::string current = basePrefab(2);
    PrefabSync::Resolver resolve = [&](const Uuid& uuid) {
        ++calls;
        return uuid.toString() == "e0000000-0000-4000-8000-0000000000aa" ? current : std::string();
    };
    EXPECT_EQ(PrefabSync::update(world, resolve), 0);
    EXPECT_EQ(calls, 0);

    Instance a = instantiateBase(world);
    Instance b = instantiateBase(world);
    Entity unknown = instantiateBase(world).root;
    world.registry().get<PrefabInstance>(unknown.id).prefab.uuid = Uuid::generate();
    Entity zero = instantiateBase(world).root;
    world.registry().get<PrefabInstance>(zero.id).prefab.uuid = Uuid{};

    EXPECT_EQ(PrefabSync::update(world, resolve), 2);
    EXPECT_EQ(calls, 2); // the prefab and the unknown one
    EXPECT_EQ(world.registry().get<PrefabInstance>(a.root.id).revision, 2);
    EXPECT_EQ(world.registry().get<PrefabInstance>(b.root.id).revision, 2);
    EXPECT_EQ(world.registry().get<PrefabInstance>(unknown.id).revision, 1);
    EXPECT_EQ(world.registry().get<PrefabInstance>(zero.id).revision, 1);
    EXPECT_EQ(PrefabSync::update(world, resolve), 0);

    current = basePrefab(1); // an older file counts too
    EXPECT_EQ(PrefabSync::update(world, resolve), 2);
}

TEST_F(PrefabEditTest, SyncLeavesInstancesOfADamagedPrefabAlone) {
    Instance a = instantiateBase(world);
    Instance b = instantiateBase(world);
    const std::string before = test::dumpWorld(world);
    int result = -1;
    auto lines = test::stderrLines([&] {
        result = PrefabSync::update(world, [](const Uuid&) { return std::string("{\"revision\""); });
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"[Escena] Prefab e0000000-0000-4000-8000-0000000000aa "
                                              "ilegible: sus instancias no se resincronizan"});
    EXPECT_EQ(test::dumpWorld(world), before);
    EXPECT_TRUE(a.g.valid() && b.g.valid());
}

TEST_F(PrefabEditTest, SyncSkipsAnInstanceAnEarlierResyncDestroyed) {
    Instance outer = instantiateBase(world);
    // Stored after the outer root, so the sync reaches the outer root first.
    Entity nestedRoot = outer.g;
    placePrefabInstance(world, nestedRoot).prefab.uuid = Uuid::generate();
    world.registry().remove<PrefabInstance>(outer.root.id);
    placePrefabInstance(world, outer.root).prefab.uuid =
        Uuid::fromString("e0000000-0000-4000-8000-0000000000aa");
    Json changed = *core::json::parse(basePrefab(2));
    changed["entities"].erase(1); // C, and the nested instance below it with it
    changed["entities"].erase(1);
    std::set<std::string> asked;
    int count = PrefabSync::update(world, [&](const Uuid& uuid) {
        asked.insert(uuid.toString());
        return uuid.toString() == "e0000000-0000-4000-8000-0000000000aa" ? changed.dump()
                                                                         : basePrefab(5);
    });
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(nestedRoot.valid());
    EXPECT_EQ(asked, std::set<std::string>{"e0000000-0000-4000-8000-0000000000aa"});
}

} // namespace
} // namespace quorlan::ecs
