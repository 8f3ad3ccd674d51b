#include "ecs/SceneAssetPath.h"

#include "SceneTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::ecs {
namespace {

using quorlan::test::TempDir;

TEST(SceneAssetPath, PathsFromScenesStayInsideTheAssetsFolder) {
    TempDir dir;
    const std::filesystem::path assets = dir.path() / "Assets";
    dir.write("Assets/Texturas/musgo.png", "x");
    dir.write("clave.txt", "x");
    std::filesystem::create_symlink(dir.path() / "clave.txt", assets / "atajo.png");
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        bool warns;
    };
    const Case cases[] = {
        {"inside", "Texturas/musgo.png", true, false},
        {"dot segments that stay inside", "Texturas/../Texturas/musgo.png", true, false},
        {"not there yet, still inside", "Texturas/nueva.png", true, false},
        {"no file", "", false, false},
        {"absolute", "/etc/passwd", false, true},
        {"climbs out", "../clave.txt", false, true},
        {"climbs out from a subfolder", "Texturas/../../clave.txt", false, true},
        {"link that leads out", "atajo.png", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::filesystem::path> path;
        auto lines = test::stderrLines([&] { path = resolveSceneAssetPath(assets, c.text); });
        EXPECT_EQ(path.has_value(), c.ok);
        if (path) {
            EXPECT_EQ(path->lexically_relative(std::filesystem::weakly_canonical(assets))
                          .begin()
                          ->string(),
                      "Texturas");
        }
        EXPECT_EQ(lines.size(), c.warns ? 1u : 0u);
        if (c.warns && !lines.empty()) {
            EXPECT_EQ(lines[0],
                      std::string("[Escena] Ruta fuera de la carpeta Assets, se ignora: \"") +
                          c.text + "\"");
        }
    }
}

} // namespace
} // namespace quorlan::ecs
