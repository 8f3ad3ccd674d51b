#include "ecs/SceneFile.h"

#include "SceneTestSupport.h"
#include "ecs/EntityList.h"
#include "ecs/PostProcessing.h"
#include "ecs/SceneChange.h"
#include "ecs/SceneComponents.h"
#include "ecs/SceneContent.h"
#include "ecs/World.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using quorlan::test::TempDir;
using test::rootNames;
using test::stderrLines;
using test::uuidText;

std::string sceneText(const std::string& members) {
    return R"({"format": "QuorlanScene")" + members + "}";
}

TEST(SceneFile, CheckedInSceneLoadsAndSavesToTheSameBytes) {
    const std::filesystem::path source = quorlan::test::fixturePath("ecs") / "Mixta.qlscene";
    TempDir dir;
    World world;
    std::string error;
    ASSERT_TRUE(loadSceneFile(world, source, &error)) << error;
    ASSERT_TRUE(saveSceneFile(world, dir / "copia.qlscene", &error)) << error;
    EXPECT_EQ(TempDir::read(dir / "copia.qlscene"), TempDir::read(source));
    EXPECT_FALSE(std::filesystem::exists(dir / "copia.qlscene.tmp"));
}

TEST(SceneFile, WrittenWorldReadsBackToTheSameText) {
    World world;
    createDefaultSceneContent(world);
    Entity lamp = createLightEntity(world, kLightSpot, world.createEntity("Soporte"));
    lamp.setPosition({1.5f, 2, -3});
    lamp.setEulerAngles({10, 20, 30});
    world.registry().emplace<Decal>(lamp.id).texture = "Texturas/mancha.png";
    world.setSceneName("Prueba ñ");
    world.setOrigin({0, 0, 0.5});

    const std::string first = sceneToJson(world);
    World again;
    ASSERT_TRUE(sceneFromJson(again, first));
    EXPECT_EQ(sceneToJson(again), first);
    EXPECT_NE(first.find("\"name\": \"Prueba ñ\""), std::string::npos);
    EXPECT_NE(first.find("\n  \"origin\": [\n    0.0,\n    0.0,\n    0.5\n  ]"), std::string::npos);
    EXPECT_NE(first.back(), '\n');
}

TEST(SceneFile, OldDocumentsUpgradeTheVolumetricDensity) {
    struct Case {
        const char* name;
        const char* version; // the member as written, empty for none
        double stored;
        float expected;
    };
    const Case cases[] = {
        {"no version, 0.02", "", 0.02, 0.004f},
        {"version 1, within a millionth", R"(, "version": 1)", 0.0200005, 0.004f},
        {"version 0, another value", R"(, "version": 0)", 0.03, 0.03f},
        {"version 2 is current", R"(, "version": 2)", 0.02, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json post = {{"volumetric_density", c.stored}};
        std::string text =
            sceneText(std::string(c.version) +
                      R"(, "entities": [{"components": {"PostProcessing": )" + post.dump() + "}}]");
        World world;
        ASSERT_TRUE(sceneFromJson(world, text));
        Entity e{world.roots().at(0), &world};
        EXPECT_FLOAT_EQ(world.registry().get<PostProcessing>(e.id).volumetric_density, c.expected);
    }
}

TEST(SceneFile, OldFileIsUpgradedWhenLoadedAndSavedAsTheCurrentVersion) {
    TempDir dir;
    World world;
    ASSERT_TRUE(loadSceneFile(world, quorlan::test::fixturePath("ecs") / "Antigua.qlscene"));
    Entity volume = world.findByName("Volumen");
    ASSERT_TRUE(volume.valid());
    EXPECT_FLOAT_EQ(world.registry().get<PostProcessing>(volume.id).volumetric_density, 0.004f);
    Json saved = Json::parse(sceneToJson(world));
    EXPECT_EQ(saved["version"], 2);
    EXPECT_EQ(saved["name"], "Antigua");
}

TEST(SceneFile, HeaderFieldsAndTheirDefaults) {
    struct Case {
        const char* name;
        std::string members;
        WorldOrigin origin;
        const char* sceneName;
    };
    const Case cases[] = {
        {"origin of three numbers", R"(, "origin": [1, 2, 3], "name": "A")", {1, 2, 3}, "A"},
        {"origin of two numbers", R"(, "origin": [1, 2])", {}, "Escena"},
        {"origin with a text", R"(, "origin": [1, 2, "3"])", {}, "Escena"},
        {"origin as text, name as number", R"(, "origin": "x", "name": 4)", {}, "Escena"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        ASSERT_TRUE(sceneFromJson(world, sceneText(c.members)));
        EXPECT_EQ(world.origin(), c.origin);
        EXPECT_EQ(world.sceneName(), c.sceneName);
        EXPECT_TRUE(world.roots().empty());
    }
    World world;
    ASSERT_TRUE(sceneFromJson(world, sceneText("")));
    Uuid firstLoad = world.sceneUuid();
    ASSERT_TRUE(sceneFromJson(world, sceneText("")));
    EXPECT_FALSE(firstLoad.isNull());
    EXPECT_NE(world.sceneUuid(), firstLoad); // no "uuid": a new one on every load
    ASSERT_TRUE(sceneFromJson(world, sceneText(R"(, "uuid": ")" + uuidText(7) + "\"")));
    EXPECT_EQ(world.sceneUuid().toString(), uuidText(7));
}

TEST(SceneFile, NewerVersionWarnsAndLoads) {
    World world;
    std::string text = sceneText(R"(, "version": 3, "entities": [{"name": "X"}])");
    auto lines = stderrLines([&] { EXPECT_TRUE(sceneFromJson(world, text)); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[Escena] Formato 3 mas nuevo que el del motor (2): se lee lo que se "
                         "entienda"}));
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"X"}));
}

TEST(SceneFile, TextsThatAreNotScenesLeaveTheWorldAlone) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"syntax error", "{\"format\": ", "JSON no valido"},
        {"array", "[]", "JSON no valido"},
        {"entity list", R"({"format": "QuorlanEntities", "entities": []})",
         "no es una escena de Quorlan"},
        {"format of another type", R"({"format": 2})", "no es una escena de Quorlan"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.createEntity("Queda");
        std::string error;
        EXPECT_FALSE(sceneFromJson(world, c.text, &error));
        EXPECT_EQ(error, c.error);
        error.clear();
        const std::uint64_t generation = world.generation();
        EXPECT_FALSE(loadSceneFile(world, dir.write("mala.qlscene", c.text), &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(rootNames(world), (std::vector<std::string>{"Queda"}));
        EXPECT_EQ(world.generation(), generation);
    }
    World world;
    std::string error;
    EXPECT_FALSE(loadSceneFile(world, dir / "no-existe.qlscene", &error));
    EXPECT_EQ(error, "no se pudo abrir " + (dir / "no-existe.qlscene").string());
}

TEST(SceneFile, LoadingAFileReplacesEverythingAndBumpsTheGeneration) {
    TempDir dir;
    World world;
    Entity streamed = world.createEntity("Celda");
    world.registry().get<EntityInfo>(streamed.id).persistent = true;
    world.createEntity("Vieja");
    const std::uint64_t generation = world.generation();
    auto path = dir.write("nueva.qlscene", sceneText(R"(, "entities": [{"name": "Nueva"}])"));
    ASSERT_TRUE(loadSceneFile(world, path));
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"Nueva"}));
    EXPECT_EQ(world.generation(), generation + 1);

    // Read from text, the streamed root survives and moves to the new origin.
    World kept;
    Entity cell = kept.createEntity("Celda");
    kept.registry().get<EntityInfo>(cell.id).persistent = true;
    kept.createEntity("Vieja");
    ASSERT_TRUE(sceneFromJson(kept, sceneText(R"(, "origin": [10, 0, 0])")));
    EXPECT_EQ(rootNames(kept), (std::vector<std::string>{"Celda"}));
    EXPECT_EQ(cell.position().x, -10.0f);
}

TEST(SceneFile, PersistentAndExcludedRootsAreNotWritten) {
    World world;
    Entity cell = world.createEntity("Celda");
    world.registry().get<EntityInfo>(cell.id).persistent = true;
    Entity tool = world.createEntity("Herramienta");
    world.createEntity("Debajo", tool);
    world.createEntity("Escena");
    Json document = Json::parse(sceneToJson(world, [&](Entity root) { return root == tool; }));
    ASSERT_EQ(document["entities"].size(), 1u);
    EXPECT_EQ(document["entities"][0]["name"], "Escena");
    EXPECT_FALSE(document.contains("origin"));
}

TEST(SceneFile, SavingReplacesTheTargetAndReportsAFolderThatIsMissing) {
    TempDir dir;
    World world;
    world.createEntity("Uno");
    auto target = dir.write("escena.qlscene", "viejo");
    std::string error;
    ASSERT_TRUE(saveSceneFile(world, target, &error));
    EXPECT_EQ(TempDir::read(target), sceneToJson(world));
    auto missing = dir / "no" / "escena.qlscene";
    EXPECT_FALSE(saveSceneFile(world, missing, &error));
    EXPECT_EQ(error, "no se pudo escribir " + missing.string());
    // A folder in the way: the system's own reason, and nothing left behind.
    auto folder = dir / "carpeta.qlscene";
    dir.write("carpeta.qlscene/dentro", "x");
    EXPECT_FALSE(saveSceneFile(world, folder, &error));
    EXPECT_EQ(error, std::strerror(EISDIR));
    EXPECT_FALSE(std::filesystem::exists(dir / "carpeta.qlscene.tmp"));
}

TEST(SceneChange, DontDestroyOnLoadRootsCrossASceneChangeWithTheirUuids) {
    TempDir dir;
    World world;
    Entity player = world.createEntity("Jugador");
    Entity sword = world.createEntity("Espada", player);
    setDontDestroyOnLoad(sword, true); // lands on the root of the tree
    world.createEntity("Nivel1");
    const Uuid playerUuid = player.uuid();
    const Uuid swordUuid = sword.uuid();
    EXPECT_TRUE(isDontDestroyOnLoad(sword));

    auto level = dir.write("Nivel2.qlscene", sceneText(R"(, "entities": [{"name": "Nivel2"}])"));
    std::vector<Entity> kept;
    std::vector<std::string> lines;
    lines = stderrLines([&] { ASSERT_TRUE(changeScene(world, level, nullptr, &kept)); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"Nivel2", "Jugador"}));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].uuid(), playerUuid);
    EXPECT_TRUE(isDontDestroyOnLoad(kept[0]));
    EXPECT_EQ(world.findByUuid(swordUuid).parent(), kept[0]);

    // A file that is not a scene changes nothing and duplicates nothing.
    std::string error;
    auto bad = dir.write("mala.qlscene", "{}");
    EXPECT_FALSE(changeScene(world, bad, &error));
    EXPECT_EQ(error, "no es una escena de Quorlan");
    EXPECT_EQ(rootNames(world), (std::vector<std::string>{"Nivel2", "Jugador"}));
    EXPECT_FALSE(isDontDestroyOnLoad(Entity{}));
}

} // namespace
} // namespace quorlan::ecs
