#include "anim/PropertyPaths.h"

#include "Gadget.h"
#include "anim/detail/PropertyVisits.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

using test::Gadget;

class PropertyPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::registerGadget();
        entity = world.createEntity("gadget");
        Gadget& g = world.registry().emplace<Gadget>(entity.id);
        g.points.resize(2);
    }
    Gadget& gadget() { return world.registry().get<Gadget>(entity.id); }

    ecs::World world;
    ecs::Entity entity;
};

TEST_F(PropertyPathsTest, ListsAnimatableFieldsInDescriptionOrder) {
    struct Expected {
        const char* path;
        const char* label;
        PropertyKind kind;
        std::int32_t channels;
    };
    const Expected expected[] = {
        {"speed", "Velocidad", PropertyKind::Float, 1},
        {"loose", "Suelto", PropertyKind::Float, 1},
        {"count", "Cuenta", PropertyKind::Int, 1},
        {"fixed", "Fijo", PropertyKind::Int, 1},
        {"enabled", "Activo", PropertyKind::Bool, 1},
        {"mode", "Modo", PropertyKind::Enum, 1},
        {"style", "Estilo", PropertyKind::Enum, 1},
        {"size", "Tamano", PropertyKind::Vec2, 2},
        {"offset", "Desplazamiento", PropertyKind::Vec3, 3},
        {"gain", "Ganancia", PropertyKind::Float, 1},
        {"Limites/grouped", "Limites / Agrupado", PropertyKind::Float, 1},
        {"points/0/weight", "Puntos / 0 / Peso", PropertyKind::Float, 1},
        {"points/0/at", "Puntos / 0 / En", PropertyKind::Vec3, 3},
        {"points/1/weight", "Puntos / 1 / Peso", PropertyKind::Float, 1},
        {"points/1/at", "Puntos / 1 / En", PropertyKind::Vec3, 3},
    };
    std::vector<AnimatableProperty> list = listAnimatableProperties(world, entity, "Gadget");
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].path, expected[i].path) << i;
        EXPECT_EQ(list[i].label, expected[i].label) << i;
        EXPECT_EQ(list[i].kind, expected[i].kind) << expected[i].path;
        EXPECT_EQ(list[i].channels, expected[i].channels) << expected[i].path;
    }

    // A field shown to tools only under a condition follows it.
    gadget().showExtra = true;
    list = listAnimatableProperties(world, entity, "Gadget");
    ASSERT_EQ(list.size(), std::size(expected) + 1);
    EXPECT_EQ(list[11].path, "extra");
}

TEST_F(PropertyPathsTest, NothingIsFoundWithoutTheComponent) {
    ecs::Entity bare = world.createEntity("bare");
    ecs::Entity dead = world.createEntity("dead");
    world.destroyEntity(dead);
    ecs::World other;
    ecs::Entity foreign = other.createEntity("foreign");
    other.registry().emplace<Gadget>(foreign.id);
    struct Case {
        const char* name;
        ecs::Entity entity;
        const char* component;
    };
    const Case cases[] = {
        {"component not registered", entity, "Cosa"},
        {"entity without it", bare, "Gadget"},
        {"dead entity", dead, "Gadget"},
        {"null handle", ecs::Entity{}, "Gadget"},
        {"handle of another world", foreign, "Gadget"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(listAnimatableProperties(world, c.entity, c.component).empty()) << c.name;
        EXPECT_EQ(propertyChannelCount(world, c.entity, c.component, "speed"), 0) << c.name;
        float out = 42;
        EXPECT_FALSE(readAnimatedProperty(world, c.entity, c.component, "speed", 0, out)) << c.name;
        EXPECT_EQ(out, 42) << c.name;
        PropertyWrite write{"speed", 0, 3};
        EXPECT_FALSE(writeAnimatedProperties(world, c.entity, c.component, {&write, 1})) << c.name;
    }
    EXPECT_FALSE(writeAnimatedProperties(world, entity, "Gadget", {}));
}

// Binding, channel counts and reads agree on every path.
TEST_F(PropertyPathsTest, PathsBindToTheirStorage) {
    Gadget& g = gadget();
    g.speed = 2;
    g.offset = {1, 2, 3};
    g.grouped = 7;
    g.points[1].weight = 0.5f;
    g.points[0].at = {4, 5, 6};
    g.gain = 0.25f;
    g.mode = 1;
    g.style = 2;
    g.enabled = true;
    g.name = "3";

    const auto at = [](std::size_t offset) { return static_cast<std::int32_t>(offset); };
    struct Case {
        const char* name;
        const char* path;
        std::int32_t channel;
        BindStatus status;
        std::int32_t offset; // for Direct
        std::int32_t channels;
        float value; // read back when the channel exists
    };
    const Case cases[] = {
        {"a float in place", "speed", 0, BindStatus::Direct, at(offsetof(Gadget, speed)), 1, 2},
        {"a vector channel", "offset", 2, BindStatus::Direct,
         at(offsetof(Gadget, offset) + 2 * sizeof(float)), 3, 3},
        {"a channel past the vector", "offset", 3, BindStatus::BadChannel, 0, 3, 0},
        {"a second channel of a float", "speed", 1, BindStatus::BadChannel, 0, 1, 0},
        {"a negative channel", "speed", -1, BindStatus::BadChannel, 0, 1, 0},
        {"a field in a group", "Limites/grouped", 0, BindStatus::Direct,
         at(offsetof(Gadget, grouped)), 1, 7},
        {"a bool in place", "enabled", 0, BindStatus::Direct, at(offsetof(Gadget, enabled)), 1, 1},
        {"an enum in place", "mode", 0, BindStatus::Direct, at(offsetof(Gadget, mode)), 1, 1},
        {"an enum through a temporary", "style", 0, BindStatus::Indirect, 0, 1, 2},
        {"a float through a temporary", "gain", 0, BindStatus::Indirect, 0, 1, 0.25f},
        {"an element's field", "points/1/weight", 0, BindStatus::Indirect, 0, 1, 0.5f},
        {"an element's vector", "points/0/at", 1, BindStatus::Indirect, 0, 3, 5},
        {"an element past the end", "points/2/weight", 0, BindStatus::NotFound, 0, 0, 0},
        {"a text field", "name", 0, BindStatus::NotFound, 0, 0, 0},
        {"an asset", "model", 0, BindStatus::NotFound, 0, 0, 0},
        {"an entity reference", "link", 0, BindStatus::NotFound, 0, 0, 0},
        {"a layer mask", "mask", 0, BindStatus::NotFound, 0, 0, 0},
        {"a field tools do not see now", "extra", 0, BindStatus::NotFound, 0, 0, 0},
        {"a grouped field without its group", "grouped", 0, BindStatus::NotFound, 0, 0, 0},
        {"a group alone", "Limites/", 0, BindStatus::NotFound, 0, 0, 0},
        {"an unknown name", "nope", 0, BindStatus::NotFound, 0, 0, 0},
        {"case matters", "Speed", 0, BindStatus::NotFound, 0, 0, 0},
    };

    std::vector<BindRequest> requests;
    for (const Case& c : cases) {
        BindRequest r;
        r.path = c.path;
        r.channel = c.channel;
        requests.push_back(r);
    }
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find("Gadget");
    ASSERT_NE(info, nullptr);
    detail::PathBuffers buffers;
    // Binding changes nothing, so the description reacts to nothing.
    detail::bindProperties(world, entity.id, *info, requests, info->get(world, entity.id),
                           info->size, buffers);
    EXPECT_EQ(g.gainStores, 0);
    EXPECT_EQ(g.speedReactions, 0);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(requests[i].status, c.status) << c.name;
        if (c.status == BindStatus::Direct) {
            EXPECT_EQ(requests[i].offset, c.offset) << c.name;
        }
        EXPECT_EQ(propertyChannelCount(world, entity, "Gadget", c.path), c.channels) << c.name;
        float out = -99;
        bool readable = c.channel >= 0 && c.channel < c.channels;
        EXPECT_EQ(readAnimatedProperty(world, entity, "Gadget", c.path, c.channel, out), readable)
            << c.name;
        EXPECT_EQ(out, readable ? c.value : -99) << c.name;
    }

    // The limits travel with the binding.
    EXPECT_EQ(requests[0].kind, PropertyKind::Float);
    EXPECT_EQ(requests[0].floatMin, 0);
    EXPECT_EQ(requests[0].floatMax, 10);
    EXPECT_EQ(requests[7].kind, PropertyKind::Enum);
    EXPECT_EQ(requests[7].intMin, 0);
    EXPECT_EQ(requests[7].intMax, 2);
}

TEST_F(PropertyPathsTest, WritesConvertToTheFieldKind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        const char* path;
        std::int32_t channel;
        float value;
        float readBack;
        bool changed;
    };
    const Case cases[] = {
        {"int rounds half up", "fixed", 0, 2.5f, 3, true},
        {"int rounds half away from zero", "fixed", 0, -2.5f, -3, true},
        {"int with equal bounds is not clamped", "fixed", 0, 12.4f, 12, true},
        {"int clamps to its range", "count", 0, 12.4f, 10, true},
        {"int clamps below its range", "count", 0, -3, 0, false},
        {"int from not-a-number", "fixed", 0, nan, 0, false},
        {"int from a huge value", "fixed", 0, 1e20f, 2147483647.0f, true},
        {"int from a huge negative value", "fixed", 0, -1e20f, -2147483648.0f, true},
        {"bool at one half", "enabled", 0, 0.5f, 1, true},
        {"bool below one half", "enabled", 0, 0.49f, 0, false},
        {"bool from not-a-number", "enabled", 0, nan, 0, false},
        {"enum clamps to the last option", "mode", 0, 7.2f, 2, true},
        {"enum clamps to the first option", "mode", 0, -1, 0, false},
        {"enum from not-a-number", "mode", 0, nan, 0, false},
        {"float clamps to its hint", "speed", 0, 12, 10, true},
        {"float without a range", "loose", 0, 12, 12, true},
        {"the value a field already has", "loose", 0, 0, 0, false},
        {"a vector channel", "offset", 1, 4, 4, true},
        {"a channel that is not there", "speed", 1, 4, 1, false},
    };
    for (const Case& c : cases) {
        Gadget& g = gadget();
        g = Gadget{};
        PropertyWrite write{c.path, c.channel, c.value};
        EXPECT_EQ(writeAnimatedProperties(world, entity, "Gadget", {&write, 1}), c.changed)
            << c.name;
        float out = -99;
        std::int32_t channel = std::string(c.path) == "offset" ? c.channel : 0;
        EXPECT_TRUE(readAnimatedProperty(world, entity, "Gadget", c.path, channel, out)) << c.name;
        EXPECT_EQ(out, c.readBack) << c.name;
    }

    // A not-a-number always counts as a change of a float, even over itself.
    gadget().loose = nan;
    PropertyWrite write{"loose", 0, nan};
    EXPECT_TRUE(writeAnimatedProperties(world, entity, "Gadget", {&write, 1}));
}

TEST_F(PropertyPathsTest, WritesReachTemporariesThroughTheComponentsOwnCode) {
    PropertyWrite writes[] = {
        {"gain", 0, 0.5f},
        {"offset", 0, 1},
        {"offset", 2, 3},
        {"points/1/at", 1, 9},
    };
    EXPECT_TRUE(writeAnimatedProperties(world, entity, "Gadget", writes));
    const Gadget& g = gadget();
    EXPECT_EQ(g.gain, 0.5f);
    EXPECT_EQ(g.gainStores, 1);
    EXPECT_EQ(g.offset, (core::Vec3{1, 0, 3}));
    EXPECT_EQ(g.offsetReactions, 1);
    EXPECT_EQ(g.points[1].at.y, 9);
    EXPECT_EQ(g.points.size(), 2u);
}

TEST_F(PropertyPathsTest, MarkingReportsExactlyTheWrittenFields) {
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find("Gadget");
    ASSERT_NE(info, nullptr);
    Gadget& g = gadget();
    float elsewhere = 0;
    struct Case {
        const char* name;
        const void* address;
        bool reported;
        int speedReactions;
        int offsetReactions;
    };
    const Case cases[] = {
        {"a float", &g.speed, true, 1, 0},
        {"a vector's last float", &g.offset.z, true, 0, 1},
        {"a field inside an array", &g.points[0].weight, false, 0, 0},
        {"an address no field has", &elsewhere, false, 0, 0},
    };
    for (const Case& c : cases) {
        g.speedReactions = 0;
        g.offsetReactions = 0;
        const void* written[] = {c.address};
        EXPECT_EQ(detail::markWrittenFields(world, entity.id, *info, written), c.reported)
            << c.name;
        EXPECT_EQ(g.speedReactions, c.speedReactions) << c.name;
        EXPECT_EQ(g.offsetReactions, c.offsetReactions) << c.name;
        EXPECT_EQ(g.gainStores, 0) << c.name;
    }
}

} // namespace
} // namespace quorlan::anim
