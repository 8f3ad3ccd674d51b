#include "audio/AudioComponents.h"

#include "ecs/PropertyJson.h"
#include "tests/support/FieldTable.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::audio {
namespace {

using test::ComponentTable;
using test::setUp;
using K = test::Kind;

const char* const kPresets =
    "Personalizado|Habitacion|Bano|Sala grande|Cueva|Estadio|Bosque|Bajo el agua";

TEST(AudioComponents, FieldsFollowTheirTables) {
    registerAudioComponents();
    const std::vector<std::string> spatialOnly{"min_distance", "max_distance", "rolloff", "doppler",
                                               "occlusion"};
    const std::vector<std::string> echo{"echo_delay", "echo_decay", "echo_wet"};
    const std::vector<std::string> listenerWalls{"occlusion_cutoff", "occlusion_volume",
                                                 "occlusion_max_walls", "occlusion_speed"};
    const ComponentTable tables[] = {
        {"AudioSource",
         {{"clip", K::String, ""},
          {"volume", K::Float, 1},
          {"pitch", K::Float, 1},
          {"loop", K::Bool, false},
          {"play_on_awake", K::Bool, true},
          {"mute", K::Bool, false},
          {"spatial", K::Bool, true},
          {"pan", K::Float, 0},
          {"min_distance", K::Float, 1},
          {"max_distance", K::Float, 50},
          {"rolloff", K::Enum, 0, "Logaritmica|Lineal"},
          {"doppler", K::Float, 1},
          {"occlusion", K::Bool, true},
          {"low_pass", K::Bool, false},
          {"low_pass_cutoff", K::Float, 5000},
          {"high_pass", K::Bool, false},
          {"high_pass_cutoff", K::Float, 300},
          {"echo", K::Bool, false},
          {"echo_delay", K::Float, 0.35},
          {"echo_decay", K::Float, 0.45},
          {"echo_wet", K::Float, 0.5},
          {"reverb_send", K::Float, 1}},
         {{"spatial source shows no pan", nullptr,
           test::joinKeys({{"pan", "low_pass_cutoff", "high_pass_cutoff"}, echo})},
          {"2D source shows none of the five",
           setUp<AudioSource>([](AudioSource& c) { c.spatial = false; }),
           test::joinKeys({spatialOnly, {"low_pass_cutoff", "high_pass_cutoff"}, echo})},
          {"every filter on",
           setUp<AudioSource>([](AudioSource& c) { c.low_pass = c.high_pass = c.echo = true; }),
           {"pan"}}}},
        {"AudioListener",
         {{"volume", K::Float, 1},
          {"occlusion", K::Bool, true},
          {"occlusion_cutoff", K::Float, 900},
          {"occlusion_volume", K::Float, 0.45},
          {"occlusion_max_walls", K::Int, 3, "1..8"},
          {"occlusion_speed", K::Float, 8},
          {"low_pass", K::Bool, false},
          {"low_pass_cutoff", K::Float, 800}},
         {{"default", nullptr, {"low_pass_cutoff"}},
          {"no occlusion, low-pass on", setUp<AudioListener>([](AudioListener& c) {
               c.occlusion = false;
               c.low_pass = true;
           }),
           listenerWalls}}},
        {"AudioReverbZone",
         {{"min_distance", K::Float, 5},
          {"max_distance", K::Float, 12},
          {"preset", K::Enum, 1, kPresets},
          {"room_size", K::Float, 0.6},
          {"damping", K::Float, 0.5},
          {"level", K::Float, 0.5}},
         {{"a preset hides its own room", nullptr, {"room_size", "damping"}},
          {"custom shows it",
           setUp<AudioReverbZone>([](AudioReverbZone& c) { c.preset = 0; }),
           {}}}},
    };
    for (const ComponentTable& table : tables) {
        test::checkComponentTable(table);
    }
}

TEST(AudioComponents, RegisteredOnceInCategoryAudio) {
    registerAudioComponents();
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    const std::size_t size = registry.components().size();
    registerAudioComponents();
    EXPECT_EQ(registry.components().size(), size);
    struct Row {
        const char* name;
        const char* displayName;
        std::size_t size;
    };
    const Row rows[] = {{"AudioSource", "Audio Source", sizeof(AudioSource)},
                        {"AudioListener", "Audio Listener", sizeof(AudioListener)},
                        {"AudioReverbZone", "Audio Reverb Zone", sizeof(AudioReverbZone)}};
    for (const Row& row : rows) {
        const ecs::ComponentInfo* info = registry.find(row.name);
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(info->displayName, row.displayName);
        EXPECT_EQ(info->category, "Audio");
        EXPECT_TRUE(info->removable && info->addable) << row.name;
        EXPECT_EQ(info->size, row.size);
    }
}

struct Foreign {};
void describeComponent(Foreign&, ecs::PropertyVisitor&) {}

// Someone else owning the source's name keeps the listener out, not the reverb zone.
TEST(AudioComponents, ForeignSourceNameKeepsTheListenerOut) {
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    if (registry.find("AudioSource") != nullptr) {
        GTEST_SKIP() << "the audio types were registered earlier in this process";
    }
    registry.registerComponent<Foreign>("AudioSource", "Otro", "Otro", true, true);
    registerAudioComponents();
    EXPECT_EQ(registry.find("AudioSource")->category, "Otro");
    EXPECT_EQ(registry.find("AudioListener"), nullptr);
    EXPECT_NE(registry.find("AudioReverbZone"), nullptr);
}

TEST(AudioComponents, JsonReadAndWrite) {
    registerAudioComponents();
    const ecs::ComponentInfo& info = *ecs::ComponentRegistry::instance().find("AudioSource");
    ecs::World world;
    ecs::Entity e = world.createEntity("e");
    info.add(world, e.id);

    core::json::Json object = core::json::Json::object();
    ecs::detail::JsonWriter writer(object);
    info.visit(world, e.id, writer);
    EXPECT_EQ(object["rolloff"], "Logaritmica");
    EXPECT_TRUE(object.contains("pan"));

    const core::json::Json partial = *core::json::parse(R"({"spatial":false,"pan":-0.5})");
    ecs::detail::JsonReader reader(partial);
    EXPECT_TRUE(info.visit(world, e.id, reader));
    AudioSource expected;
    expected.spatial = false;
    expected.pan = -0.5f;
    const AudioSource& read = world.registry().get<AudioSource>(e.id);
    EXPECT_FALSE(read.spatial);
    EXPECT_EQ(read.pan, -0.5f);
    EXPECT_EQ(read.max_distance, expected.max_distance);
    EXPECT_EQ(read.reverb_send, expected.reverb_send);

    // Adding over an existing component keeps it.
    info.add(world, e.id);
    EXPECT_EQ(world.registry().get<AudioSource>(e.id).pan, -0.5f);
}

TEST(AudioComponents, CopyFromAnEntityWithoutAZoneKeepsTheTargets) {
    registerAudioComponents();
    const ecs::ComponentInfo& info = *ecs::ComponentRegistry::instance().find("AudioReverbZone");
    ecs::World world;
    ecs::Entity from = world.createEntity("from");
    ecs::Entity to = world.createEntity("to");
    info.add(world, to.id);
    world.registry().get<AudioReverbZone>(to.id).level = 0.9f;
    info.copy(world, from.id, to.id);
    EXPECT_EQ(world.registry().get<AudioReverbZone>(to.id).level, 0.9f);
    info.add(world, from.id);
    info.copy(world, from.id, to.id);
    EXPECT_EQ(world.registry().get<AudioReverbZone>(to.id).level, 0.5f);
}

} // namespace
} // namespace quorlan::audio
