#include "assets/ImportSettings.h"

#include "assets/CookedData.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

fs::path cookedWith(const TempDir& dir, const std::string& settings) {
    DataHeader header;
    header.uuid = Uuid{1, 2};
    header.sourcePath = "/src/árbol.fbx";
    header.settings = settings;
    const fs::path path = dir / "m.qldata";
    saveModelData(path, header, ModelFile{});
    return path;
}

ModelImportSettings settingsOf(const std::string& text) {
    TempDir dir;
    return readImportSettings(cookedWith(dir, text));
}

TEST(ImportSettingsTest, AbsentKeysAndMissingHeadersGiveTheirDefaults) {
    ModelImportSettings fromDocument;
    fromDocument.convertUnits = false; // a document without the key says false
    struct Case {
        const char* name;
        std::string settings;
        ModelImportSettings expected;
    };
    const Case cases[] = {
        {"an empty object", "{}", fromDocument},
        {"a generated model", "{\"generated\":true}", fromDocument},
        {"malformed text", "{\"scale\":", ModelImportSettings{}},
        {"empty text", "", ModelImportSettings{}},
        {"an array", "[1,2]", ModelImportSettings{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsOf(c.settings), c.expected) << c.name;
    }
    EXPECT_EQ(readImportSettings("/nonexistent/a.qldata"), ModelImportSettings{});
}

TEST(ImportSettingsTest, WrittenKeysAreReadBack) {
    const ModelImportSettings s =
        settingsOf("{\"animated\":true,\"combine_above_parts\":3.9,\"combine_meshes\":false,"
                   "\"convert_units\":true,\"directx_normals\":true,\"file_unit_scale\":0.01,"
                   "\"lod_mode\":\"manual\",\"scale\":true}");
    EXPECT_TRUE(s.animated);
    EXPECT_EQ(s.combineAboveParts, 3); // the fraction is cut off
    EXPECT_FALSE(s.combineMeshes);
    EXPECT_TRUE(s.convertUnits);
    EXPECT_TRUE(s.directxNormals);
    EXPECT_FLOAT_EQ(s.fileUnitScale, 0.01f);
    EXPECT_EQ(s.lodMode, LodMode::Manual);
    EXPECT_EQ(s.scale, 1.0f); // true counts as 1
}

TEST(ImportSettingsTest, OutOfRangeNumbersDoNotOverflow) {
    const ModelImportSettings s =
        settingsOf("{\"scale\":1e300,\"combine_above_parts\":-1e300,\"file_unit_scale\":-2}");
    EXPECT_EQ(s.scale, 1.0f);
    EXPECT_EQ(s.combineAboveParts, INT32_MIN);
    EXPECT_EQ(s.fileUnitScale, -2.0f);
    EXPECT_EQ(settingsOf("{\"combine_above_parts\":18446744073709551615}").combineAboveParts,
              INT32_MAX);
}

TEST(ImportSettingsTest, AKeyOfTheWrongTypeRaisesTheTypeError) {
    struct Case {
        const char* settings;
        const char* message;
    };
    const Case cases[] = {
        {"{\"animated\":1}", "type must be boolean, but is number"},
        {"{\"scale\":\"2\"}", "type must be number, but is string"},
        {"{\"combine_above_parts\":null}", "type must be number, but is null"},
    };
    for (const Case& c : cases) {
        try {
            settingsOf(c.settings);
            ADD_FAILURE() << c.settings;
        } catch (const nlohmann::json::type_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ImportSettingsTest, LodModeIsReadExactly) {
    struct Case {
        const char* settings;
        LodMode mode;
    };
    const Case cases[] = {
        {"{\"lod_mode\":\"off\"}", LodMode::Off},
        {"{\"lod_mode\":\"manual\"}", LodMode::Manual},
        {"{\"lod_mode\":\"Manual\"}", LodMode::Auto},
        {"{\"lod_mode\":2}", LodMode::Auto},
        {"{}", LodMode::Auto},
        {"\"off\"", LodMode::Auto},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readLodSettings(c.settings).mode, c.mode) << c.settings;
    }
}

TEST(ImportSettingsTest, LodGroupsKeepOnlyWholeIntegerGroupsOfTwoOrMore) {
    using Groups = std::vector<std::vector<std::int32_t>>;
    struct Case {
        const char* settings;
        Groups groups;
    };
    const Case cases[] = {
        {"{\"lod_groups\":[[0,1,2],[3],[4,\"a\",5.5],[6,7.0,8]]}", Groups{{0, 1, 2}, {6, 8}}},
        {"{\"lod_groups\":{\"a\":[0,1]}}", Groups{}},
        {"{\"lod_groups\":[[-1,4294967296,3],[0,-2147483649]]}", Groups{{-1, 3}}},
        {"{\"lod_groups\":[5,[1,2]]}", Groups{{1, 2}}},
        {"{\"generated\":true}", Groups{}},
        {"not json", Groups{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readLodSettings(c.settings).groups, c.groups) << c.settings;
    }
}

TEST(ImportSettingsTest, SourcePathComesFromTheHeader) {
    TempDir dir;
    EXPECT_EQ(readSourcePath(cookedWith(dir, "{}")), "/src/árbol.fbx");
    EXPECT_EQ(readSourcePath(dir.write("x.qldata", "QLDATA")), "");
}

} // namespace
} // namespace quorlan::assets
