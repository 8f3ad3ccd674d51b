#include "ecs/AsyncSceneLoader.h"

#include "SceneTestSupport.h"
#include "core/CVarRegistry.h"
#include "core/Jobs.h"
#include "ecs/SceneChange.h"
#include "ecs/World.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using quorlan::test::TempDir;
using test::rootNames;
using test::stderrLines;
using test::uuidText;
using Kind = AsyncSceneLoader::NotificationKind;
using State = AsyncSceneLoader::OperationState;

// An injected clock that moves on by `tick` at every read, and read jobs that run only when the
// test says so: every step of the loader is decided by the test.
struct Harness {
    std::int64_t now = 0;
    std::int64_t tick = 0;
    std::vector<std::function<void()>> queued;
    AsyncSceneLoader loader{
        [this] { return now += tick; },
        [this](std::function<void()> job) { queued.push_back(std::move(job)); }};
    TempDir dir;
    World world;
    AsyncSceneLoader::Host host;

    void runJobs() {
        for (auto& job : queued) {
            job();
        }
        queued.clear();
    }
    std::filesystem::path scene(const std::string& name, const Json& entities,
                                const Json& extra = Json::object()) {
        Json document = {
            {"format", "QuorlanScene"}, {"version", 2}, {"name", name}, {"entities", entities}};
        document.update(extra);
        return dir.write(name + ".qlscene", document.dump());
    }
    // Loads and activates a scene in one update.
    std::uint32_t loadNow(const std::filesystem::path& path, SceneLoadMode mode) {
        std::uint32_t id = loader.load(path, mode);
        runJobs();
        loader.update(world, host, 1000);
        EXPECT_TRUE(loader.progress(id).done);
        loader.takeNotifications();
        return id;
    }
};

Json roots(std::initializer_list<const char*> names) {
    Json records = Json::array();
    for (const char* name : names) {
        records.push_back({{"name", name}});
    }
    return records;
}

std::vector<std::pair<Kind, float>> summary(const std::vector<AsyncSceneLoader::Notification>& n) {
    std::vector<std::pair<Kind, float>> out;
    for (const auto& note : n) {
        out.emplace_back(note.kind, note.progress);
    }
    return out;
}

TEST(AsyncSceneLoader, MissingFileFailsOnTheNextUpdate) {
    Harness h;
    const auto path = h.dir / "no-existe.qlscene";
    std::uint32_t id = h.loader.load(path, SceneLoadMode::Single, EntityId{7});
    EXPECT_EQ(id, 1u);
    h.runJobs();
    auto lines = stderrLines([&] { h.loader.update(h.world, h.host, 4); });
    const std::string error = "no se pudo abrir " + path.string();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[Scene.loadAsync] " + path.string() + ": " + error}));
    auto notes = h.loader.takeNotifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, Kind::Failed);
    EXPECT_EQ(notes[0].progress, -1.0f);
    EXPECT_EQ(notes[0].error, error);
    EXPECT_EQ(notes[0].notify, EntityId{7});
    EXPECT_EQ(notes[0].scene, "no-existe");
    auto info = h.loader.progress(id);
    EXPECT_TRUE(info.found && info.done && info.failed);
    EXPECT_EQ(info.progress, -1.0f);
    EXPECT_FALSE(h.loader.hasPendingOperations());
}

TEST(AsyncSceneLoader, TextsThatAreNotScenesFailWithTheReadersError) {
    Harness h;
    auto bad = h.dir.write("mala.qlscene", R"({"format": "QuorlanEntities"})");
    std::uint32_t id = h.loader.load(bad, SceneLoadMode::Additive);
    h.runJobs();
    stderrLines([&] { h.loader.update(h.world, h.host, 4); });
    EXPECT_EQ(h.loader.progress(id).error, "no es una escena de Quorlan");
}

TEST(AsyncSceneLoader, ProgressGoesThroughEveryStateToActivation) {
    Harness h;
    h.tick = 1'000'000; // each record "takes" 1 ms
    Json records = Json::array();
    for (int i = 0; i < 4; ++i) {
        records.push_back({{"name", "E" + std::to_string(i)},
                           {"components", {{"MeshRenderer", {{"model", uuidText(1 + i % 2)}}}}}});
    }
    std::set<std::string> ready{uuidText(1)};
    h.host.isModelReady = [&](const Uuid& model) { return ready.contains(model.toString()); };
    std::uint32_t id = h.loader.load(h.scene("Nivel", records), SceneLoadMode::Single);
    EXPECT_EQ(h.loader.progress(id).progress, 0.0f);

    h.loader.update(h.world, h.host, 1.5); // job still queued
    h.runJobs();
    h.loader.update(h.world, h.host, 1.5); // one of two models ready
    h.loader.update(h.world, h.host, 1.5); // nothing changed: no notification
    ready.insert(uuidText(2));
    h.loader.update(h.world, h.host, 1.5); // models ready, first creation step: two records
    h.loader.update(h.world, h.host, 1.5); // last two records and activation
    using P = std::pair<Kind, float>;
    EXPECT_EQ(summary(h.loader.takeNotifications()),
              (std::vector<P>{{Kind::Progress, 0.05f},
                              {Kind::Progress, 0.35f},
                              {Kind::Progress, 0.6f + 0.3f * 0.5f},
                              {Kind::Activated, 1.0f}}));
    EXPECT_EQ(rootNames(h.world), (std::vector<std::string>{"E0", "E1", "E2", "E3"}));
    EXPECT_TRUE(Entity(h.world.roots()[0], &h.world).activeSelf());
    EXPECT_EQ(h.loader.loadedScenes(), (std::vector<std::string>{"Nivel"}));
    EXPECT_EQ(h.world.sceneName(), "Nivel");
    EXPECT_FALSE(h.loader.hasPendingOperations());
    EXPECT_TRUE(h.loader.progress(id).found);
}

TEST(AsyncSceneLoader, ActivationHeldBackStaysAtNineTenths) {
    Harness h;
    std::uint32_t id = h.loader.load(h.scene("Cueva", roots({"Roca"})), SceneLoadMode::Single);
    EXPECT_TRUE(h.loader.allowActivation(id, false));
    EXPECT_FALSE(h.loader.allowActivation(99, false));
    h.runJobs();
    for (int frame = 0; frame < 3; ++frame) {
        h.loader.update(h.world, h.host, 4);
    }
    auto notes = h.loader.takeNotifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].progress, 0.9f);
    EXPECT_FALSE(Entity(h.world.roots().at(0), &h.world).activeSelf()); // hidden until activated
    EXPECT_TRUE(h.loader.isLoadingRoot(h.world.roots().at(0)));
    EXPECT_TRUE(h.loader.hasPendingOperations());

    h.loader.allowActivation(id, true);
    h.loader.update(h.world, h.host, 4);
    notes = h.loader.takeNotifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, Kind::Activated);
    EXPECT_TRUE(Entity(h.world.roots().at(0), &h.world).activeSelf());
    EXPECT_FALSE(h.loader.isLoadingRoot(h.world.roots().at(0)));
}

TEST(AsyncSceneLoader, SingleActivationReplacesTheSceneButKeepsWhatMustStay) {
    Harness h;
    std::vector<std::string> calls;
    h.host.beforeReplace = [&](const auto& p) { calls.push_back("before " + p.stem().string()); };
    h.host.destroyEntity = [&](Entity e) {
        calls.push_back("destroy " + e.name());
        h.world.destroyEntity(e);
    };
    h.host.afterDestroy = [&] { calls.push_back("afterDestroy"); };
    h.host.afterReplace = [&](const auto& p) { calls.push_back("after " + p.stem().string()); };
    h.host.afterAdditive = [&](const auto& p) { calls.push_back("additive " + p.stem().string()); };

    h.world.createEntity("Viejo");
    setDontDestroyOnLoad(h.world.createEntity("Jugador"), true);
    h.world.registry().get<EntityInfo>(h.world.createEntity("Celda").id).persistent = true;
    h.loader.setActiveScene("Inicio");
    h.loadNow(h.scene("Extra", roots({"ExtraRaiz"})), SceneLoadMode::Additive);
    EXPECT_EQ(h.loader.loadedScenes(), (std::vector<std::string>{"Inicio", "Extra"}));

    // B is complete but held back; C starts creating meanwhile, and its roots must survive B.
    h.tick = 1'000'000;
    std::uint32_t b = h.loader.load(
        h.scene("B", roots({"BRaiz"}), {{"uuid", uuidText(42)}, {"name", "Escena B"}}),
        SceneLoadMode::Single);
    std::uint32_t c = h.loader.load(h.scene("C", roots({"C1", "C2", "C3"})), SceneLoadMode::Single);
    h.loader.allowActivation(b, false);
    h.runJobs();
    h.loader.update(h.world, h.host, 4);   // B created, waits
    h.loader.update(h.world, h.host, 0.1); // C's first record
    h.loader.allowActivation(b, true);
    calls.clear();
    h.loader.update(h.world, h.host, 0.1); // B activates; C gets its second record
    EXPECT_EQ(calls, (std::vector<std::string>{"before B", "destroy Viejo", "destroy ExtraRaiz",
                                               "afterDestroy", "after B"}));
    EXPECT_EQ(rootNames(h.world),
              (std::vector<std::string>{"Jugador", "Celda", "BRaiz", "C1", "C2"}));
    EXPECT_EQ(h.loader.loadedScenes(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(h.world.sceneUuid().toString(), uuidText(42));
    EXPECT_EQ(h.world.sceneName(), "Escena B");
    EXPECT_TRUE(h.loader.progress(b).done);
    EXPECT_FALSE(h.loader.progress(c).done);
}

TEST(AsyncSceneLoader, UnloadingAdditiveAndActiveScenes) {
    Harness h;
    h.world.createEntity("Principal");
    h.loader.setActiveScene("Main");
    h.loadNow(h.scene("Bosque", roots({"Arbol", "Rio"})), SceneLoadMode::Additive);

    EXPECT_EQ(h.loader.unload("nada"), 0u);
    std::uint32_t first = h.loader.unload("Escenas/BOSQUE.qlscene", EntityId{3});
    std::uint32_t second = h.loader.unload("bosque");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(h.loader.progress(first).progress, 0.0f);
    h.loader.update(h.world, h.host, 4); // one scene change per update
    h.loader.update(h.world, h.host, 4);
    auto notes = h.loader.takeNotifications();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kind, Kind::Unloaded);
    EXPECT_EQ(notes[0].scene, "BOSQUE");
    EXPECT_EQ(notes[0].mode, SceneLoadMode::Single);
    EXPECT_EQ(notes[1].kind, Kind::Failed);
    EXPECT_EQ(notes[1].error, "la escena \"bosque\" no esta cargada");
    EXPECT_EQ(rootNames(h.world), (std::vector<std::string>{"Principal"}));
    EXPECT_EQ(h.loader.loadedScenes(), (std::vector<std::string>{"Main"}));

    // Unloading the active scene keeps the additive ones and what must stay.
    h.loadNow(h.scene("Cielo", roots({"Nube"})), SceneLoadMode::Additive);
    setDontDestroyOnLoad(h.world.createEntity("Jugador"), true);
    ASSERT_NE(h.loader.unload("MAIN"), 0u);
    h.loader.update(h.world, h.host, 4);
    EXPECT_EQ(rootNames(h.world), (std::vector<std::string>{"Nube", "Jugador"}));
    EXPECT_EQ(h.loader.loadedScenes(), (std::vector<std::string>{"Cielo"}));
}

TEST(AsyncSceneLoader, RootsMoveByTheDifferenceOfOrigins) {
    Harness h;
    Json records = Json::array(
        {{{"uuid", uuidText(1)}, {"name", "R"}}, {{"name", "C"}, {"parent", uuidText(1)}}});
    h.loadNow(h.scene("Lejos", records, {{"origin", {100, 0, 0}}}), SceneLoadMode::Additive);
    Entity root{h.world.roots().at(0), &h.world};
    EXPECT_EQ(root.position().x, 100.0f);
    EXPECT_EQ(Entity(root.children().at(0), &h.world).position().x, 0.0f);
    EXPECT_EQ(h.world.origin(), WorldOrigin{});
}

TEST(AsyncSceneLoader, LargeSceneIsCreatedOverManyFramesWithinTheBudget) {
    Harness h;
    constexpr int kRecords = 20000;
    constexpr std::int64_t kRecordNs = 10'000; // the clock moves 10 us per record
    constexpr double kBudgetMs = 4;
    constexpr std::int64_t kBudgetNs = 4'000'000;
    Json records = Json::array();
    for (int i = 0; i < kRecords; ++i) {
        records.push_back({{"name", "E"}, {"components", {{"Light", Json::object()}}}});
    }
    std::uint32_t id = h.loader.load(h.scene("Grande", records), SceneLoadMode::Single);
    h.runJobs();
    h.tick = kRecordNs;
    std::size_t before = 0;
    int frames = 0;
    float last = 0;
    while (!h.loader.progress(id).done) {
        const std::int64_t start = h.now;
        h.loader.update(h.world, h.host, kBudgetMs);
        const std::size_t made = h.world.registry().alive() - before;
        before = h.world.registry().alive();
        ASSERT_GE(made, 1u);
        // The update's own clock read comes on top of the records.
        EXPECT_LE(h.now - start, kBudgetNs + 2 * kRecordNs);
        EXPECT_GE(h.loader.progress(id).progress, last);
        last = h.loader.progress(id).progress;
        ASSERT_LT(++frames, kRecords);
    }
    EXPECT_EQ(h.world.registry().alive(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(frames, 50);
}

TEST(AsyncSceneLoader, FinishedOperationsStayQueryableForTwoMinutes) {
    Harness h;
    std::uint32_t id = h.loadNow(h.scene("Breve", roots({"X"})), SceneLoadMode::Single);
    h.now += 120'000'000'000;
    h.loader.update(h.world, h.host, 4);
    EXPECT_TRUE(h.loader.progress(id).found);
    h.now += 1;
    h.loader.update(h.world, h.host, 4);
    EXPECT_FALSE(h.loader.progress(id).found);
    EXPECT_FALSE(h.loader.allowActivation(id, true));
}

TEST(AsyncSceneLoader, StoppingDiscardsWhatAnUnfinishedLoadCreated) {
    for (bool worldAlive : {true, false}) {
        SCOPED_TRACE(worldAlive ? "stop with a world" : "stop without a world");
        Harness h;
        h.world.createEntity("Actual");
        h.tick = 1'000'000;
        h.loader.load(h.scene("Media", roots({"A", "B", "C"})), SceneLoadMode::Single);
        h.runJobs();
        h.loader.update(h.world, h.host, 0.1);
        ASSERT_EQ(h.world.roots().size(), 2u);
        h.loader.stop(worldAlive ? &h.world : nullptr);
        EXPECT_FALSE(h.loader.hasPendingOperations());
        EXPECT_TRUE(h.loader.takeNotifications().empty());
        const std::vector<std::string> expected = worldAlive
                                                      ? std::vector<std::string>{"Actual"}
                                                      : std::vector<std::string>{"Actual", "A"};
        EXPECT_EQ(rootNames(h.world), expected);
    }
}

TEST(AsyncSceneLoader, NegativeBudgetReadsTheConsoleVariable) {
    auto* budget = cvar::CVarRegistry::instance().find("scene.LoadBudgetMs");
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(budget->valueText(), "4");
    ASSERT_TRUE(budget->setFromText("2.5"));
    Harness h;
    h.tick = 1'000'000;
    h.loader.load(h.scene("Cvar", roots({"A", "B", "C", "D", "E"})), SceneLoadMode::Single);
    h.runJobs();
    h.loader.update(h.world, h.host);
    budget->reset();
    EXPECT_EQ(h.world.registry().alive(), 3u);
}

TEST(AsyncSceneLoader, ReadJobsOnTheDiskPoolHandTheirResultOver) {
    TempDir dir;
    World world;
    std::vector<jobs::Counter> counters;
    AsyncSceneLoader loader({}, [&](std::function<void()> job) {
        counters.push_back(jobs::submitIo(std::move(job), 1, "Scene.loadAsync"));
    });
    Json document = {{"format", "QuorlanScene"}, {"entities", roots({"A", "B"})}};
    auto path = dir.write("Disco.qlscene", document.dump());
    std::uint32_t kept = loader.load(path, SceneLoadMode::Single);
    for (const auto& counter : counters) {
        jobs::wait(counter);
    }
    loader.update(world, {}, 100);
    EXPECT_TRUE(loader.progress(kept).done);
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"A", "B"}));

    // Dropping operations whose jobs still run frees nothing the jobs use.
    counters.clear();
    for (int i = 0; i < 8; ++i) {
        loader.load(path, SceneLoadMode::Additive);
    }
    loader.cancelAll();
    for (const auto& counter : counters) {
        jobs::wait(counter);
    }
    loader.update(world, {}, 100);
    EXPECT_EQ(world.roots().size(), 2u);
}

} // namespace
} // namespace quorlan::ecs
