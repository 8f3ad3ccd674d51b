#include "player/ComponentRegistration.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyJson.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quorlan::player {
namespace {

// One line per registered type, in registration order: its name and the compact JSON that a file
// holds for a new component of that type.
std::string defaultComponentsText() {
    std::string text;
    ecs::World world;
    for (const ecs::ComponentInfo& info : ecs::ComponentRegistry::instance().components()) {
        ecs::Entity e = world.createEntity(info.name);
        info.add(world, e.id);
        core::json::Json object = core::json::Json::object();
        ecs::detail::JsonWriter writer(object);
        info.visit(world, e.id, writer);
        text += info.name + " " + core::json::dump(object) + "\n";
    }
    return text;
}

TEST(ComponentRegistration, StartUpRegistersEveryEngineTypeAndFreezes) {
    registerEngineComponents();
    const ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    EXPECT_TRUE(registry.frozen());
    EXPECT_EQ(registry.indexOf("Profiler"), 18);
    // One of each family; the cinema types were never registered before.
    for (const char* name :
         {"UICanvas", "Rigidbody", "VirtualCamera", "CameraBrain", "DollyTrack", "DollyCart",
          "CinematicSequence", "AudioSource", "AudioReverbZone", "CppScript", "PrefabInstance",
          "PrefabLink", "Saveable"}) {
        EXPECT_NE(registry.find(name), nullptr) << name;
    }
    // Nineteen built-in, thirteen UI, nine physics, three audio, five cinema types, the C++
    // script, the two prefab links and Saveable.
    EXPECT_EQ(registry.components().size(), 53u);
    // A system that registers again later finds its names known and changes nothing.
    registerEngineComponents();
    EXPECT_EQ(registry.components().size(), 53u);
}

// The default of every registered type as files hold it, byte for byte. To accept a deliberate
// change, run with QUORLAN_UPDATE_GOLDEN=1 and review the diff of the fixture.
TEST(ComponentRegistration, DefaultJsonOfEveryTypeMatchesTheGoldenFile) {
    registerEngineComponents();
    std::filesystem::path golden = test::fixturePath("player") / "component_defaults.txt";
    std::string actual = defaultComponentsText();
    if (std::getenv("QUORLAN_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, test::TempDir::read(golden));
}

} // namespace
} // namespace quorlan::player
