#include "assets/AssetRegistry.h"

#include "assets/BuiltinModels.h"
#include "assets/CookedData.h"
#include "tests/assets/RawPack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const Uuid kLevel{0x1111111122224333ull, 0x8444555555555555ull};
const Uuid kWood{0xAAAAAAAABBBB4CCCull, 0x8DDDEEEEEEEEEEEEull};
const Uuid kRun{0x2222222233334444ull, 0x8555666666666666ull};

// A .qldata header as the importer writes it.
std::string dataHeader(std::uint32_t kind, const Uuid& id, const std::string& source,
                       std::uint32_t version = 1) {
    std::string bytes("QLDATA\0\x01", 8);
    test::putLe(bytes, version, 4);
    test::putLe(bytes, kind, 4);
    test::putLe(bytes, id.high, 8);
    test::putLe(bytes, id.low, 8);
    for (const std::string& text : {std::string("Tree"), source, std::string("{}")}) {
        test::putLe(bytes, text.size(), 8);
        bytes += text;
    }
    test::putLe(bytes, 0, 8);
    return bytes;
}

TEST(AssetRegistryTest, ANewRegistryIsEmpty) {
    AssetRegistry registry;
    EXPECT_TRUE(registry.root().empty());
    EXPECT_TRUE(registry.entries().empty());
}

TEST(AssetRegistryTest, WithoutARootOnlyTheBuiltinModelsAreKnown) {
    TempDir dir;
    struct Case {
        const char* label;
        fs::path root;
    };
    const Case cases[] = {
        {"never set", {}}, {"empty folder", dir.path()}, {"missing folder", dir / "gone"}};
    for (const Case& c : cases) {
        AssetRegistry registry;
        if (c.root.empty()) {
            registry.rebuild();
        } else {
            registry.setRoot(c.root);
        }
        EXPECT_EQ(registry.entries(), builtinModelEntries()) << c.label;
    }
    ASSERT_EQ(builtinModelEntries().size(), 7u);
    EXPECT_EQ(builtinModelEntries()[0].name, "Cube");
    EXPECT_EQ(builtinModelEntries()[6].uuid, (Uuid{0x00000000c0be0000ull, 0x8000000000000011ull}));
    EXPECT_TRUE(builtinModelEntries()[6].path.empty());
}

TEST(AssetRegistryTest, RebuildOfTheFixtureReportsDamageAndRepeatedUuids) {
    const fs::path root = test::fixturePath("assets") / "registry";
    AssetRegistry registry;
    testing::internal::CaptureStderr();
    registry.setRoot(root);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string notice = " (copia manual?). Se ignora; reimportalo para darle uno nuevo.\n";
    const std::string expected =
        "[Assets] Prefab sin UUID o danado: NoUuid.qlprefab\n"
        "[Assets] Old.qldata no es un .qldata valido (o es de otra version): se ignora\n"
        "[Assets] Escena sin UUID o con JSON danado: TextAfter.qlscene\n"
        "[Assets] AVISO: " +
        (root / "Materials/LooksLikeCube.qlmat").string() + " tiene el mismo UUID que " + notice +
        "[Assets] AVISO: " + (root / "Scenes/LevelCopy.qlscene").string() +
        " tiene el mismo UUID que " + (root / "Scenes/Level.qlscene").string() + notice +
        "[Assets] 2 assets con UUID repetido\n";
    EXPECT_EQ(err, expected);

    ASSERT_EQ(registry.entries().size(), 7u + 3u);
    std::optional<AssetEntry> level = registry.find(kLevel);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->kind, static_cast<int>(AssetKind::Scene));
    EXPECT_EQ(level->name, "Level");
    EXPECT_EQ(level->path, root / "Scenes/Level.qlscene");
    EXPECT_EQ(level->sizeBytes, fs::file_size(root / "Scenes/Level.qlscene"));
    std::optional<AssetEntry> wood = registry.find(kWood); // capital digits and extension
    ASSERT_TRUE(wood);
    EXPECT_EQ(wood->kind, static_cast<int>(AssetKind::Material));
    std::optional<AssetEntry> run = registry.find(kRun); // only the first line is JSON
    ASSERT_TRUE(run);
    EXPECT_EQ(run->kind, static_cast<int>(AssetKind::Animation));
    std::optional<AssetEntry> cube = registry.find(builtinModelEntries()[0].uuid);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(cube->path.empty());
}

TEST(AssetRegistryTest, UuidTextForms) {
    struct Case {
        const char* label;
        std::string uuid;
        bool accepted;
    };
    const Case cases[] = {
        {"lower case", "0123abcd-4567-89ab-cdef-0123456789ab", true},
        {"capitals", "0123ABCD-4567-89AB-CDEF-0123456789AB", true},
        {"35 characters", "0123abcd-4567-89ab-cdef-0123456789a", false},
        {"37 characters", "0123abcd-4567-89ab-cdef-0123456789abc", false},
        {"dash missing at 8", "0123abcdx4567-89ab-cdef-0123456789ab", false},
        {"dash missing at 13", "0123abcd-4567x89ab-cdef-0123456789ab", false},
        {"dash missing at 18", "0123abcd-4567-89abxcdef-0123456789ab", false},
        {"dash missing at 23", "0123abcd-4567-89ab-cdefx0123456789ab", false},
        {"not hexadecimal", "0123abcg-4567-89ab-cdef-0123456789ab", false},
        {"zero", "00000000-0000-0000-0000-000000000000", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("m.qlmat", "{\"uuid\": \"" + c.uuid + "\"}");
        testing::internal::CaptureStderr();
        std::optional<AssetEntry> entry = describeAssetFile(dir / "m.qlmat");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(entry.has_value(), c.accepted) << c.label;
        EXPECT_EQ(err, c.accepted ? "" : "[Assets] Material sin UUID o danado: m.qlmat\n")
            << c.label;
    }
    TempDir dir;
    dir.write("m.qlmat", "{\"uuid\": \"0123ABCD-4567-89AB-CDEF-0123456789AB\"}");
    EXPECT_EQ(describeAssetFile(dir / "m.qlmat")->uuid,
              (Uuid{0x0123abcd456789abull, 0xcdef0123456789abull}));
}

TEST(AssetRegistryTest, FileKindsByExtension) {
    TempDir dir;
    const std::string json = "{\"uuid\": \"0123abcd-4567-89ab-cdef-0123456789ab\"}";
    struct Case {
        const char* file;
        std::string content;
        int kind; // 0: not an asset, nothing printed
    };
    const Case cases[] = {
        {"a.QLSCENE", json, 3}, {"a.qlanimator", json, 4}, {"a.qlanim", json + "\nx", 5},
        {"a.qlmat", json, 6},   {"a.qlprefab", json, 7},   {"a.qlrt", json, 8},
        {"a.qlfsm", json, 9},   {"a.qlbt", json, 20},      {"a.qldialog", json, 30},
        {"a.qlmmdb", json, 40}, {"a.qlvfx", json, 50},     {"a.qlfracture", json + "\n{", 60},
        {"a.txt", json, 0},     {"a.json", json, 0},       {"noextension", json, 0},
    };
    for (const Case& c : cases) {
        dir.write(c.file, c.content);
        testing::internal::CaptureStderr();
        std::optional<AssetEntry> entry = describeAssetFile(dir / c.file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.file;
        EXPECT_EQ(entry ? entry->kind : 0, c.kind) << c.file;
    }
}

TEST(AssetRegistryTest, DataContainersGiveTheirHeadersKindAndSource) {
    TempDir dir;
    const Uuid tree{0x1234, 0x5678};
    test::writeBytes(dir / "Models/Tree.qldata", dataHeader(1, tree, "/src/Tree.fbx") + "body");
    test::writeBytes(dir / "Skies/Day.qldata", dataHeader(2, Uuid{1, 2}, "/src/day.hdr"));
    test::writeBytes(dir / "Models/v2.qldata", dataHeader(1, Uuid{3, 4}, "x", 2));
    test::writeBytes(dir / "Models/cut.qldata", dataHeader(1, Uuid{5, 6}, "x").substr(0, 40));
    test::writeBytes(dir / "Models/zero.qldata", dataHeader(1, Uuid{}, "x"));
    AssetRegistry registry;
    testing::internal::CaptureStderr();
    registry.setRoot(dir.path());
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* name : {"cut.qldata", "v2.qldata", "zero.qldata"}) {
        EXPECT_NE(err.find(std::string("[Assets] ") + name +
                           " no es un .qldata valido (o es de otra version): se ignora\n"),
                  std::string::npos)
            << name;
    }
    std::optional<AssetEntry> model = registry.find(tree);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->kind, 1);
    EXPECT_EQ(model->name, "Tree");
    EXPECT_EQ(model->sourcePath, fs::path("/src/Tree.fbx"));
    EXPECT_EQ(registry.find(Uuid{1, 2})->kind, 2);
    EXPECT_EQ(registry.entries().size(), 9u);
}

TEST(AssetRegistryTest, DataHeaderReaderChecksEveryField) {
    std::string good = dataHeader(1, Uuid{7, 8}, "/src/a.fbx");
    std::istringstream in(good);
    DataHeader header;
    ASSERT_TRUE(readDataHeader(in, header));
    EXPECT_EQ(header.kind, 1u);
    EXPECT_EQ(header.uuid, (Uuid{7, 8}));
    EXPECT_EQ(header.name, "Tree");
    EXPECT_EQ(header.sourcePath, "/src/a.fbx");
    EXPECT_EQ(header.settings, "{}");

    std::string tooLong = good.substr(0, 32);
    test::putLe(tooLong, kMaxDataText + 1, 8);
    std::istringstream longIn(tooLong + std::string(100, 'x'));
    EXPECT_FALSE(readDataHeader(longIn, header));
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{20}, good.size() - 1}) {
        std::istringstream shortIn(good.substr(0, cut));
        EXPECT_FALSE(readDataHeader(shortIn, header)) << cut;
    }
    EXPECT_FALSE(readDataHeaderFile("/nonexistent/file.qldata"));
}

TEST(AssetRegistryTest, FindOfAnAbsentUuidSaysNothing) {
    AssetRegistry registry;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(registry.find(Uuid{9, 9}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AssetRegistryTest, EntriesInFolderAreDirectAndSortedIgnoringCase) {
    TempDir dir;
    int n = 0;
    auto asset = [&](const std::string& file) {
        char uuid[40];
        std::snprintf(uuid, sizeof uuid, "00000000-0000-0000-0000-%012d", ++n);
        dir.write(file, std::string("{\"uuid\": \"") + uuid + "\"}");
    };
    asset("Props/cherry.qlprefab");
    asset("Props/apple.qlmat");
    asset("Props/Banana.qlscene");
    asset("Props/Sub/deep.qlmat");
    asset("Other/elsewhere.qlmat");
    AssetRegistry registry;
    registry.setRoot(dir.path());
    std::vector<std::string> names;
    for (const AssetEntry& entry : registry.entriesInFolder(dir / "Props/./")) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "cherry"}));
    EXPECT_TRUE(registry.entriesInFolder(dir / "Nowhere").empty());
}

TEST(AssetRegistryTest, ClearAndReindex) {
    TempDir dir;
    dir.write("a.qlmat", "{\"uuid\": \"00000000-0000-0000-0000-000000000001\"}");
    AssetRegistry registry;
    registry.setRoot(dir.path());
    EXPECT_TRUE(registry.find(Uuid{0, 1}));
    registry.reindex();
    EXPECT_EQ(registry.find(Uuid{0, 1})->path, dir / "a.qlmat");
    registry.clear();
    EXPECT_TRUE(registry.root().empty());
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_FALSE(registry.find(builtinModelEntries()[0].uuid));
}

TEST(AssetRegistryTest, BuiltinModelUuids) {
    struct Case {
        std::uint64_t high;
        std::uint64_t low;
        bool builtin;
    };
    const Case cases[] = {
        {0x00000000c0be0000ull, 0x8000000000000001ull, true},
        {0x00000000c0be0000ull, 0x8000000000000005ull, true},
        {0x00000000c0be0000ull, 0x8000000000000010ull, true},
        {0x00000000c0be0000ull, 0x8000000000000011ull, true},
        {0x00000000c0be0000ull, 0x8000000000000000ull, false},
        {0x00000000c0be0000ull, 0x8000000000000006ull, false},
        {0x00000000c0be0000ull, 0x8000000000000012ull, false},
        {0x00000000c0be0001ull, 0x8000000000000001ull, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isBuiltinModelUuid(Uuid{c.high, c.low}), c.builtin) << std::hex << c.low;
    }
}

} // namespace
} // namespace quorlan::assets
