#include "physics/PhysicsSettings.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorlan::physics {
namespace {

using test::TempDir;

TEST(PhysicsSettingsFile, DefaultsAreWrittenExactlyAsTheGoldenFile) {
    TempDir dir;
    std::filesystem::path file = dir / "ProjectSettings/Physics.json";
    ASSERT_TRUE(savePhysicsSettings(file, PhysicsSettings{}));
    EXPECT_EQ(TempDir::read(file),
              TempDir::read(test::fixturePath("physics") / "PhysicsDefaults.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ProjectSettings/Physics.json.tmp"));

    PhysicsSettings back;
    back.max_substeps = 9;
    ASSERT_TRUE(loadPhysicsSettings(file, back));
    EXPECT_EQ(back, PhysicsSettings{});
}

TEST(PhysicsSettingsFile, ChangedSettingsSurviveARoundTrip) {
    PhysicsSettings s;
    s.gravity = {1.5f, -3.25f, 0.1f};
    s.fixed_step = 0.02f;
    s.max_substeps = 7;
    s.collision_steps = 3;
    s.queries_hit_triggers = false;
    s.sleep_threshold = 0.2f;
    s.max_bodies = 1000;
    s.worker_threads = 3;
    s.layers[3] = "Jugador";
    s.layers[31] = "Ultima \xc3\xb1";
    s.setLayersCollide(3, 31, false);
    TempDir dir;
    ASSERT_TRUE(savePhysicsSettings(dir / "Physics.json", s));
    // Non-ASCII names are stored as UTF-8, not escaped.
    EXPECT_NE(TempDir::read(dir / "Physics.json").find("Ultima \xc3\xb1"), std::string::npos);
    PhysicsSettings back;
    ASSERT_TRUE(loadPhysicsSettings(dir / "Physics.json", back));
    EXPECT_EQ(back, s);
}

TEST(PhysicsSettingsFile, SavingReplacesTheOldFileAndFailsWithoutAFolder) {
    TempDir dir;
    dir.write("Physics.json", std::string(5000, 'x'));
    ASSERT_TRUE(savePhysicsSettings(dir / "Physics.json", PhysicsSettings{}));
    PhysicsSettings back;
    EXPECT_TRUE(loadPhysicsSettings(dir / "Physics.json", back));

    // A parent that is a file cannot be created: failure, the blocking file untouched.
    dir.write("blocker", "keep");
    EXPECT_FALSE(savePhysicsSettings(dir / "blocker/Physics.json", PhysicsSettings{}));
    EXPECT_EQ(TempDir::read(dir / "blocker"), "keep");
}

// The caller's settings before each load: distinct from the defaults, so "unchanged" shows.
PhysicsSettings callerSettings() {
    PhysicsSettings s;
    s.max_substeps = 11;
    s.layers[7] = "Previa";
    return s;
}

TEST(PhysicsSettingsFile, LoadCases) {
    struct Case {
        const char* name;
        std::optional<std::string> text; // none: no file at all
        bool loaded;
        // The reason after "<path>: "; empty when nothing is logged.
        std::string reason;
        void (*expect)(const PhysicsSettings&);
    };
    const Case cases[] = {
        {"gravity with two elements keeps the default", R"({"gravity": [0, -20]})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s.gravity, PhysicsSettings{}.gravity); }},
        {"gravity with a text fails", R"({"gravity": [0, "a", 0]})", false,
         "type must be number, but is string", nullptr},
        {"fixed_step 0 becomes the minimum", R"({"fixed_step": 0})", true, "",
         [](const PhysicsSettings& s) { EXPECT_FLOAT_EQ(s.fixed_step, 0.001f); }},
        {"fixed_step 1 becomes the maximum", R"({"fixed_step": 1})", true, "",
         [](const PhysicsSettings& s) { EXPECT_FLOAT_EQ(s.fixed_step, 0.1f); }},
        {"max_substeps 0 becomes 1", R"({"max_substeps": 0})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s.max_substeps, 1); }},
        {"max_substeps 100 becomes 32", R"({"max_substeps": 100})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s.max_substeps, 32); }},
        {"collision_steps clamp", R"({"collision_steps": -3})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s.collision_steps, 1); }},
        {"queries_hit_triggers must be a boolean", R"({"queries_hit_triggers": 1})", false,
         "type must be boolean, but is number", nullptr},
        {"a boolean counts as a number", R"({"max_substeps": true})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s.max_substeps, 1); }},
        {"one layer name keeps the others", R"({"layers": ["A"]})", true, "",
         [](const PhysicsSettings& s) {
             EXPECT_EQ(s.layers[0], "A");
             EXPECT_EQ(s.layers[1], "TransparentFX");
             EXPECT_EQ(s.layers[2], "Ignore Raycast");
             EXPECT_EQ(s.layers[4], "Water");
             EXPECT_EQ(s.layers[5], "UI");
             EXPECT_EQ(s.layers[7], ""); // from the defaults, not the caller
         }},
        {"forty layer names use the first 32",
         R"({"layers": ["n0","n1","n2","n3","n4","n5","n6","n7","n8","n9","n10","n11","n12","n13",
            "n14","n15","n16","n17","n18","n19","n20","n21","n22","n23","n24","n25","n26","n27",
            "n28","n29","n30","n31","n32","n33","n34","n35","n36","n37","n38","n39"]})",
         true, "",
         [](const PhysicsSettings& s) {
             EXPECT_EQ(s.layers[0], "n0");
             EXPECT_EQ(s.layers[31], "n31");
         }},
        {"a layer name that is not a text fails", R"({"layers": ["A", 3]})", false,
         "type must be string, but is number", nullptr},
        {"three collision rows change rows 0 to 2", R"({"collisions": [1, 2, 4]})", true, "",
         [](const PhysicsSettings& s) {
             EXPECT_EQ(s.collisions[0], 1u);
             EXPECT_EQ(s.collisions[1], 2u);
             EXPECT_EQ(s.collisions[2], 4u);
             EXPECT_EQ(s.collisions[3], 0xFFFFFFFFu);
             EXPECT_EQ(s.collisions[31], 0xFFFFFFFFu);
         }},
        {"a collision row of -1 is every layer", R"({"collisions": [-1, 0]})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s.collisions[0], 0xFFFFFFFFu); }},
        {"a collision row past 32 bits fails", R"({"collisions": [1e12]})", false,
         "collision row out of range", nullptr},
        {"an array root fails", "[1, 2, 3]", false, "type must be object, but is array", nullptr},
        {"huge max_bodies and worker_threads are clamped",
         R"({"max_bodies": 1e300, "worker_threads": 99999999999})", true, "",
         [](const PhysicsSettings& s) {
             EXPECT_EQ(s.max_bodies, kMaxBodiesLimit);
             EXPECT_EQ(s.worker_threads, kMaxWorkerThreads);
         }},
        {"negative max_bodies becomes 0", R"({"max_bodies": -5})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s.max_bodies, 0u); }},
        {"a number past the double range fails", R"({"worker_threads": 1e999})", false,
         "[json.exception.out_of_range.406] number overflow parsing '1e999'", nullptr},
        {"unknown keys are ignored", R"({"otra": {"x": 1}})", true, "",
         [](const PhysicsSettings& s) { EXPECT_EQ(s, PhysicsSettings{}); }},
        {"a missing file changes nothing silently", std::nullopt, false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::path file = dir / "Physics.json";
        if (c.text) {
            dir.write("Physics.json", *c.text);
        }
        PhysicsSettings s = callerSettings();
        testing::internal::CaptureStderr();
        bool loaded = loadPhysicsSettings(file, s);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loaded);
        if (c.reason.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(log, "[Fisica] No se pudo leer " + file.string() + ": " + c.reason + "\n");
        }
        if (loaded && c.expect) {
            c.expect(s);
        }
        if (!loaded) {
            EXPECT_EQ(s, callerSettings());
        }
    }
}

TEST(PhysicsSettingsFile, MalformedJsonLogsTheParserMessage) {
    TempDir dir;
    dir.write("Physics.json", "{\"fixed_step\": ");
    PhysicsSettings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadPhysicsSettings(dir / "Physics.json", s));
    std::string log = testing::internal::GetCapturedStderr();
    std::string prefix = "[Fisica] No se pudo leer " + (dir / "Physics.json").string() + ": ";
    EXPECT_EQ(log.rfind(prefix, 0), 0u) << log;
    EXPECT_GT(log.size(), prefix.size() + 1);
}

TEST(PhysicsSettingsLayers, NamesAndIndices) {
    PhysicsSettings s;
    EXPECT_EQ(s.layerIndex("UI"), 5);
    EXPECT_EQ(s.layerIndex("ui"), -1);
    EXPECT_EQ(s.layerIndex(""), -1);
    EXPECT_EQ(s.layerIndex("Capa 3"), -1);
    EXPECT_EQ(s.layerName(3), "Capa 3");
    EXPECT_EQ(s.layerName(4), "Water");
    EXPECT_EQ(s.layerName(32), "?");
    EXPECT_EQ(s.layerMaskOf({"Default", "Water", "Nada"}), (1u << 0) | (1u << 4));
    EXPECT_EQ(s.layerMaskOf({}), 0u);
}

TEST(PhysicsSettingsLayers, SetLayersCollideChangesBothRows) {
    PhysicsSettings s;
    EXPECT_FALSE(s.layersCollide(32, 0));
    EXPECT_FALSE(s.layersCollide(0, 32));
    s.setLayersCollide(2, 7, false);
    EXPECT_EQ(s.collisions[2], ~(1u << 7));
    EXPECT_EQ(s.collisions[7], ~(1u << 2));
    EXPECT_FALSE(s.layersCollide(7, 2));
    s.setLayersCollide(2, 7, true);
    EXPECT_EQ(s, PhysicsSettings{});
    s.setLayersCollide(40, 1, false);
    EXPECT_EQ(s, PhysicsSettings{});
}

TEST(PhysicsSettingsLayers, MakeCurrentCopiesEverything) {
    PhysicsSettings s;
    s.layers[9] = "Enemigos";
    s.fixed_step = 0.05f;
    s.makeCurrent();
    EXPECT_EQ(PhysicsSettings::current(), s);
    PhysicsSettings{}.makeCurrent();
}

} // namespace
} // namespace quorlan::physics
