#include "ecs/SceneComponents.h"

#include "TestVisitors.h"
#include "ecs/Components.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorlan::ecs {
namespace {

using test::RecordingVisitor;
using test::TableReader;
using Keys = std::vector<std::string>;

TEST(SceneComponents, DecalAmountLabelFollowsTheType) {
    struct Case {
        std::int32_t type;
        const char* label;
    };
    for (const Case& c :
         {Case{1, "Nivel del agua"}, Case{2, "Humedad"}, Case{0, "Nivel del agua"}}) {
        Decal decal;
        decal.type = c.type;
        RecordingVisitor writer;
        describeDecal(decal, writer);
        EXPECT_EQ(writer.labelOf("amount"), c.label) << c.type;
    }
}

TEST(SceneComponents, MissingKeysKeepTheirDefaults) {
    Light light;
    TableReader lightReader;
    lightReader.values = {{"type", std::int32_t{2}}};
    describeLight(light, lightReader);
    EXPECT_EQ(light.type, 2);
    EXPECT_FLOAT_EQ(light.inner_angle, 14);
    EXPECT_FLOAT_EQ(light.outer_angle, 24);

    Camera camera;
    TableReader cameraReader;
    cameraReader.values = {{"orthographic", true}};
    describeCamera(camera, cameraReader);
    EXPECT_TRUE(camera.orthographic);
    EXPECT_FLOAT_EQ(camera.ortho_size, 5);
}

TEST(SceneComponents, InstanceDataSplitsIntoXyzAndW) {
    MeshRenderer mesh;
    mesh.instance_data0 = {1, 2, 3, 4};
    mesh.instance_data1 = {5, 6, 7, 8};
    TableReader reader;
    reader.values = {{"instance_data0_w", 9.0f}, {"instance_data1", core::Vec3{0, 0, 1}}};
    describeMeshRenderer(mesh, reader);
    EXPECT_EQ(mesh.instance_data0, (core::Vec4{1, 2, 3, 9}));
    EXPECT_EQ(mesh.instance_data1, (core::Vec4{0, 0, 1, 8}));
}

TEST(SceneComponents, MaterialSlotsFollowTheReader) {
    struct Case {
        const char* name;
        bool hasKey;
        std::uint64_t count;
        std::int32_t erase;
        std::size_t slots;
    };
    const Case cases[] = {
        {"three entries give three slots", true, 3, -1, 3},
        {"growing adds empty slots", true, 5, -1, 5},
        {"zero empties the list", true, 0, -1, 0},
        {"no key leaves the list", false, 0, -1, 2},
        {"an erase past the end erases nothing", true, 2, 7, 2},
        {"erasing the second", true, 2, 1, 1},
    };
    for (const Case& c : cases) {
        MeshRenderer mesh;
        mesh.materials = {AssetRef{Uuid{1, 1}, kAssetMaterial}, AssetRef{Uuid{2, 2}, 6}};
        TableReader reader;
        if (c.hasKey) {
            reader.arrayCounts["materials"] = c.count;
        }
        reader.eraseIndex = c.erase;
        describeMeshRenderer(mesh, reader);
        ASSERT_EQ(mesh.materials.size(), c.slots) << c.name;
        if (c.slots > 2) {
            EXPECT_TRUE(mesh.materials.back().uuid.isNull()) << c.name;
        }
        if (c.erase == 1) {
            EXPECT_EQ(mesh.materials[0].uuid, (Uuid{1, 1})) << c.name;
        }
    }
}

TEST(SceneComponents, EnumsAreStoredOnlyWhenTheVisitorSaysSo) {
    // A visitor that scribbles over every enum but reports no change.
    class Scribbler : public TableReader {
    public:
        bool visitEnum(const PropertyDesc&, std::int32_t& v, EnumOptions) override {
            v = 77;
            return false;
        }
    };
    Light light;
    Scribbler scribbler;
    describeLight(light, scribbler);
    EXPECT_EQ(light.type, 1);
    EXPECT_EQ(light.bake_mode, 0);
}

// Entity references through the base class: the Uuid's text, the empty text for none.
TEST(PropertyVisitor, EntityFieldsTravelAsUuidText) {
    struct Case {
        const char* name;
        std::string text;
        Uuid expected;
    };
    const Uuid id{0x12345678, 0x9abcdef0};
    const Case cases[] = {
        {"valid text", id.toString(), id},
        {"empty text is none", "", Uuid{}},
        {"wrong length is none", "1234", Uuid{}},
        {"misplaced dash is none", "0000000-00000-0001-0000-000000000002", Uuid{}},
        {"letter beyond f is none", "00000000-0000-0001-0000-00000000000g", Uuid{}},
    };
    for (const Case& c : cases) {
        TableReader reader;
        reader.values = {{"target", c.text}};
        Uuid field{9, 9};
        EXPECT_TRUE(reader.visitEntity({"target", "Objetivo", nullptr}, field)) << c.name;
        EXPECT_EQ(field, c.expected) << c.name;
    }
    RecordingVisitor writer;
    Uuid none;
    Uuid some = id;
    writer.visitEntity({"a", "A", nullptr}, none);
    writer.visitEntity({"b", "B", nullptr}, some);
    EXPECT_EQ(writer.strings, (std::vector<std::string>{"", id.toString()}));
}

TEST(PropertyVisitor, LayerMasksGoThroughIntWithoutRange) {
    class RangeSpy : public TableReader {
    public:
        std::int32_t min = -1;
        std::int32_t max = -1;
        bool visitInt(const PropertyDesc& d, std::int32_t& v, std::int32_t lo,
                      std::int32_t hi) override {
            min = lo;
            max = hi;
            return TableReader::visitInt(d, v, lo, hi);
        }
    };
    RangeSpy spy;
    spy.values = {{"mask", std::int32_t{-1}}};
    std::uint32_t mask = 5;
    EXPECT_TRUE(spy.visitLayerMask({"mask", "Capas", nullptr}, mask));
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    EXPECT_EQ(spy.min, 0);
    EXPECT_EQ(spy.max, 0);
}

TEST(PropertyVisitor, RemapperRewritesOnlyMappedReferences) {
    const Uuid inside{1, 1};
    const Uuid copy{2, 2};
    const Uuid outside{3, 3};
    UuidMap map{{inside, copy}, {outside, outside}};
    EntityRefRemapper remapper(map);
    struct Case {
        const char* name;
        Uuid value;
        bool changed;
        Uuid after;
    };
    const Case cases[] = {
        {"mapped", inside, true, copy},
        {"mapped to itself", outside, false, outside},
        {"not in the map", Uuid{4, 4}, false, Uuid{4, 4}},
        {"none", Uuid{}, false, Uuid{}},
    };
    for (const Case& c : cases) {
        Uuid field = c.value;
        EXPECT_EQ(remapper.visitEntity({"e", "E", nullptr}, field), c.changed) << c.name;
        EXPECT_EQ(field, c.after) << c.name;
    }
    Light light;
    EXPECT_TRUE(remapper.visitsAllFields());
    describeLight(light, remapper);
    EXPECT_EQ(light.type, 1);
}

} // namespace
} // namespace quorlan::ecs
