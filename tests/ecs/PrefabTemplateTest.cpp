#include "ecs/PrefabTemplate.h"

#include "ecs/SpawnRequest.h"
#include "tests/ecs/PrefabTestSupport.h"
#include "tests/ecs/SceneTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quorlan::ecs {
namespace {

using core::json::Json;

class PrefabTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::registerPrefabTestComponents();
        test::gShiftyLate = false;
    }
    void TearDown() override { test::gShiftyLate = false; }
    World world;
};

const std::string kRoot = test::uuidText(1);
const std::string kChild = test::uuidText(2);
const std::string kOutside = "99999999-0000-4000-8000-000000000000";

// Values the JSON reader accepts, narrows or refuses, for every kind of field.
std::vector<Json> oddTestAllValues() {
    return {
        Json::object(),
        {{"real", 2}, {"whole", 3.9}, {"flag", 1}, {"text", 5}, {"pair", {1}}, {"triple", {1, 2}}},
        {{"real", "x"}, {"whole", -3.9}, {"flag", "true"}, {"text", ""}, {"pair", {1, "a"}}},
        {{"real", 1e300}, {"whole", 3e10}, {"text", "ñandú"}, {"pair", {1, 2, 3}},
         {"triple", {1, 2, 3, 4}}},
        {{"real", -1e300}, {"whole", -3e10}, {"flag", false}, {"pair", "x"}},
        {{"real", true}, {"whole", 18446744073709551615ull}, {"mode", "Dos"}, {"asset", nullptr}},
        {{"whole", "5"}, {"mode", "Nada"}, {"asset", "mal"}, {"target", kRoot}},
        {{"mode", 2}, {"asset", 5}, {"target", kOutside}, {"mask", -1}},
        {{"mode", 2.0}, {"asset", kOutside}, {"target", "mal"}, {"mask", 4294967295ull}},
        {{"mode", 99}, {"target", nullptr}, {"mask", 1e20}},
        {{"mode", -1}, {"target", 5}, {"mask", 2.5}},
        {{"target", "00000000-0000-4000-8000-00000000000A"}, {"mask", "x"}},
        {{"mask", -1e30}, {"items", Json::array()}},
        {{"items", {{{"weight", 2}, {"ref", kRoot}}}}},
        {{"items", {1, {{"ref", kChild}}}}},
        {{"items", "x"}},
        {{"items", {Json::object(), {{"weight", "w"}, {"ref", kOutside}}}}},
    };
}

// One child per value, each under the root; the child with Uuid kChild is the first.
std::string oddValuesPrefab() {
    std::vector<Json> records{test::record(kRoot, "", "Raiz", {{"Transform", Json::object()}})};
    std::vector<Json> values = oddTestAllValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string uuid = i == 0 ? kChild : test::uuidText(static_cast<int>(100 + i));
        records.push_back(test::record(uuid, kRoot, "Hijo" + std::to_string(i),
                                       {{"TestAll", values[i]}}));
    }
    return test::prefabText(records);
}

TEST_F(PrefabTemplateTest, TapeAndJsonPathsMakeTheSameWorld) {
    quorlan::test::TempDir dir;
    std::vector<std::pair<std::string, std::string>> cases{{"odd values", oddValuesPrefab()}};
    for (const char* name : {"Caballero.qlprefab", "Raro.qlprefab"}) {
        cases.emplace_back(name, quorlan::test::TempDir::read(quorlan::test::fixturePath("ecs") /
                                                              "prefabs" / name));
    }
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(text.empty());
        World viaJson;
        World viaTape;
        Entity parent = viaTape.createEntity("padre");
        Entity jsonParent = viaJson.createEntity("padre");
        std::shared_ptr<const PrefabTemplate> prefab;
        test::stderrLines([&] {
            ASSERT_TRUE(instantiatePrefab(viaJson, text, jsonParent).valid());
            prefab = PrefabTemplate::parse(text);
        });
        ASSERT_NE(prefab, nullptr);
        ASSERT_TRUE(PrefabTemplate::instantiate(viaTape, *prefab, parent, true).valid());
        std::string expected = test::dumpWorld(viaJson);
        EXPECT_EQ(test::dumpWorld(viaTape), expected);
        // A second instance out of the same template comes out the same.
        World again;
        Entity againParent = again.createEntity("padre");
        PrefabTemplate::instantiate(again, *prefab, againParent, true);
        EXPECT_EQ(test::dumpWorld(again), expected);
    }
}

TEST_F(PrefabTemplateTest, TapeHoldsOneRecordPerField) {
    auto prefab = PrefabTemplate::parse(test::prefabText(
        {test::record(kRoot, "", "Raiz", {{"Transform", {{"position", {1, 2, 3}}}}})}));
    ASSERT_NE(prefab, nullptr);
    auto header = [](std::vector<std::uint8_t>& out, std::uint8_t tag, std::string_view key,
                     bool found) {
        out.push_back(tag);
        std::uint32_t hash = 2166136261u;
        for (char c : key) {
            hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
        }
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(hash >> (8 * i)));
        }
        out.push_back(found ? 1 : 0);
    };
    std::vector<std::uint8_t> expected;
    header(expected, 4, "position", true);
    for (std::uint8_t b : {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40}) {
        expected.push_back(b);
    }
    header(expected, 4, "rotation", false);
    header(expected, 4, "scale", false);
    EXPECT_EQ(prefab->tape(), expected);
    EXPECT_EQ(prefab->tape().capacity(), expected.size());
    EXPECT_EQ(prefab->localReferenceCount(), 0u);
    EXPECT_GE(prefab->byteSize(), expected.size() + sizeof(EntityTemplate));

    std::vector<Entity> remap;
    Entity e = PrefabTemplate::instantiateEntity(world, *prefab, 0, {},
                                                 PrefabTemplate::makeUuids(1), remap);
    EXPECT_TRUE(remap.empty());
    EXPECT_EQ(e.position(), (core::Vec3{1, 2, 3}));
    EXPECT_EQ(e.scale(), (core::Vec3{1, 1, 1}));
}

TEST_F(PrefabTemplateTest, ReferencesInsideTheTemplateAreIndexes) {
    auto prefab = PrefabTemplate::parse(test::prefabText(
        {test::record(kRoot, "", "Raiz", Json::object()),
         test::record(kChild, kRoot, "Hijo",
                      {{"TestAll", {{"target", kRoot}, {"items", {{{"ref", kOutside}}}}}}}),
         test::record(test::uuidText(3), kRoot, "Mal", {{"TestAll", {{"target", "mal"}}}})}));
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(prefab->localReferenceCount(), 1u);
    Entity root = PrefabTemplate::instantiate(world, *prefab, {}, true);
    const auto& child = world.registry().get<test::TestAllFields>(root.child(0).id);
    EXPECT_EQ(child.target, root.uuid());
    EXPECT_EQ(child.items.at(0).ref.toString(), kOutside);
    EXPECT_TRUE(world.registry().get<test::TestAllFields>(root.child(1).id).target.isNull());
}

TEST_F(PrefabTemplateTest, ADescriptionThatChangedFallsBackToJsonAndRemaps) {
    auto prefab = PrefabTemplate::parse(test::prefabText(
        {test::record(kRoot, "", "Raiz", Json::object()),
         test::record(kChild, kRoot, "Hijo",
                      {{"TestShifty", {{"target", kRoot}, {"late", 8}}},
                       {"TestAll", {{"whole", 4}}}})}));
    ASSERT_NE(prefab, nullptr);
    test::gShiftyLate = true;
    std::vector<Uuid> uuids = PrefabTemplate::makeUuids(2);
    std::vector<Entity> remap;
    Entity root = PrefabTemplate::instantiateEntity(world, *prefab, 0, {}, uuids, remap);
    Entity child = PrefabTemplate::instantiateEntity(world, *prefab, 1, root, uuids, remap);
    EXPECT_EQ(remap, std::vector<Entity>{child});
    const auto& shifty = world.registry().get<test::TestShifty>(child.id);
    EXPECT_EQ(shifty.late, 8);
    EXPECT_EQ(shifty.target.toString(), kRoot); // as the file has it, until remapped
    EXPECT_EQ(world.registry().get<test::TestAllFields>(child.id).whole, 4);

    Entity whole = PrefabTemplate::instantiate(world, *prefab, {}, true);
    EXPECT_EQ(world.registry().get<test::TestShifty>(whole.child(0).id).target, whole.uuid());
}

TEST_F(PrefabTemplateTest, RecordOrderAndDuplicatesDecidePlaces) {
    const std::string later = test::uuidText(5);
    auto prefab = PrefabTemplate::parse(test::prefabText({
        test::record(kRoot, "", "Raiz", Json::object()),
        test::record(kChild, later, "Adelantada", Json::object()),
        test::record(later, kRoot, "Tarde", Json::object()),
        test::record(later, kRoot, "Repetida", Json::object()),
        test::record(test::uuidText(6), kRoot, "Apunta", {{"TestAll", {{"target", later}}}}),
    }));
    ASSERT_NE(prefab, nullptr);
    Entity parent = world.createEntity("padre");
    Entity root = PrefabTemplate::instantiate(world, *prefab, parent, false);
    ASSERT_EQ(parent.children().size(), 2u); // the root and the record whose parent came later
    Entity ahead{parent.children()[1], &world};
    EXPECT_EQ(ahead.name(), "Adelantada");
    ASSERT_EQ(root.children().size(), 3u);
    Entity first = root.child(0);
    Entity second = root.child(1);
    EXPECT_NE(first.uuid(), second.uuid());
    EXPECT_EQ(world.registry().get<PrefabLink>(first.id).source, later);
    EXPECT_EQ(world.registry().get<PrefabLink>(second.id).source, later);
    EXPECT_EQ(world.registry().get<test::TestAllFields>(root.child(2).id).target, second.uuid());
    // Not activated: only the root's own flag is off.
    EXPECT_FALSE(root.activeSelf());
    EXPECT_TRUE(first.activeSelf());
    EXPECT_EQ(world.registry().get<PrefabInstance>(root.id).revision, 3);
}

TEST_F(PrefabTemplateTest, UnknownComponentsAreReportedOnceAtBuild) {
    std::string text = test::prefabText({test::record(kRoot, "", "Raiz", {{"Fantasma", 1}}),
                                         test::record(kChild, kRoot, "Hijo", nullptr)});
    std::shared_ptr<const PrefabTemplate> prefab;
    auto lines = test::stderrLines([&] { prefab = PrefabTemplate::parse(text); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "[Escena] Componente desconocido \"Fantasma\" en Raiz: se ignora"});
    ASSERT_NE(prefab, nullptr);
    EXPECT_TRUE(prefab->tape().empty());
    Entity root;
    lines = test::stderrLines([&] { root = PrefabTemplate::instantiate(world, *prefab, {}, true); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(world.registry().get<PrefabLink>(root.child(0).id).source, kChild);
}

TEST_F(PrefabTemplateTest, TextsThatAreNoPrefabGiveNoTemplate) {
    for (const char* text : {"", "{", "[]", R"({"entities":5})", R"({"entities":[1,2]})"}) {
        EXPECT_EQ(PrefabDocument::parse(text), nullptr) << text;
        EXPECT_EQ(PrefabTemplate::parse(text), nullptr) << text;
    }
    EXPECT_EQ(PrefabTemplate::build(nullptr), nullptr);
    auto document = PrefabDocument::parse(R"({"entities":[1,{},{}],"revision":2})");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->entityCount(), 2u);
    EXPECT_EQ(document->revision(), 2);
}

TEST_F(PrefabTemplateTest, DamagedTapesAreRefusedWithoutReadingPastTheEnd) {
    auto prefab = PrefabTemplate::parse(test::prefabText(
        {test::record(kRoot, "", "Raiz",
                      {{"TestAll", {{"text", "abc"}, {"items", {{{"weight", 3}}}}}}})}));
    ASSERT_NE(prefab, nullptr);
    const std::uint64_t index =
        static_cast<std::uint64_t>(ComponentRegistry::instance().indexOf("TestAll"));
    std::vector<std::uint8_t> tape = prefab->tape();
    Entity e = world.createEntity("e");
    ComponentRegistry::instance().find("TestAll")->add(world, e.id);
    std::vector<Uuid> none;
    EXPECT_TRUE(detail::replayComponentTape(world, e.id, index, tape.data(), tape.size(), none));
    // Every shorter tape stops short or fails; none reads past its end (checked by ASan).
    for (std::size_t n = 0; n < tape.size(); ++n) {
        std::vector<std::uint8_t> cut(tape.begin(), tape.begin() + static_cast<long>(n));
        EXPECT_FALSE(detail::replayComponentTape(world, e.id, index, cut.data(), cut.size(), none))
            << n;
    }
    EXPECT_FALSE(detail::replayComponentTape(world, e.id, 1u << 30, tape.data(), tape.size(), none));
    // A local reference past the new Uuids fails the replay.
    auto local = PrefabTemplate::parse(test::prefabText(
        {test::record(kRoot, "", "Raiz", {{"TestAll", {{"target", kRoot}}}})}));
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(detail::replayComponentTape(world, e.id, index, local->tape().data(),
                                             local->tape().size(), none));
}

TEST_F(PrefabTemplateTest, BuildsOnAWorkerWhileTheMainWorldChanges) {
    std::string text = oddValuesPrefab();
    std::shared_ptr<const PrefabTemplate> built;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        built = PrefabTemplate::parse(text);
        done = true;
    });
    std::size_t edits = 0;
    do {
        Entity e = world.createEntity("main");
        world.registry().get<EntityInfo>(e.id).tag = "x";
        world.destroyEntity(e);
        ++edits;
    } while (!done.load());
    worker.join();
    ASSERT_NE(built, nullptr);
    EXPECT_GT(edits, 0u);
    World viaJson;
    instantiatePrefab(viaJson, text, {});
    PrefabTemplate::instantiate(world, *built, {}, true);
    EXPECT_EQ(test::dumpWorld(world), test::dumpWorld(viaJson));
}

// ---- SpawnRequest ----

std::string fiveEntityPrefab(bool rootActive) {
    Json root = test::record(kRoot, "", "Raiz", {{"Transform", {{"position", {0, 0, 0}}}}});
    root["active"] = rootActive;
    std::vector<Json> records{root};
    for (int i = 0; i < 4; ++i) {
        records.push_back(test::record(test::uuidText(10 + i), i == 3 ? "" : kRoot,
                                       "Hijo" + std::to_string(i),
                                       {{"Transform", {{"position", {1, 0, 0}}}}}));
    }
    return test::prefabText(records);
}

TEST_F(PrefabTemplateTest, SpawnAtBudgetZeroMakesOneEntityPerStep) {
    SpawnRequest request(PrefabTemplate::parse(fiveEntityPrefab(true)), {});
    request.position = {10, 0, 0};
    request.hasPosition = true;
    float last = -1;
    for (int step = 1; step <= 4; ++step) {
        EXPECT_FALSE(request.step(world, 0.0)) << step;
        EXPECT_EQ(world.registry().alive(), static_cast<std::size_t>(step));
        EXPECT_EQ(request.state, SpawnRequest::Creating);
        EXPECT_NEAR(request.progress(), 0.95f * static_cast<float>(step) / 5.0f, 1e-6f);
        EXPECT_GT(request.progress(), last);
        last = request.progress();
        EXPECT_FALSE(request.root.activeSelf());
        EXPECT_FALSE(request.root.has<PrefabInstance>());
    }
    EXPECT_TRUE(request.step(world, 0.0));
    EXPECT_EQ(request.state, SpawnRequest::Done);
    EXPECT_EQ(request.progress(), 1.0f);
    Entity root = request.root;
    EXPECT_TRUE(root.activeSelf());
    EXPECT_EQ(world.registry().get<PrefabInstance>(root.id).revision, 3);
    // Every record, also the one without a parent, is under the root, and the children keep
    // their local transforms under the moved root.
    ASSERT_EQ(root.children().size(), 4u);
    EXPECT_EQ(root.child(0).worldPosition(), (core::Vec3{11, 0, 0}));
    EXPECT_TRUE(request.step(world, 0.0));
}

TEST_F(PrefabTemplateTest, SpawnKeepsAnInactiveRootInactive) {
    SpawnRequest request(PrefabTemplate::parse(fiveEntityPrefab(false)), {});
    while (!request.step(world, 100.0)) {
    }
    EXPECT_EQ(request.state, SpawnRequest::Done);
    EXPECT_FALSE(request.root.activeSelf());
}

TEST_F(PrefabTemplateTest, SpawnFailsWithoutTemplateOrRoot) {
    SpawnRequest none(std::shared_ptr<const PrefabTemplate>{}, {});
    EXPECT_TRUE(none.step(world, 0.0));
    EXPECT_EQ(none.state, SpawnRequest::Failed);
    EXPECT_EQ(none.progress(), 0.0f);
    SpawnRequest bad(PrefabDocument::parse("{}"), {});
    EXPECT_TRUE(bad.step(world, 0.0));
    EXPECT_EQ(bad.state, SpawnRequest::Failed);

    SpawnRequest gone(PrefabTemplate::parse(fiveEntityPrefab(true)), {});
    EXPECT_FALSE(gone.step(world, 0.0));
    EXPECT_FALSE(gone.step(world, 0.0));
    world.destroyEntity(gone.root);
    EXPECT_TRUE(gone.step(world, 0.0));
    EXPECT_EQ(gone.state, SpawnRequest::Failed);
    EXPECT_EQ(world.registry().alive(), 0u);
}

TEST_F(PrefabTemplateTest, SpawnFromADocumentRemapsFallbacksAndCancels) {
    std::string text = test::prefabText(
        {test::record(kRoot, "", "Raiz", Json::object()),
         test::record(kChild, kRoot, "Hijo", {{"TestShifty", {{"target", kRoot}}}})});
    auto document = PrefabDocument::parse(text);
    SpawnRequest request(document, {});
    EXPECT_FALSE(request.step(world, 0.0)); // builds the template, makes the root
    EXPECT_EQ(request.document, nullptr);
    test::gShiftyLate = true;
    EXPECT_FALSE(request.step(world, 0.0)); // the second entity; its remap waits for the budget
    EXPECT_EQ(request.state, SpawnRequest::Remapping);
    EXPECT_TRUE(request.step(world, 0.0));
    Entity root = request.root;
    EXPECT_EQ(world.registry().get<test::TestShifty>(root.child(0).id).target, root.uuid());

    SpawnRequest cancelled(PrefabTemplate::parse(fiveEntityPrefab(true)), {});
    cancelled.step(world, 0.0);
    cancelled.step(world, 0.0);
    std::size_t before = world.registry().alive();
    cancelled.cancel(world);
    EXPECT_EQ(cancelled.state, SpawnRequest::Failed);
    EXPECT_EQ(world.registry().alive(), before - 2);
    request.cancel(world); // finished: nothing changes
    EXPECT_TRUE(root.valid());
}

} // namespace
} // namespace quorlan::ecs
