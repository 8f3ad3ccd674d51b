#include "anim/AnimationClipFile.h"

#include "Skeleton.h"
#include "anim/AssetIdentity.h"
#include "core/TextFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

using asset::AnimationClip;
using asset::ModelData;
using test::TempDir;

constexpr Uuid kFixedUuid{0x0123456789ab4cdeull, 0x8f0123456789abcdull};

ModelData walker() {
    ModelData model = test::chainModel(4, 2);
    model.nodes[1].name = "cadera";
    model.nodes[2].name = "rodilla";
    model.nodes[3].name = "pie";
    return model;
}

AnimationClip walkClip() {
    AnimationClip clip;
    clip.name = "Andar";
    clip.duration = 1.25f;
    clip.channels.push_back(test::moveAndTurn(1, {0.1f, 0, -0.5f}, 1.25f));
    asset::AnimationChannel knee;
    knee.node = 2;
    knee.scales = {{0, {1, 1, 1}}, {0.5f, {1, 2, 1}}};
    clip.channels.push_back(knee);
    return clip;
}

std::string channelLines(const std::string& entries, const std::string& more = "") {
    return "{}\n{\"channels\":[" + entries + "]" + more + "}\n";
}

TEST(AnimationClipFile, WritesTheGoldenFileAndReadsItBack) {
    TempDir dir;
    const ModelData model = walker();
    {
        FixedAssetUuid fixed(kFixedUuid);
        ASSERT_TRUE(saveAnimationClip(model, walkClip(), dir / "Andar.qlanim"));
    }
    const std::string written = TempDir::read(dir / "Andar.qlanim");
    const std::filesystem::path golden = test::fixturePath("anim") / "Andar.qlanim";
    if (std::getenv("QUORLAN_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << written;
    }
    EXPECT_EQ(written, TempDir::read(golden));

    AnimationClip read;
    std::string error = "untouched";
    ASSERT_TRUE(loadAnimationClip(golden, model, read, &error));
    EXPECT_EQ(error, "untouched");
    AnimationClip expected = walkClip();
    expected.uuid = kFixedUuid;
    EXPECT_EQ(read, expected);
}

TEST(AnimationClipFile, SavingKeepsTheClipsIdentityOrMakesANewOne) {
    TempDir dir;
    const ModelData model = walker();
    AnimationClip clip = walkClip();
    auto firstLineUuid = [&](const char* name) {
        std::string text = TempDir::read(dir / name);
        const auto at = text.find("\"uuid\":\"");
        return text.substr(at + 8, 36);
    };
    ASSERT_TRUE(saveAnimationClip(model, clip, dir / "a.qlanim"));
    ASSERT_TRUE(saveAnimationClip(model, clip, dir / "b.qlanim"));
    EXPECT_NE(firstLineUuid("a.qlanim"), firstLineUuid("b.qlanim"));
    EXPECT_EQ(Uuid::fromString(firstLineUuid("a.qlanim")).high & 0xF000, 0x4000u);

    // Read, then saved again: the controllers that name the file keep finding it.
    ASSERT_TRUE(loadAnimationClip(dir / "a.qlanim", model, clip));
    ASSERT_TRUE(saveAnimationClip(model, clip, dir / "c.qlanim"));
    EXPECT_EQ(firstLineUuid("c.qlanim"), firstLineUuid("a.qlanim"));
}

TEST(AnimationClipFile, ChannelsOnNoNodeAreLeftOutButCounted) {
    TempDir dir;
    const ModelData model = walker();
    AnimationClip clip = walkClip();
    clip.channels.insert(clip.channels.begin(), test::moveAndTurn(-1, {1, 1, 1}, 1));
    clip.channels.push_back(test::moveAndTurn(4, {1, 1, 1}, 1));
    ASSERT_TRUE(saveAnimationClip(model, clip, dir / "a.qlanim"));
    const std::string text = TempDir::read(dir / "a.qlanim");
    EXPECT_NE(text.find("\"channels\":4,"), std::string::npos);
    AnimationClip read;
    ASSERT_TRUE(loadAnimationClip(dir / "a.qlanim", model, read));
    ASSERT_EQ(read.channels.size(), 2u);
    EXPECT_EQ(read.channels[0].node, 1);
    EXPECT_EQ(read.channels[1].node, 2);
}

TEST(AnimationClipFile, ANameThatIsNotUtf8FailsBeforeTheDiskIsTouched) {
    TempDir dir;
    const std::filesystem::path target = dir.write("a.qlanim", "previo");
    AnimationClip clip = walkClip();
    clip.name = "mal\xff";
    std::string error;
    EXPECT_FALSE(saveAnimationClip(walker(), clip, target, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TempDir::read(target), "previo");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.qlanim.tmp"));
}

TEST(AnimationClipFile, AFailedWritePassesTheMessageOn) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(saveAnimationClip(walker(), walkClip(), dir / "no/a.qlanim", &error));
    EXPECT_EQ(error, "no se pudo escribir " + (dir / "no/a.qlanim").string());
}

// What the reader makes of every kind of file. Model nodes: n0, cadera, rodilla, pie; a failing
// read leaves the clip as it was ("previo").
TEST(AnimationClipFile, ReaderToleranceTable) {
    const std::string hip = R"({"node":"cadera"})";
    const std::string stranger = R"({"node":"ala"})";
    struct Case {
        const char* label;
        std::string text;
        bool ok;
        std::string error; // "@" stands for the path; "untouched" means not set
        std::vector<std::int32_t> nodes = {};
        std::string name = "";
        float duration = 0;
    };
    const std::string skeleton = R"(,"skeleton":[{"n":"ala"},{"n":"cola","p":0}])";
    const std::vector<Case> cases = {
        {"single line", R"({"name":"x"})", false, "clip danado: @"},
        {"header not json", "{\n{\"channels\":[]}\n", false, "clip danado: @"},
        {"body not an object", "{}\n[1]\n", false, "clip danado: @"},
        {"body without channels", "{}\n{\"skeleton\":[]}\n", false, "clip danado: @"},
        {"header not an object", "[]\n{\"channels\":[]}\n", false, "clip danado: @"},
        {"channel not an object", channelLines(hip + ",3"), false, "clip danado: @"},
        {"node not a text", channelLines(R"({"node":7})"), false, "clip danado: @"},
        {"key component a text", channelLines(R"({"node":"cadera","p":[[0,1,"a",3]]})"), false,
         "clip danado: @"},
        {"duration not a number", "{\"duration\":\"1\"}\n{\"channels\":[]}\n", false,
         "clip danado: @"},
        {"number beyond a float", channelLines(R"({"node":"cadera","p":[[0,1,1e300,3]]})"), false,
         "clip danado: @"},
        {"empty", channelLines(""), true, "untouched"},
        {"null channels", "{}\n{\"channels\":null}\n", true, "untouched"},
        {"name and duration",
         "{\"name\":\"Saltar\",\"duration\":2.5}\n" + channelLines(hip).substr(3),
         true,
         "untouched",
         {1},
         "Saltar",
         2.5f},
        {"crlf",
         "{\"name\":\"r\"}\r\n{\"channels\":[" + hip + "]}\r\n",
         true,
         "untouched",
         {1},
         "r"},
        {"body over several lines",
         "{}\n{\"channels\":\n[\n" + hip + "\n]}",
         true,
         "untouched",
         {1}},
        {"four of five match",
         channelLines(hip + "," + hip + "," + hip + "," + hip + "," + stranger, skeleton),
         true,
         "untouched",
         {1, 1, 1, 1}},
        {"three of four match, no skeleton",
         channelLines(R"({"node":"pie"},{"node":"rodilla"},)" + stranger + "," + hip),
         true,
         "untouched",
         {3, 2, 1}},
        {"three of four match, skeleton",
         channelLines(hip + "," + hip + "," + hip + "," + stranger, skeleton),
         true,
         "el esqueleto del clip no es humanoide",
         {1, 1, 1}},
        {"none match, no skeleton", channelLines(stranger), true, "untouched"},
        {"none match, empty skeleton", channelLines(stranger, R"(,"skeleton":[])"), true,
         "el esqueleto del clip no es humanoide"},
        {"skeleton parent beyond the list", channelLines(stranger, R"(,"skeleton":[{"p":1}])"),
         false, "clip danado: @"},
        {"skeleton parent after its node",
         channelLines(stranger, R"(,"skeleton":[{"n":"a","p":-1},{"n":"b","p":1}])"), false,
         "clip danado: @"},
        {"skeleton parent below -1", channelLines(stranger, R"(,"skeleton":[{"p":-2}])"), false,
         "clip danado: @"},
        {"skeleton with short matrix, no parent",
         channelLines(stranger, R"(,"skeleton":[{"n":"a","m":[1,2,3]}])"), true,
         "el esqueleto del clip no es humanoide"},
        {"untested keys",
         channelLines(
             R"({"node":"cadera","p":[[0,1,2],[0,1,2,3,4,5]],"r":[[0,0,0,1]],"s":{"a":1}})"),
         true,
         "untouched",
         {1}},
        {"other version and type",
         "{\"version\":9,\"type\":\"otra\",\"humanoid\":7}\n" + channelLines(hip).substr(3),
         true,
         "untouched",
         {1}},
    };
    TempDir dir;
    const ModelData model = walker();
    for (const Case& c : cases) {
        const std::filesystem::path path = dir.write("c.qlanim", c.text);
        AnimationClip clip;
        clip.name = "previo";
        std::string error = "untouched";
        EXPECT_EQ(loadAnimationClip(path, model, clip, &error), c.ok) << c.label;
        std::string expected = c.error;
        if (const auto at = expected.find('@'); at != std::string::npos) {
            expected.replace(at, 1, path.string());
        }
        EXPECT_EQ(error, expected) << c.label;
        if (!c.ok) {
            EXPECT_EQ(clip.name, "previo") << c.label;
            EXPECT_TRUE(clip.channels.empty()) << c.label;
            continue;
        }
        std::vector<std::int32_t> nodes;
        for (const asset::AnimationChannel& channel : clip.channels) {
            nodes.push_back(channel.node);
        }
        EXPECT_EQ(nodes, c.nodes) << c.label;
        EXPECT_EQ(clip.name, c.name) << c.label;
        EXPECT_EQ(clip.duration, c.duration) << c.label;
    }
}

TEST(AnimationClipFile, KeysKeepFileOrderAndSkipMisshapenEntries) {
    TempDir dir;
    const std::filesystem::path path = dir.write(
        "k.qlanim", channelLines(R"({"node":"cadera","p":[[0,1,2,3],[1,2],[0.5,4,5,6],{"t":1}],)"
                                 R"("r":[[0,0,0,0,1],[1,0,0,1]],"s":[[2,1,1,1]]})"));
    AnimationClip clip;
    ASSERT_TRUE(loadAnimationClip(path, walker(), clip));
    ASSERT_EQ(clip.channels.size(), 1u);
    const asset::AnimationChannel& c = clip.channels[0];
    ASSERT_EQ(c.positions.size(), 2u);
    EXPECT_EQ(c.positions[0], (asset::Vec3Key{0, {1, 2, 3}}));
    EXPECT_EQ(c.positions[1], (asset::Vec3Key{0.5f, {4, 5, 6}}));
    ASSERT_EQ(c.rotations.size(), 1u);
    EXPECT_EQ(c.rotations[0], (asset::QuatKey{0, {0, 0, 0, 1}}));
    ASSERT_EQ(c.scales.size(), 1u);
    EXPECT_EQ(c.scales[0].time, 2);
}

TEST(AnimationClipFile, TwoNodesOfOneNameBindToTheFirst) {
    TempDir dir;
    ModelData model = walker();
    model.nodes[3].name = "cadera";
    const std::filesystem::path path =
        dir.write("d.qlanim", channelLines(R"({"node":"cadera"},{"node":"cadera"})"));
    AnimationClip clip;
    ASSERT_TRUE(loadAnimationClip(path, model, clip));
    ASSERT_EQ(clip.channels.size(), 2u);
    EXPECT_EQ(clip.channels[0].node, 1);
    EXPECT_EQ(clip.channels[1].node, 1);
}

TEST(AnimationClipFile, AMissingFileCannotBeOpened) {
    TempDir dir;
    AnimationClip clip;
    clip.name = "previo";
    std::string error;
    EXPECT_FALSE(loadAnimationClip(dir / "nada.qlanim", walker(), clip, &error));
    EXPECT_EQ(error, "no se pudo abrir " + (dir / "nada.qlanim").string());
    EXPECT_EQ(clip.name, "previo");
}

} // namespace
} // namespace quorlan::anim
