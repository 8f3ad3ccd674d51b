#include "assets/AssetScan.h"

#include "assets/AssetRegistry.h"
#include "assets/BuiltinModels.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string assetJson(const Uuid& id) {
    return "{\"uuid\": \"" + id.toString() + "\"}";
}

const Uuid kA{0, 0xA};
const Uuid kB{0, 0xB};
const Uuid kC{0, 0xC};

// A project with Assets/Mats/a.qlmat, Assets/Mats/b.qlmat and Assets/Scenes/c.qlscene.
struct Project {
    TempDir dir;
    fs::path assets = dir / "Assets";
    AssetRegistry registry;

    Project() {
        dir.write("Assets/Mats/a.qlmat", assetJson(kA));
        dir.write("Assets/Mats/b.qlmat", assetJson(kB));
        dir.write("Assets/Scenes/c.qlscene", assetJson(kC));
        registry.setRoot(assets);
    }
    std::size_t indexOf(const Uuid& id) const {
        const auto& entries = registry.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].uuid == id) {
                return i;
            }
        }
        return entries.size();
    }
};

TEST(AssetScanTest, PathKeys) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"/p/Assets/./Mats/../Mats/a.qlmat", "/p/Assets/Mats/a.qlmat"},
        {"/p/Assets/Mats/", "/p/Assets/Mats"},
        {"/p/Assets\\Mats", "/p/Assets/Mats"},
        {"/", "/"},
        {"/p/ASSETS", "/p/ASSETS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assetPathKey(c.path), c.key) << c.path;
    }
}

TEST(AssetScanTest, NestedAndRepeatedPathsAreScannedOnce) {
    Project p;
    AssetScan scan =
        scanAssetPaths(p.assets, {"Mats", p.assets / "Mats/a.qlmat", p.assets / "Mats/", "",
                                  "Scenes/c.qlscene", "Scenes/../Scenes/c.qlscene"});
    EXPECT_EQ(scan.roots,
              (std::vector<fs::path>{p.assets / "Mats", p.assets / "Scenes/c.qlscene"}));
    ASSERT_EQ(scan.entries.size(), 3u);
    EXPECT_EQ(scan.entries[0].uuid, kA);
    EXPECT_EQ(scan.entries[0].sizeBytes, fs::file_size(p.assets / "Mats/a.qlmat"));
    EXPECT_EQ(scan.modifiedTimes.size(), 3u);
    EXPECT_EQ(scan.modifiedTimes[0], fileModifiedTime(p.assets / "Mats/a.qlmat"));
}

TEST(AssetScanTest, AFreshScanChangesNothing) {
    Project p;
    AssetScanReport report = p.registry.applyScan(scanAssetPaths(p.assets, {"."}));
    EXPECT_TRUE(report.added.empty() && report.removed.empty() && report.modified.empty() &&
                report.moved.empty());
    EXPECT_EQ(p.registry.entries().size(), 7u + 3u);
}

TEST(AssetScanTest, AddedModifiedAndRemovedFiles) {
    Project p;
    const Uuid added{0, 0xD};
    p.dir.write("Assets/Mats/d.qlmat", assetJson(added));
    fs::remove(p.assets / "Mats/a.qlmat");
    p.dir.write("Assets/Mats/b.qlmat", assetJson(kB) + "\n");
    fs::last_write_time(p.assets / "Mats/b.qlmat",
                        fs::last_write_time(p.assets / "Mats/b.qlmat") + std::chrono::seconds(5));
    const std::size_t cBefore = p.indexOf(kC);
    AssetScanReport report = p.registry.applyScan(scanAssetPaths(p.assets, {"Mats"}));
    EXPECT_EQ(report.added, std::vector<Uuid>{added});
    EXPECT_EQ(report.removed, std::vector<Uuid>{kA});
    EXPECT_EQ(report.modified, std::vector<Uuid>{kB});
    EXPECT_TRUE(report.moved.empty());
    EXPECT_FALSE(p.registry.find(kA));
    EXPECT_EQ(p.indexOf(kC), cBefore - 1); // later entries move down by one
    EXPECT_EQ(p.registry.find(kB)->sizeBytes, fs::file_size(p.assets / "Mats/b.qlmat"));

    // The same time and kind again: unchanged.
    report = p.registry.applyScan(scanAssetPaths(p.assets, {"Mats/b.qlmat"}));
    EXPECT_TRUE(report.modified.empty());
}

TEST(AssetScanTest, AMovedFileKeepsItsIndex) {
    struct Case {
        const char* label;
        std::vector<fs::path> scanned;
    };
    const Case cases[] = {{"new folder only", {"Elsewhere"}},
                          {"both folders", {"Mats", "Elsewhere"}}};
    for (const Case& c : cases) {
        Project p;
        const std::size_t index = p.indexOf(kA);
        fs::create_directories(p.assets / "Elsewhere");
        fs::rename(p.assets / "Mats/a.qlmat", p.assets / "Elsewhere/moved.qlmat");
        AssetScanReport report = p.registry.applyScan(scanAssetPaths(p.assets, c.scanned));
        EXPECT_EQ(report.moved, std::vector<Uuid>{kA}) << c.label;
        EXPECT_TRUE(report.removed.empty()) << c.label;
        EXPECT_EQ(p.indexOf(kA), index) << c.label;
        EXPECT_EQ(p.registry.find(kA)->path, p.assets / "Elsewhere/moved.qlmat") << c.label;
        EXPECT_EQ(p.registry.find(kA)->name, "moved") << c.label;
    }
}

TEST(AssetScanTest, ACopyIsReportedAndIgnored) {
    Project p;
    fs::create_directories(p.assets / "Copies");
    fs::copy_file(p.assets / "Mats/a.qlmat", p.assets / "Copies/a2.qlmat");
    testing::internal::CaptureStderr();
    AssetScanReport report = p.registry.applyScan(scanAssetPaths(p.assets, {"Copies"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Assets] AVISO: " + (p.assets / "Copies/a2.qlmat").string() +
                  " tiene el mismo UUID que " + (p.assets / "Mats/a.qlmat").string() +
                  " (copia manual?). Se ignora; reimportalo para darle uno nuevo.\n");
    EXPECT_TRUE(report.added.empty() && report.moved.empty());
    EXPECT_EQ(p.registry.find(kA)->path, p.assets / "Mats/a.qlmat");
}

TEST(AssetScanTest, ABuiltinUuidIsIgnoredSilently) {
    Project p;
    p.dir.write("Assets/New/cube.qlmat", assetJson(builtinModelEntries()[0].uuid));
    testing::internal::CaptureStderr();
    AssetScanReport report = p.registry.applyScan(scanAssetPaths(p.assets, {"New"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(report.added.empty());
    EXPECT_TRUE(p.registry.find(builtinModelEntries()[0].uuid)->path.empty());
}

TEST(AssetScanTest, NothingHappensWithoutARootOrScannedPaths) {
    Project p;
    p.dir.write("Assets/Mats/e.qlmat", assetJson(Uuid{0, 0xE}));
    EXPECT_TRUE(p.registry.applyScan(AssetScan{}).added.empty());
    AssetRegistry rootless;
    EXPECT_TRUE(rootless.applyScan(scanAssetPaths(p.assets, {"Mats"})).added.empty());
    EXPECT_TRUE(rootless.entries().empty());
}

TEST(AssetScanTest, MoveAsset) {
    Project p;
    const std::size_t index = p.indexOf(kA);
    ASSERT_TRUE(p.registry.moveAsset(kA, p.assets / "New/Deep/a2.qlmat")); // folders are made
    EXPECT_TRUE(fs::exists(p.assets / "New/Deep/a2.qlmat"));
    EXPECT_FALSE(fs::exists(p.assets / "Mats/a.qlmat"));
    EXPECT_EQ(p.indexOf(kA), index);
    EXPECT_EQ(p.registry.find(kA)->name, "a2");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.registry.moveAsset(kA, p.assets / "Mats/b.qlmat"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Assets] Ya existe " + (p.assets / "Mats/b.qlmat").string() + "\n");
    EXPECT_EQ(TempDir::read(p.assets / "Mats/b.qlmat"), assetJson(kB));

    // A dangling link counts as taken: nothing is moved over it.
    fs::create_symlink(p.dir / "nowhere", p.assets / "link.qlmat");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.registry.moveAsset(kA, p.assets / "link.qlmat"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[Assets] No se pudo mover "),
              std::string::npos);
    EXPECT_TRUE(fs::is_symlink(p.assets / "link.qlmat"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.registry.moveAsset(builtinModelEntries()[0].uuid, p.assets / "x.qlmat"));
    EXPECT_FALSE(p.registry.moveAsset(Uuid{5, 5}, p.assets / "x.qlmat"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AssetScanTest, DeleteAsset) {
    Project p;
    ASSERT_TRUE(p.registry.deleteAsset(kA));
    EXPECT_FALSE(fs::exists(p.assets / "Mats/a.qlmat"));
    EXPECT_FALSE(p.registry.find(kA));

    fs::remove(p.assets / "Mats/b.qlmat"); // already gone: still a success, and a rebuild
    EXPECT_TRUE(p.registry.deleteAsset(kB));
    EXPECT_FALSE(p.registry.find(kB));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.registry.deleteAsset(builtinModelEntries()[0].uuid));
    EXPECT_FALSE(p.registry.deleteAsset(Uuid{5, 5}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace quorlan::assets
