#include "ecs/SceneInstantiation.h"

#include "SceneTestSupport.h"
#include "ecs/AnimationComponents.h"
#include "ecs/SceneChange.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using test::rootNames;
using test::uuidText;

// A clock that moves on by `step` nanoseconds every time it is read.
struct TickingClock {
    std::int64_t now = 0;
    std::int64_t step = 0;
    SteadyClock function() {
        return [this] {
            now += step;
            return now;
        };
    }
};

std::shared_ptr<const ParsedEntities> parse(const std::string& text) {
    std::string error;
    auto parsed = readSceneHeader(text, nullptr, &error);
    EXPECT_NE(parsed, nullptr) << error;
    return parsed;
}

std::string scene(const Json& entities) {
    Json document = {{"format", "QuorlanScene"}, {"version", 2}, {"entities", entities}};
    return document.dump();
}

TEST(SceneHeaderRead, ChecksTheFormatAndReadsTheHeader) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* error;
        WorldOrigin origin;
    };
    const Case cases[] = {
        {"syntax error", "{", false, "JSON no valido", {}},
        {"not an object", "3", false, "JSON no valido", {}},
        {"entity list",
         R"({"format": "QuorlanEntities"})",
         false,
         "no es una escena de Quorlan",
         {}},
        {"origin of three",
         R"({"format": "QuorlanScene", "origin": [1, 2, 3]})",
         true,
         "",
         {1, 2, 3}},
        {"origin of two", R"({"format": "QuorlanScene", "origin": [1, 2]})", true, "", {}},
        {"origin with text", R"({"format": "QuorlanScene", "origin": [1, 2, "3"]})", true, "", {}},
        {"newer version, no warning", R"({"format": "QuorlanScene", "version": 9})", true, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneHeader header;
        std::string error;
        auto parsed = readSceneHeader(c.text, &header, &error);
        EXPECT_EQ(parsed != nullptr, c.ok);
        EXPECT_EQ(error, c.error);
        if (parsed) {
            EXPECT_EQ(header.origin, c.origin);
            EXPECT_TRUE(header.uuid.isNull());
            EXPECT_EQ(header.name, "Escena");
            EXPECT_EQ(parsed->entityCount(), 0u);
        }
    }
    auto upgraded = parse(R"({"format": "QuorlanScene", "entities": [{"components":
        {"PostProcessing": {"volumetric_density": 0.02}}}]})");
    EXPECT_EQ(
        upgraded->document()["entities"][0]["components"]["PostProcessing"]["volumetric_density"],
        0.004);
}

TEST(SceneModels, DistinctModelsOfMeshRenderersInOrder) {
    auto model = [](const Json& value, bool batched = false) {
        Json record = {{"components", {{"MeshRenderer", {{"model", value}}}}}};
        if (batched) {
            record["static_batched"] = true;
        }
        return record;
    };
    auto parsed = parse(scene(Json::array({
        model(uuidText(2)),
        model(uuidText(1)),
        model(uuidText(2)),
        model(uuidText(3), true),
        model(5),
        model("nada"),
        Json(4),
        model(uuidText(2)),
    })));
    std::vector<Uuid> models = collectSceneModels(*parsed);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].toString(), uuidText(2));
    EXPECT_EQ(models[1].toString(), uuidText(1));
}

TEST(SceneInstantiationSteps, TinyBudgetCreatesOneRecordPerStep) {
    Json records = Json::array();
    for (int i = 0; i < 4; ++i) {
        records.push_back({{"name", "E" + std::to_string(i)}});
    }
    TickingClock clock{0, 1'000'000}; // every record "takes" 1 ms
    SceneInstantiation creation(parse(scene(records)), false, {}, clock.function());
    World world;
    std::vector<float> progress;
    while (!creation.createEntities(world, 0.1)) {
        progress.push_back(creation.progress());
    }
    EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(creation.createdCount(), 4u);
    EXPECT_TRUE(creation.isDone());
    EXPECT_TRUE(creation.createEntities(world, 0.1));
    EXPECT_EQ(creation.progress(), 1.0f);
}

TEST(SceneInstantiationSteps, RootsAreHiddenMovedAndRevealedAsStored) {
    Json records = Json::array({
        {{"uuid", uuidText(1)}, {"name", "Suelto"}, {"parent", uuidText(2)}},
        {{"uuid", uuidText(2)},
         {"name", "Raiz"},
         {"components", {{"Transform", {{"position", {1, 0, 0}}}}}}},
        {{"uuid", uuidText(3)},
         {"name", "Hijo"},
         {"parent", uuidText(2)},
         {"components", {{"Transform", {{"position", {0, 5, 0}}}}}}},
        {{"uuid", uuidText(4)}, {"name", "Apagado"}, {"active", false}},
        {{"uuid", uuidText(5)},
         {"name", "HijoApagado"},
         {"parent", uuidText(2)},
         {"active", false}},
    });
    SceneInstantiation creation(parse(scene(records)), true, {100, 0, 0});
    World world;
    ASSERT_TRUE(creation.createEntities(world, 100));
    // A parent that comes later in the array makes a root.
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"Suelto", "Raiz", "Apagado"}));
    Entity raiz = world.findByUuid(Uuid::fromString(uuidText(2)));
    Entity hijo = world.findByUuid(Uuid::fromString(uuidText(3)));
    EXPECT_EQ(raiz.position().x, 101.0f);
    EXPECT_EQ(hijo.position().x, 0.0f);
    EXPECT_EQ(hijo.position().y, 5.0f);
    for (EntityId root : world.roots()) {
        EXPECT_FALSE(Entity(root, &world).activeSelf());
    }
    EXPECT_TRUE(hijo.activeSelf());
    EXPECT_FALSE(world.findByUuid(Uuid::fromString(uuidText(5))).activeSelf());

    creation.revealRoots(world);
    raiz.setActive(false); // a second reveal must not undo what happened since
    creation.revealRoots(world);
    EXPECT_FALSE(raiz.activeSelf());
    EXPECT_TRUE(world.findByUuid(Uuid::fromString(uuidText(1))).activeSelf());
    EXPECT_FALSE(world.findByUuid(Uuid::fromString(uuidText(4))).activeSelf());

    SceneInstantiation shown(parse(scene(Json::array({{{"active", false}}}))), false, {});
    World other;
    shown.createEntities(other, 1);
    Entity only{other.roots().at(0), &other};
    EXPECT_FALSE(only.activeSelf());
    shown.revealRoots(other);
    EXPECT_FALSE(only.activeSelf());
}

TEST(SceneInstantiationSteps, UsedUuidsAreSkippedWhenKeptAndRenamedOtherwise) {
    World world;
    Entity kept = world.createEntity("Jugador", {}, Uuid::fromString(uuidText(1)));
    setDontDestroyOnLoad(kept, true);
    world.createEntity("Viejo", {}, Uuid::fromString(uuidText(2)));
    Json records = Json::array({
        {{"uuid", uuidText(1)}, {"name", "JugadorDeLaEscena"}},
        {{"uuid", uuidText(9)}, {"name", "Arma"}, {"parent", uuidText(1)}},
        {{"uuid", uuidText(2)}, {"name", "Nuevo"}},
        {{"uuid", uuidText(3)},
         {"name", "Mira"},
         {"components", {{"InverseKinematics", {{"look_at", uuidText(2)}}}}}},
    });
    SceneInstantiation creation(parse(scene(records)), false, {});
    ASSERT_TRUE(creation.createEntities(world, 100));
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"Jugador", "Viejo", "Nuevo", "Mira"}));
    Entity nuevo{world.roots()[2], &world};
    EXPECT_NE(nuevo.uuid().toString(), uuidText(2));
    Entity mira{world.roots()[3], &world};
    EXPECT_EQ(world.registry().get<InverseKinematics>(mira.id).look_at, nuevo.uuid());
}

TEST(SceneInstantiationSteps, NoEntitiesIsDoneAfterTheFirstStep) {
    for (const char* text : {R"({"format": "QuorlanScene"})",
                             R"({"format": "QuorlanScene", "entities": {"a": {}}})"}) {
        SCOPED_TRACE(text);
        SceneInstantiation creation(parse(text), true, {});
        World world;
        EXPECT_TRUE(creation.createEntities(world, 1));
        EXPECT_EQ(world.registry().alive(), 0u);
    }
}

TEST(SceneInstantiationSteps, DiscardDestroysWhatWasCreated) {
    Json records = Json::array();
    for (int i = 0; i < 3; ++i) {
        records.push_back({{"uuid", uuidText(i + 1)}, {"name", "R"}});
        records.push_back({{"name", "C"}, {"parent", uuidText(i + 1)}});
    }
    TickingClock clock{0, 1'000'000};
    SceneInstantiation creation(parse(scene(records)), true, {}, clock.function());
    World world;
    world.createEntity("Antes");
    EXPECT_FALSE(creation.createEntities(world, 2.5));
    EXPECT_EQ(world.registry().alive(), 4u);
    creation.discard(world);
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"Antes"}));
    EXPECT_EQ(world.registry().alive(), 1u);
    EXPECT_TRUE(creation.isDone());
    EXPECT_TRUE(creation.roots().empty());
}

} // namespace
} // namespace quorlan::ecs
