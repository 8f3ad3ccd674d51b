#include "assets/ModelPayload.h"

#include "tests/assets/ModelSamples.h"
#include "tests/assets/RawPack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using asset::ModelData;
using test::TempDir;

std::string payloadOf(const ModelData& model) {
    std::ostringstream out(std::ios::binary);
    writeModelPayload(out, model);
    return out.str();
}

ModelData readPayload(const std::string& bytes, bool skipTextureData = false) {
    std::istringstream in(bytes, std::ios::binary);
    ModelData model;
    readModelPayload(in, model, skipTextureData, -1);
    return model;
}

TEST(ModelPayloadTest, AnEmptyModelIsNineZeroCounts) {
    const std::string bytes = payloadOf(ModelData{});
    EXPECT_EQ(bytes, std::string(72, '\0'));
    const ModelData back = readPayload(bytes);
    test::expectSameModel(back, ModelData{}, "empty");
    EXPECT_FALSE(back.colors && !back.colors->empty());
}

TEST(ModelPayloadTest, EveryStoredFieldComesBack) {
    const ModelData model = test::richModel();
    ModelData back = readPayload(payloadOf(model));
    test::expectSameModel(back, model, "rich");
    // Not stored: back at the defaults.
    EXPECT_EQ(back.textures[0].hasAlpha, -1);
    EXPECT_EQ(back.textures[1].usage, asset::TextureUsage::Unspecified);
    EXPECT_EQ(payloadOf(back), payloadOf(model));
}

TEST(ModelPayloadTest, TransparencyIsStoredBeforeTheNormalConvention) {
    ModelData model;
    model.materials.resize(1);
    model.materials[0].normalDirectX = true;
    const std::string bytes = payloadOf(model);
    // The name, three counts, the material count, its name and 48 bytes of numbers.
    const std::size_t flags = 8 + 8 * 3 + 8 + 8 + 48;
    EXPECT_EQ(bytes[flags], 0);     // transparent
    EXPECT_EQ(bytes[flags + 1], 1); // normalDirectX
    std::string swapped = bytes;
    swapped[flags] = 7; // any non-zero byte is true
    swapped[flags + 1] = 0;
    const ModelData back = readPayload(swapped);
    EXPECT_TRUE(back.materials[0].transparent);
    EXPECT_FALSE(back.materials[0].normalDirectX);
}

TEST(ModelPayloadTest, ColoursAreStoredOnlyWithOnePerVertex) {
    struct Case {
        const char* name;
        std::size_t colors;
        bool block;
    };
    const Case cases[] = {{"one per vertex", 4, true}, {"too few", 3, false}, {"none", 0, false}};
    for (const Case& c : cases) {
        ModelData model = test::richModel();
        asset::makeUniqueVector(model.colors).resize(c.colors);
        const std::string bytes = payloadOf(model);
        EXPECT_EQ(bytes.find("VCOL") != std::string::npos, c.block) << c.name;
        EXPECT_EQ(asset::itemsOf(readPayload(bytes).colors).size(), c.block ? 4u : 0u) << c.name;
    }
}

TEST(ModelPayloadTest, TrailingBytesAreReadOnlyAsAWholeColourBlock) {
    const ModelData model = test::richModel();
    const std::string bytes = payloadOf(model);
    const std::size_t colorsAt = bytes.find("VCOL");
    const std::string plain = bytes.substr(0, colorsAt);
    std::string wrongCount = plain + "VCOL";
    test::putLe(wrongCount, 2, 8);
    test::putLe(wrongCount, 1, 4);
    test::putLe(wrongCount, 2, 4);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t colors;
    };
    const Case cases[] = {
        {"eleven stray bytes", plain + std::string(11, 'x'), 0},
        {"an unknown tag", plain + "ABCD" + std::string(20, '\0'), 0},
        {"a count that is not the vertex count", wrongCount, 0},
        {"a colour block", bytes, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asset::itemsOf(readPayload(c.bytes).colors).size(), c.colors) << c.name;
    }
}

TEST(ModelPayloadTest, ATextureWithAPathKeepsNoFileBytes) {
    ModelData model;
    model.textures.resize(1);
    model.textures[0].fileBytes = {1, 2, 3};
    model.textures[0].sourcePath = "Textures/a.png";
    const ModelData back = readPayload(payloadOf(model));
    EXPECT_TRUE(back.textures[0].fileBytes.empty());
    EXPECT_EQ(back.textures[0].sourcePath, "Textures/a.png");
}

TEST(ModelPayloadTest, SkippingTextureDataKeepsEverythingButThePixels) {
    const ModelData model = test::richModel();
    const ModelData back = readPayload(payloadOf(model), true);
    ASSERT_EQ(back.textures.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        asset::TextureData expected = model.textures[i];
        expected.pixels.clear();
        expected.fileBytes.clear();
        EXPECT_EQ(back.textures[i], expected) << i;
    }
    EXPECT_EQ(asset::itemsOf(back.vertices), asset::itemsOf(model.vertices));
    EXPECT_EQ(back.animations, model.animations);
}

TEST(ModelPayloadTest, DamagedPayloadsAreRefusedWithTheirReason) {
    const std::string good = payloadOf(test::richModel());
    std::string negativeSkip = payloadOf([] {
        ModelData m;
        m.textures.resize(1);
        return m;
    }());
    // The first texture's pixel count sits after the name and the four small fields.
    const std::size_t pixelsAt = 8 + 8 * 4 + 8 + 8 + 4 + 4 + 1 + 4;
    negativeSkip.replace(pixelsAt, 8, std::string("\0\0\0\0\0\0\0\x80", 8));
    std::string hugeVertices = std::string(8, '\0');
    test::putLe(hugeVertices, 53687091ull, 8); // 4 GiB of vertices claimed in a tiny payload
    struct Case {
        const char* name;
        std::string bytes;
        bool skip;
        const char* error;
    };
    const Case cases[] = {
        {"cut in the name", good.substr(0, 5), false, "datos del modelo truncados"},
        {"cut in the vertices", good.substr(0, 100), false, "datos del modelo truncados"},
        {"cut in the clips", good.substr(0, good.find("VCOL") - 3), false,
         "datos del modelo truncados"},
        {"a vertex count past the data", hugeVertices, false, "datos del modelo truncados"},
        {"a negative skipped size", negativeSkip, true, "datos del modelo corruptos"},
        {"a skipped size past the data", good.substr(0, good.find("normal.dds") + 40), true,
         "datos del modelo truncados"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes, std::ios::binary);
        ModelData model;
        try {
            readModelPayload(in, model, c.skip, -1);
            ADD_FAILURE() << c.name << ": read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
        std::istringstream again(c.bytes, std::ios::binary);
        ModelData untouched = test::richModel();
        EXPECT_FALSE(readModelPiece(again, untouched, c.skip, -1)) << c.name;
        test::expectSameModel(untouched, test::richModel(), c.name);
    }
}

TEST(ModelPayloadTest, APieceEndsWhereItsContainerSays) {
    // Colours after the end are not this payload's.
    const std::string bytes = payloadOf(test::richModel());
    std::istringstream in(bytes, std::ios::binary);
    ModelData model;
    ASSERT_TRUE(readModelPiece(in, model, false, static_cast<std::streamoff>(bytes.find("VCOL"))));
    EXPECT_TRUE(asset::itemsOf(model.colors).empty());
}

TEST(ModelPayloadTest, WritingToAFailedStreamThrows) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(writeModelPayloadChecked(out, test::richModel()), std::runtime_error);
}

// --- model cache ---

struct CacheFixture {
    TempDir dir;
    fs::path source = dir.write("roble.obj", "v 0 0 0\n");
    fs::path cache = dir / "roble.obj.quorcache";
};

TEST(ModelCacheTest, ACurrentCacheReadsBack) {
    CacheFixture f;
    const ModelData model = test::richModel();
    writeModelCache(f.cache, f.source, model);
    EXPECT_FALSE(fs::exists(f.dir / "roble.obj.quorcache.tmp"));
    ModelData back;
    ASSERT_TRUE(readModelCache(f.cache, f.source, back));
    test::expectSameModel(back, model, "cache");
    const std::string bytes = TempDir::read(f.cache);
    EXPECT_EQ(bytes.substr(0, 8), std::string("QLMC\x0d\0\0\0", 8));
    EXPECT_EQ(bytes.substr(24), payloadOf(model));
}

TEST(ModelCacheTest, AStaleOrDamagedCacheIsNotRead) {
    struct Case {
        const char* name;
        void (*damage)(CacheFixture&);
    };
    const Case cases[] = {
        {"the source's time moved by 1 ns",
         [](CacheFixture& f) {
             fs::last_write_time(f.source,
                                 fs::last_write_time(f.source) + std::chrono::nanoseconds(1));
         }},
        {"the source's size changed",
         [](CacheFixture& f) { f.dir.write("roble.obj", "v 1 1 1\n\n"); }},
        {"a cache of version 12",
         [](CacheFixture& f) {
             std::string bytes = TempDir::read(f.cache);
             bytes[4] = 12;
             f.dir.write("roble.obj.quorcache", bytes);
         }},
        {"another magic",
         [](CacheFixture& f) {
             std::string bytes = TempDir::read(f.cache);
             bytes[0] = 'X';
             f.dir.write("roble.obj.quorcache", bytes);
         }},
        {"a cache of 10 bytes",
         [](CacheFixture& f) {
             f.dir.write("roble.obj.quorcache", TempDir::read(f.cache).substr(0, 10));
         }},
        {"a cut payload",
         [](CacheFixture& f) {
             const std::string bytes = TempDir::read(f.cache);
             f.dir.write("roble.obj.quorcache", bytes.substr(0, bytes.size() - 30));
         }},
        {"the source is gone", [](CacheFixture& f) { fs::remove(f.source); }},
        {"no cache", [](CacheFixture& f) { fs::remove(f.cache); }},
    };
    for (const Case& c : cases) {
        CacheFixture f;
        writeModelCache(f.cache, f.source, test::richModel());
        c.damage(f);
        ModelData model;
        model.name = "sin tocar";
        EXPECT_FALSE(readModelCache(f.cache, f.source, model)) << c.name;
        EXPECT_EQ(model.name, "sin tocar") << c.name;
    }
}

TEST(ModelCacheTest, WritingWithoutASourceFailsBeforeAnythingIsWritten) {
    CacheFixture f;
    fs::remove(f.source);
    EXPECT_THROW(writeModelCache(f.cache, f.source, test::richModel()), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(f.cache));
    EXPECT_FALSE(fs::exists(f.dir / "roble.obj.quorcache.tmp"));
}

TEST(ModelCacheTest, AnUnwritableFolderIsReported) {
    CacheFixture f;
    const fs::path cache = f.dir / "missing" / "roble.quorcache";
    try {
        writeModelCache(cache, f.source, ModelData{});
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No se pudo crear la cache " + cache.string() + ".tmp");
    }
}

} // namespace
} // namespace quorlan::assets
