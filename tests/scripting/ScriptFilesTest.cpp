#include "scripting/ScriptSystem.h"

#include "core/Json.h"

#include "scripting/detail/ScriptSystemImpl.h"
#include "tests/assets/RawPack.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct LogLine {
    int level;
    std::string text;
};

// A script system over a project folder of its own, its log captured.
class ScriptFilesTest : public testing::Test {
protected:
    ScriptFilesTest() : scripts_(ScriptSystem::Registrar{}) {
        fs::create_directories(project());
        scripts_.setProjectRoot(project());
        scripts_.setLogSink([this](int level, const std::string& text) {
            log_.push_back({level, text});
        });
    }

    fs::path project() const { return dir_ / "juegos/Proyecto"; }
    ScriptSystem::Impl& impl() { return scripts_.impl(); }

    TempDir dir_;
    test::ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    ScriptSystem scripts_;
    std::vector<LogLine> log_;
};

TEST_F(ScriptFilesTest, PreferencesReadOnlyWellFormedLines) {
    const fs::path file =
        dir_.write("prefs/Juego.prefs", "a=b=c\r\n=x\nnovalue\n\nk=v\nk=w\nvacio=\n");
    scripts_.setPrefsPath(file);
    const std::map<std::string, std::string> expected = {{"a", "b=c"}, {"k", "w"}, {"vacio", ""}};
    EXPECT_EQ(impl().prefs, expected);

    scripts_.setPrefsPath(dir_ / "prefs/no-existe.prefs");
    EXPECT_TRUE(impl().prefs.empty());
}

TEST_F(ScriptFilesTest, PreferencesRoundTripPrivatelyAndAtomically) {
    const fs::path file = dir_ / "Saves/Juego.prefs"; // its folder does not exist yet
    scripts_.setPrefsPath(file);
    impl().prefs = {{"volumen", "0.5"},
                    {"nombre", "Ana=Luz"},
                    {"token", "abc"},
                    {"mala=clave", "x"},
                    {"linea", "uno\ndos"}};
    impl().savePrefs();
    EXPECT_EQ(TempDir::read(file), "nombre=Ana=Luz\ntoken=abc\nvolumen=0.5\n");
    EXPECT_FALSE(fs::exists(dir_ / "Saves/Juego.prefs.tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // What could not be written stays in memory.
    EXPECT_EQ(impl().prefs.count("mala=clave"), 1u);

    ScriptSystem other(ScriptSystem::Registrar{});
    other.setPrefsPath(file);
    const std::map<std::string, std::string> expected = {
        {"nombre", "Ana=Luz"}, {"token", "abc"}, {"volumen", "0.5"}};
    EXPECT_EQ(other.impl().prefs, expected);
}

TEST_F(ScriptFilesTest, AStaleTemporaryFileDoesNotWidenThePreferences) {
    const fs::path file = dir_ / "Juego.prefs";
    dir_.write("Juego.prefs.tmp", "viejo");
    fs::permissions(dir_ / "Juego.prefs.tmp", fs::perms::all);
    scripts_.setPrefsPath(file);
    impl().prefs = {{"a", "1"}};
    impl().savePrefs();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ScriptFilesTest, ScriptPathsStayInsideTheProject) {
    dir_.write("juegos/secreto.txt", "no");
    fs::create_directories(project() / "Assets");
    fs::create_symlink(dir_ / "juegos", project() / "Assets/atajo");
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"plain", "Assets/Niveles/Intro.qlscene", true},
        {"dot inside", "Assets/./Intro.qlscene", true},
        {"empty", "", false},
        {"absolute", "/etc/passwd", false},
        {"parent", "../secreto.txt", false},
        {"parent inside", "Assets/../../secreto.txt", false},
        {"parent that returns", "Assets/../Assets/x", false},
        {"link out", "Assets/atajo/secreto.txt", false},
        {"invalid UTF-8", std::string("Assets/\xC3\x28.qlscene"), false},
        {"overlong slash", std::string("Assets/\xC0\xAF"), false},
        {"embedded NUL", std::string("Assets/a\0b", 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfinedPath result = confineScriptPath(project(), c.text);
        EXPECT_EQ(result.error.empty(), c.accepted) << result.error;
        if (c.accepted) {
            EXPECT_TRUE(liesUnder(project(), result.path));
        } else {
            EXPECT_TRUE(result.path.empty());
        }
    }
    EXPECT_FALSE(confineScriptPath({}, "Assets/x").error.empty()) << "no project, no paths";
}

TEST_F(ScriptFilesTest, Utf8PathRefusesInvalidText) {
    EXPECT_EQ(utf8Path("Niveles/Cañón"), fs::path("Niveles/Cañón"));
    EXPECT_TRUE(utf8Path("").empty());
    EXPECT_THROW(utf8Path("\xFF"), std::system_error);
    EXPECT_THROW(utf8Path("\xED\xA0\x80"), std::system_error); // a surrogate
}

TEST_F(ScriptFilesTest, ScenesAreFoundByPathOrByNameAnywhereInTheProject) {
    dir_.write("juegos/Proyecto/Assets/Niveles/Intro.qlscene", "{}");
    dir_.write("juegos/Proyecto/Assets/Otros/Cueva.qlscene", "{}");
    dir_.write("juegos/Proyecto/Assets/Otros/level.old.qlscene", "{}");
    dir_.write("juegos/Fuera.qlscene", "{}");
    const fs::path assets = project() / "Assets";
    struct Case {
        const char* name;
        std::string script;
        fs::path expected;
    };
    const Case cases[] = {
        {"relative path without extension", "Assets/Niveles/Intro",
         assets / "Niveles/Intro.qlscene"},
        {"relative path with extension", "Assets/Niveles/Intro.qlscene",
         assets / "Niveles/Intro.qlscene"},
        {"name alone, any case", "cueva", assets / "Otros/Cueva.qlscene"},
        {"extension compared with case", "Intro.QLSCENE", assets / "Niveles/Intro.qlscene"},
        {"other extension kept", "Assets/Otros/level.old", assets / "Otros/level.old.qlscene"},
        {"missing", "Nada", {}},
        {"empty", "", {}},
        {"escape by parent", "../Fuera", {}},
        {"escape by absolute path", (dir_ / "juegos/Fuera").string(), {}},
        {"invalid UTF-8", "\xC3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(impl().resolveScenePath(c.script), c.expected);
    }
}

TEST_F(ScriptFilesTest, TheSceneIndexIsBuiltOnceAndRenewedWhenFilesChange) {
    dir_.write("juegos/Proyecto/Assets/A.qlscene", "{}");
    EXPECT_FALSE(impl().resolveScenePath("a").empty());
    dir_.write("juegos/Proyecto/Assets/Sub/B.qlscene", "{}");
    EXPECT_TRUE(impl().resolveScenePath("b").empty()) << "a miss does not walk again";
    impl().projectFilesChanged();
    EXPECT_EQ(impl().resolveScenePath("b"), project() / "Assets/Sub/B.qlscene");
    fs::remove(project() / "Assets/Sub/B.qlscene");
    EXPECT_TRUE(impl().resolveScenePath("b").empty()) << "a stale entry is not returned";
}

TEST_F(ScriptFilesTest, DataPacksAreBareNamesInTheGamesFolders) {
    dir_.write("juegos/DataPacks/Bosque.datapack", "x");
    dir_.write("juegos/Proyecto/Propio", "x");
    fs::create_directories(dir_ / "juegos/Carpeta");
    dir_.write("juegos/DataPacks/Carpeta.datapack", "x");
    dir_.write("juegos/Suelto.datapack", "x");
    struct Case {
        const char* name;
        std::string script;
        fs::path expected;
    };
    const Case cases[] = {
        {"in the parent's DataPacks, with extension added", "Bosque",
         dir_ / "juegos/DataPacks/Bosque.datapack"},
        {"exact name", "Bosque.datapack", dir_ / "juegos/DataPacks/Bosque.datapack"},
        {"in the project folder", "Propio", project() / "Propio"},
        {"in the project's parent", "Suelto", dir_ / "juegos/Suelto.datapack"},
        {"a folder is never a pack", "Carpeta", dir_ / "juegos/DataPacks/Carpeta.datapack"},
        {"no folders in the name", "DataPacks/Bosque", {}},
        {"no way up", "../juegos/DataPacks/Bosque", {}},
        {"no absolute paths", (dir_ / "juegos/DataPacks/Bosque.datapack").string(), {}},
        {"missing", "Nada", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(impl().findDataPack(c.script), c.expected);
    }
}

TEST_F(ScriptFilesTest, ADataPackMountsOnceIntoTheProject) {
    core::json::Json manifest = {{"format", "quorlan-datapack"},
                                 {"name", "Bosque"},
                                 {"scenes", {"Niveles/Bosque.qlscene"}},
                                 {"files", {"Niveles/Bosque.qlscene", "Texturas/hoja.png"}}};
    test::writeBytes(dir_ / "juegos/DataPacks/Bosque.datapack",
                     test::rawPack({test::rawFile("datapack.json", manifest.dump()),
                                    test::rawFile("Assets/Niveles/Bosque.qlscene", "{}"),
                                    test::rawFile("Assets/Texturas/hoja.png", "png")}));
    dir_.write("juegos/Proyecto/Assets/Texturas/hoja.png", "mia");
    int changes = 0;
    scripts_.setAssetsChangedCallback([&] { ++changes; });
    scripts_.setDataPacksJournal(project() / "DataPacks.journal");

    const assets::DataPackMount* mount = impl().mountDataPack("Bosque", "DataPack.load");
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->name, "Bosque");
    EXPECT_EQ(TempDir::read(project() / "Assets/Niveles/Bosque.qlscene"), "{}");
    EXPECT_EQ(TempDir::read(project() / "Assets/Texturas/hoja.png"), "mia");
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].level, 1);
    EXPECT_EQ(log_[0].text, "DataPack \"Bosque\": 1 archivos ya existian y no se sobrescribieron");
    EXPECT_EQ(log_[1].level, 0);
    EXPECT_EQ(log_[1].text, "DataPack \"Bosque\" montado (1 archivos)");
    EXPECT_EQ(changes, 1);
    // The scene the pack brought is found by name at once.
    EXPECT_EQ(impl().resolveScenePath("bosque"), project() / "Assets/Niveles/Bosque.qlscene");

    // Another spelling of the same file: the same record, nothing logged or copied again.
    EXPECT_EQ(impl().mountDataPack("Bosque.datapack", "DataPack.loadScene"), mount);
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(scripts_.mountedDataPackNames(), std::vector<std::string>{"Bosque"});

    scripts_.unmountDataPacks();
    EXPECT_FALSE(fs::exists(project() / "Assets/Niveles/Bosque.qlscene"));
    EXPECT_EQ(TempDir::read(project() / "Assets/Texturas/hoja.png"), "mia");
    EXPECT_TRUE(scripts_.mountedDataPackNames().empty());
    EXPECT_EQ(changes, 2);
    scripts_.unmountDataPacks();
    EXPECT_EQ(changes, 2) << "nothing mounted, nothing to tell";
}

TEST_F(ScriptFilesTest, DataPackFailuresAreLoggedWithTheCallersName) {
    EXPECT_EQ(impl().mountDataPack("Nada", "DataPack.load"), nullptr);
    dir_.write("juegos/DataPacks/Roto.datapack", "no es un paquete");
    EXPECT_EQ(impl().mountDataPack("Roto", "DataPack.instantiate"), nullptr);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].level, 2);
    EXPECT_EQ(log_[0].text, "DataPack.load: no existe el DataPack \"Nada\"");
    EXPECT_EQ(log_[1].level, 2);
    EXPECT_TRUE(log_[1].text.starts_with("DataPack.instantiate: ")) << log_[1].text;
    EXPECT_TRUE(scripts_.mountedDataPackNames().empty());
}

TEST_F(ScriptFilesTest, TextReadsAreCachedUntilTheFileChanges) {
    const fs::path file = dir_.write("juegos/Proyecto/Assets/a.prefab", "uno");
    EXPECT_EQ(impl().readTextFileOrEmpty(file), "uno");
    EXPECT_EQ(impl().readTextFileOrEmpty(file), "uno");
    EXPECT_EQ(impl().textCacheDiskReads, 1u);

    dir_.write("juegos/Proyecto/Assets/a.prefab", "dos");
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_EQ(impl().readTextFileOrEmpty(file), "dos");
    EXPECT_EQ(impl().textCacheDiskReads, 2u);

    const fs::path empty = dir_.write("juegos/Proyecto/Assets/vacio.prefab", "");
    impl().readTextFileOrEmpty(empty);
    impl().readTextFileOrEmpty(empty);
    EXPECT_EQ(impl().textCacheDiskReads, 4u) << "an empty file is read every time";

    fs::remove(file);
    EXPECT_EQ(impl().readTextFileOrEmpty(file), "");
    EXPECT_EQ(impl().textCache.count(file.string()), 1u) << "kept until evicted";
}

TEST_F(ScriptFilesTest, TextReadsStayInsideTheProject) {
    const fs::path outside = dir_.write("fuera.txt", "secreto");
    EXPECT_EQ(impl().readTextFileOrEmpty(outside), "");
    EXPECT_EQ(impl().readTextFileOrEmpty(project() / "../../fuera.txt"), "");
    EXPECT_TRUE(impl().textCache.empty());
}

TEST_F(ScriptFilesTest, TheTextCacheEvictsTheLeastRecentlyUsed) {
    impl().textCacheBound = 50;
    const fs::path a = dir_.write("juegos/Proyecto/a", std::string(30, 'a'));
    const fs::path b = dir_.write("juegos/Proyecto/b", std::string(20, 'b'));
    const fs::path c = dir_.write("juegos/Proyecto/c", std::string(10, 'c'));
    const fs::path big = dir_.write("juegos/Proyecto/big", std::string(60, 'g'));

    impl().readTextFileOrEmpty(a);
    impl().readTextFileOrEmpty(b);
    EXPECT_EQ(impl().textCacheBytes, 50u) << "at the bound, nothing evicted";
    impl().readTextFileOrEmpty(c);
    EXPECT_EQ(impl().textCache.count(a.string()), 0u);
    EXPECT_EQ(impl().textCacheBytes, 30u);

    // Used again, b outlives c.
    impl().readTextFileOrEmpty(b);
    EXPECT_EQ(impl().readTextFileOrEmpty(big), std::string(60, 'g'));
    EXPECT_EQ(impl().textCache.size(), 1u) << "a file past the bound stays alone";
    EXPECT_EQ(impl().textCacheBytes, 60u);
}

} // namespace
} // namespace quorlan::scripting
