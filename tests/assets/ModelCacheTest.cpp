#include "assets/AssetLoader.h"

#include "assets/AssetRegistry.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::assets {
namespace {

// The model cache lies in the user's own cache folder, and a project's name can only ever be
// one folder name inside it.
TEST(ModelCache, FolderIsOneSafeNameInTheUsersCache) {
    test::TempDir dir;
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    const std::filesystem::path base = dir / "cache" / "Quorlan";
    struct Case {
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {"Velbrook", "Velbrook"},
        {"../../etc", ".._.._etc"},
        {"/abs/path", "_abs_path"},
        {"..", "_"},
        {"", "_"},
        {"Mi juego", "Mi juego"},
    };
    for (const Case& c : cases) {
        std::filesystem::path folder = modelCacheFolder(c.name);
        EXPECT_EQ(folder, base / c.folder) << c.name;
        EXPECT_EQ(folder.parent_path(), base) << c.name;
    }
}

// Until models can be read, every identity settles at once as giving no model.
TEST(ModelCache, TheLoaderSettlesWithoutAModel) {
    AssetRegistry database;
    AssetLoader loader(database);
    const Uuid id{7, 9};
    EXPECT_FALSE(loader.settled(id));
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.model(id), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Assets] No hay ningun modelo con UUID " + id.toString() + "\n");
    EXPECT_TRUE(loader.settled(id));
    loader.evict(id);
    EXPECT_FALSE(loader.settled(id));
}

} // namespace
} // namespace quorlan::assets
