#include "ecs/SaveDocument.h"
#include "ecs/SaveFile.h"
#include "ecs/SaveSystem.h"
#include "ecs/Saveable.h"
#include "ecs/World.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace quorlan::gameplay {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using test::TempDir;

// Dates in these tests are read in UTC, whatever the machine's zone.
class SaveSlots : public ::testing::Test {
protected:
    void SetUp() override {
        registerSaveable();
        tzset();
    }
    void TearDown() override { tzset(); }

    test::ScopedEnv tz_{"TZ", "UTC"};
};

TEST(SaveNames, SanitizeFileName) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"blanks around, question sign", "  Partida 1?  ", "Partida 1_"},
        {"slashes and colons", "a/b:c", "a_b_c"},
        {"backslash and the rest", "a\\b<c>d\"e|f*g", "a_b_c_d_e_f_g"},
        {"only dots", "...", "slot"},
        {"only blanks", "   ", "slot"},
        {"empty", "", "slot"},
        {"trailing dot", "mapa.", "mapa"},
        {"trailing dots and blanks", "mapa . .", "mapa"},
        {"accented letters stay",
         "\xC3\x91"
         "and\xC3\xBA",
         "\xC3\x91"
         "and\xC3\xBA"},
        {"tab inside", "a\tb", "a_b"},
        {"control byte",
         std::string("a\x01"
                     "b"),
         "a_b"},
        {"parent folder name", "..", "slot"},
        {"leading dots stay", "../x", ".._x"},
        {"inner dot stays", "a.b", "a.b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitizeFileName(c.in), c.out) << c.name;
    }
    EXPECT_EQ(trimSpaces(" \t\n\v\f\rx y\r\n"), "x y");
    EXPECT_EQ(trimSpaces("\xA0x\xA0"), "\xA0x\xA0");
}

TEST(SaveNames, SlotPathsStayInsideTheFolder) {
    SaveSystem saves;
    saves.setFolder("/partidas");
    EXPECT_EQ(saves.slotPath("a.b"), fs::path("/partidas/a.b.qlsave"));
    EXPECT_EQ(saves.slotPath("x/y"), fs::path("/partidas/x_y.qlsave"));
    EXPECT_EQ(saves.slotPath("../../etc/passwd"), fs::path("/partidas/.._.._etc_passwd.qlsave"));
}

TEST(SaveNames, SavesFolderIsUnderTheUsersDataFolder) {
    TempDir dir;
    test::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    EXPECT_EQ(savesFolder("Mi Juego: II", "/respaldo"),
              dir.path() / "Quorlan" / "Saves" / "Mi Juego_ II");
}

TEST_F(SaveSlots, SaveableIdsAreUniqueInWalkOrder) {
    ecs::World world;
    ecs::Entity a = world.createEntity("a");
    ecs::Entity a1 = world.createEntity("a1", a);
    ecs::Entity b = world.createEntity("b");
    ecs::Entity plain = world.createEntity("sin guardar", b);
    ecs::Entity b1 = world.createEntity("b1", plain);
    world.registry().emplace<Saveable>(a.id).save_id = "  cofre ";
    world.registry().emplace<Saveable>(a1.id).save_id = "cofre";
    world.registry().emplace<Saveable>(b.id).save_id = " \t ";
    world.registry().emplace<Saveable>(b1.id);

    std::vector<SaveableEntry> list = collectSaveables(world);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].entity, a);
    EXPECT_EQ(list[0].saveId, "cofre");
    EXPECT_EQ(list[1].entity, a1);
    EXPECT_EQ(list[1].saveId, a1.uuid().toString());
    EXPECT_EQ(list[2].saveId, b.uuid().toString());
    EXPECT_EQ(list[3].entity, b1);
    EXPECT_EQ(saveIdOf(a1), "cofre");
    EXPECT_EQ(saveIdOf(plain), plain.uuid().toString());
}

TEST_F(SaveSlots, LoadReportsMissingAndDamagedSlots) {
    TempDir dir;
    SaveSystem saves;
    saves.setFolder(dir.path());
    Json document;
    std::string error;
    EXPECT_FALSE(saves.load("nada", document, &error));
    EXPECT_EQ(error, "no existe la partida");
    dir.write("rota.qlsave", "{\"a\":");
    EXPECT_FALSE(saves.load("rota", document, &error));
    EXPECT_EQ(error, "la partida esta danada (JSON no valido)");
    dir.write("bien.qlsave", "[1,2]");
    ASSERT_TRUE(saves.load("bien", document, &error));
    EXPECT_EQ(document, Json::parse("[1,2]"));
}

TEST_F(SaveSlots, SaveWithoutAFolderQueuesNothing) {
    ecs::World world;
    SaveSystem saves;
    std::string error;
    EXPECT_FALSE(saves.save(world, "a", "b", &error));
    EXPECT_EQ(error, "no hay carpeta de partidas");
    EXPECT_FALSE(saves.isWriting());
    EXPECT_FALSE(saves.exists("a"));
    EXPECT_TRUE(saves.list().empty());
}

TEST_F(SaveSlots, SaveWritesTheDocumentAndItsSidecar) {
    TempDir dir;
    ecs::World world;
    SaveSystem saves;
    saves.setFolder(dir / "partidas");
    saves.clock = [] { return std::int64_t{1700000000}; };
    saves.sceneName = "Bosque";
    saves.playtime = 12.5;
    saves.setCompression(true);
    ASSERT_TRUE(saves.save(world, "Partida 1?", "Antes del jefe"));
    saves.waitForWrites();

    const fs::path slot = dir / "partidas" / "Partida 1_.qlsave";
    EXPECT_EQ(TempDir::read(slot).substr(0, 4), "QLSV");
    EXPECT_EQ(TempDir::read(dir / "partidas" / "Partida 1_.qlsave.meta"),
              "{\n"
              "  \"date\": \"2023-11-14 22:13\",\n"
              "  \"label\": \"Antes del jefe\",\n"
              "  \"playtime\": 12.5,\n"
              "  \"scene\": \"Bosque\",\n"
              "  \"slot\": \"Partida 1?\",\n"
              "  \"unix_time\": 1700000000\n"
              "}");
    Json document;
    ASSERT_TRUE(saves.load("Partida 1?", document));
    EXPECT_EQ(document["slot"], "Partida 1?");
    EXPECT_EQ(document["label"], "Antes del jefe");
    EXPECT_EQ(document["format"], "QuorlanSave");
    // The document is compact.
    std::string text;
    ASSERT_TRUE(readSaveFile(slot, text));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);
    EXPECT_EQ(text.find(", "), std::string::npos);
}

TEST_F(SaveSlots, ListIsNewestFirstAndFallsBackToTheDocument) {
    TempDir dir;
    ecs::World world;
    SaveSystem saves;
    saves.setFolder(dir.path());
    std::int64_t now = 1000;
    saves.clock = [&] { return now; };
    for (const char* slot : {"viejo", "Partida 1?", "nuevo"}) {
        ASSERT_TRUE(saves.save(world, slot, "l"));
        now += 100;
    }
    saves.waitForWrites();
    // Not slots: other extensions, capitals, leftovers of writes.
    dir.write("otro.QLSAVE", "{}");
    dir.write("nuevo.qlsave.tmp", "{}");
    dir.write("x.txt", "{}");
    // A hand-made slot file without "slot" is listed under its file name.
    dir.write("manual.qlsave", R"({"unix_time":50,"scene":"Mano"})");

    std::vector<SaveSlotInfo> list = saves.list();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].slot, "nuevo");
    EXPECT_EQ(list[1].slot, "Partida 1?");
    EXPECT_EQ(list[2].slot, "viejo");
    EXPECT_EQ(list[3].slot, "manual");
    EXPECT_EQ(list[3].scene, "Mano");
    EXPECT_EQ(list[3].date, "1970-01-01 00:00");
    EXPECT_EQ(list[1].unixTime, 1100);
    EXPECT_EQ(list[1].path, dir / "Partida 1_.qlsave");
    EXPECT_EQ(list[1].size, fs::file_size(dir / "Partida 1_.qlsave"));

    // Without its sidecar the slot still shows its own name, now from the document.
    fs::remove(dir / "Partida 1_.qlsave.meta");
    std::optional<SaveSlotInfo> info = saves.info("Partida 1_");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->slot, "Partida 1?");
    EXPECT_EQ(info->label, "l");
}

// One sidecar with a key of the wrong type must not break the list: that slot answers from its
// document, and the other slots are still there.
TEST_F(SaveSlots, WronglyTypedSidecarFallsBackToTheDocument) {
    TempDir dir;
    ecs::World world;
    SaveSystem saves;
    saves.setFolder(dir.path());
    std::int64_t now = 10;
    saves.clock = [&] { return now; };
    ASSERT_TRUE(saves.save(world, "a", "de a"));
    now = 20;
    ASSERT_TRUE(saves.save(world, "b", "de b"));
    saves.waitForWrites();

    struct Case {
        const char* name;
        const char* sidecar;
    };
    const Case cases[] = {
        {"number in slot", R"({"slot":5,"label":"x"})"},
        {"text in playtime", R"({"slot":"a","playtime":"mucho"})"},
        {"text in unix_time", R"({"slot":"a","unix_time":"ayer"})"},
        {"huge unix_time", R"({"slot":"a","unix_time":1e300})"},
        {"array in label", R"({"label":[]})"},
        {"not an object", R"([1])"},
        {"not JSON", R"({)"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("a.qlsave.meta", c.sidecar);
        std::vector<SaveSlotInfo> list = saves.list();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].slot, "b");
        EXPECT_EQ(list[1].slot, "a");
        EXPECT_EQ(list[1].label, "de a");
        EXPECT_EQ(list[1].unixTime, 10);
    }
    // A slot whose document is not a save object either is left out.
    dir.write("a.qlsave.meta", R"({"slot":5})");
    dir.write("a.qlsave", R"({"slot":7})");
    std::vector<SaveSlotInfo> list = saves.list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].slot, "b");
}

TEST_F(SaveSlots, MetadataDefaults) {
    std::optional<SaveSlotInfo> info = parseSaveMeta(Json::parse(R"({"unix_time":86460.9})"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->unixTime, 86460);
    EXPECT_EQ(info->date, "1970-01-02 00:01");
    EXPECT_EQ(info->playtime, 0.0);
    EXPECT_EQ(info->slot, "");
    info = parseSaveMeta(Json::object());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->date, "1970-01-01 00:00");
    EXPECT_EQ(info->unixTime, 0);
}

TEST_F(SaveSlots, InfoExistsAndRemove) {
    TempDir dir;
    ecs::World world;
    SaveSystem saves;
    EXPECT_FALSE(saves.exists("a"));
    saves.setFolder(dir.path());
    ASSERT_TRUE(saves.save(world, "a", ""));
    // Waits for both queued files before deleting them.
    EXPECT_TRUE(saves.remove("a"));
    EXPECT_FALSE(fs::exists(dir / "a.qlsave"));
    EXPECT_FALSE(fs::exists(dir / "a.qlsave.meta"));
    EXPECT_FALSE(saves.remove("a"));

    // A stray sidecar is not a slot, and remove still clears it.
    dir.write("b.qlsave.meta", R"({"slot":"b"})");
    EXPECT_FALSE(saves.info("b"));
    EXPECT_FALSE(saves.exists("b"));
    EXPECT_FALSE(saves.remove("b"));
    EXPECT_FALSE(fs::exists(dir / "b.qlsave.meta"));

    fs::create_directories(dir / "c.qlsave");
    EXPECT_FALSE(saves.exists("c"));
    EXPECT_FALSE(saves.info("c"));

    SaveSystem missing;
    missing.setFolder(dir / "no existe");
    EXPECT_TRUE(missing.list().empty());
}

TEST_F(SaveSlots, SetAutosave) {
    SaveSystem saves;
    saves.setAutosave(30, "auto1");
    EXPECT_EQ(saves.autosaveInterval, 30.0f);
    EXPECT_EQ(saves.autosaveSlot, "auto1");
    saves.setAutosave(0, "");
    EXPECT_EQ(saves.autosaveInterval, 0.0f);
    EXPECT_EQ(saves.autosaveSlot, "auto1");
    saves.setAutosave(-5, "otro");
    EXPECT_EQ(saves.autosaveInterval, 0.0f);
    EXPECT_EQ(saves.autosaveSlot, "otro");
}

TEST_F(SaveSlots, AutosaveFiresWhenTheGatheredTimeReachesTheInterval) {
    TempDir dir;
    ecs::World world;
    SaveSystem saves;
    saves.setFolder(dir.path());
    saves.setAutosave(60, "");
    const float step = 1.0f / 60.0f;
    // The frame on which the same float sum first reaches 60.
    int expectedFrame = 0;
    for (float sum = 0; sum < 60.0f; sum += step) {
        ++expectedFrame;
    }
    int firedOn = 0;
    for (int frame = 1; frame <= 4000 && firedOn == 0; ++frame) {
        saves.autosave(world, step);
        if (saves.autosaveElapsed == 0) {
            firedOn = frame;
        }
    }
    EXPECT_EQ(firedOn, expectedFrame);
    saves.waitForWrites();
    std::optional<SaveSlotInfo> info = saves.info("autosave");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->label, "Autoguardado");
    EXPECT_NEAR(saves.playtime, expectedFrame * double{step}, 1e-3);
}

TEST_F(SaveSlots, PlaytimeGrowsAlsoWithoutAutosave) {
    ecs::World world;
    SaveSystem saves;
    saves.autosave(world, 0.5f);
    saves.autosave(world, 0.25f);
    EXPECT_EQ(saves.playtime, 0.75);
    EXPECT_FALSE(saves.isWriting());
}

} // namespace
} // namespace quorlan::gameplay
