// Animated entities stored the way scene files store components (one JSON object per registered
// component, through the field writer and reader) come back with the same tracks.
#include "anim/KeyframeAnimation.h"
#include "anim/KeyframeAnimationSystem.h"

#include "core/Json.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyJson.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

using core::json::Json;

std::string saveScene(ecs::World& world) {
    Json entities = Json::array();
    for (ecs::EntityId root : world.roots()) {
        ecs::Entity e{root, &world};
        Json components = Json::object();
        for (const ecs::ComponentInfo& info : ecs::ComponentRegistry::instance().components()) {
            if (!info.has(world, root)) {
                continue;
            }
            Json fields = Json::object();
            ecs::detail::JsonWriter writer(fields);
            info.visit(world, root, writer);
            components[info.name] = std::move(fields);
        }
        entities.push_back(
            {{"uuid", e.uuid().toString()}, {"name", e.name()}, {"components", components}});
    }
    return core::json::dump(entities, 2);
}

void loadScene(ecs::World& world, const std::string& text) {
    std::optional<Json> entities = core::json::parse(text);
    ASSERT_TRUE(entities.has_value());
    for (const Json& entry : *entities) {
        ecs::Entity e = world.createEntity(core::json::getString(entry, "name"), {},
                                           Uuid::fromString(core::json::getString(entry, "uuid")));
        const Json* components = core::json::getObject(entry, "components");
        ASSERT_NE(components, nullptr);
        for (const auto& [name, fields] : components->items()) {
            const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find(name);
            ASSERT_NE(info, nullptr) << name;
            info->add(world, e.id);
            ecs::detail::JsonReader reader(fields);
            info->visit(world, e.id, reader);
        }
    }
}

Keyframe key(float time, float value, KeyInterpolation interpolation, core::Vec2 in,
             core::Vec2 out) {
    Keyframe k;
    k.time = time;
    k.value = value;
    k.interpolation = interpolation;
    k.inTangentMode = TangentMode::Free;
    k.outTangentMode = TangentMode::Aligned;
    k.inHandle = in;
    k.outHandle = out;
    return k;
}

TEST(KeyframeScene, SavedAndLoadedTracksStayByteForByte) {
    const float inf = std::numeric_limits<float>::infinity();
    ecs::World world;
    ecs::Entity door = world.createEntity("puerta");
    ecs::Entity lever = world.createEntity("palanca");

    KeyframeAnimation& a = world.registry().emplace<KeyframeAnimation>(lever.id);
    a.loop = LoopMode::PingPong;
    a.speed = -0.75f;
    a.start = 0.1f;
    a.end = 1.0f / 3;
    a.play_on_start = false;
    KeyframeCurve& lift = a.findOrAddCurve(door.uuid(), "Transform", "position", 1);
    lift.extrapolation = Extrapolation::Cycle;
    lift.keys = {key(0, 0.1f, KeyInterpolation::Bezier, {-0.0f, 1e-40f}, {0.3f, 2.5e3f}),
                 key(1.0f / 3, -7, KeyInterpolation::Constant, {0.2f, -7.5f}, {0.5f, 3}),
                 key(2, std::nanf(""), KeyInterpolation::Linear, {1.9f, -inf}, {2, 2.5e38f})};
    KeyframeCurve& spin = a.findOrAddCurve({}, "Transform", "rotation", 2);
    spin.muted = true;
    spin.keys = {key(0.25f, 90, KeyInterpolation::Linear, {}, {})};
    a.findOrAddCurve({}, "KeyframeAnimation", "speed", 0);

    std::string saved = saveScene(world);
    ecs::World loaded;
    loadScene(loaded, saved);
    EXPECT_EQ(saveScene(loaded), saved);

    ecs::Entity back = loaded.findByUuid(lever.uuid());
    const KeyframeAnimation* b = loaded.registry().tryGet<KeyframeAnimation>(back.id);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->curves.size(), a.curves.size());
    EXPECT_NE(b->revision, 0u);
    for (std::size_t c = 0; c < a.curves.size(); ++c) {
        const KeyframeCurve& x = a.curves[c];
        const KeyframeCurve& y = b->curves[c];
        EXPECT_EQ(y.target, x.target) << c;
        EXPECT_EQ(y.component, x.component) << c;
        EXPECT_EQ(y.property, x.property) << c;
        EXPECT_EQ(y.channel, x.channel) << c;
        EXPECT_EQ(y.extrapolation, x.extrapolation) << c;
        EXPECT_EQ(y.muted, x.muted) << c;
        ASSERT_EQ(y.keys.size(), x.keys.size()) << c;
        for (std::size_t k = 0; k < x.keys.size(); ++k) {
            const float xs[] = {x.keys[k].time,       x.keys[k].value,       x.keys[k].inHandle.x,
                                x.keys[k].inHandle.y, x.keys[k].outHandle.x, x.keys[k].outHandle.y};
            const float ys[] = {y.keys[k].time,       y.keys[k].value,       y.keys[k].inHandle.x,
                                y.keys[k].inHandle.y, y.keys[k].outHandle.x, y.keys[k].outHandle.y};
            for (int i = 0; i < 6; ++i) {
                if (std::isnan(xs[i])) {
                    EXPECT_TRUE(std::isnan(ys[i])) << c << "/" << k << "/" << i;
                } else {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(ys[i]),
                              std::bit_cast<std::uint32_t>(xs[i]))
                        << c << "/" << k << "/" << i;
                }
            }
            EXPECT_EQ(y.keys[k].interpolation, x.keys[k].interpolation);
            EXPECT_EQ(y.keys[k].inTangentMode, x.keys[k].inTangentMode);
            EXPECT_EQ(y.keys[k].outTangentMode, x.keys[k].outTangentMode);
        }
    }

    // The loaded animation plays against the loaded door.
    KeyframeAnimationSystem system;
    system.play(back, -1);
    system.update(loaded, 0);
    ecs::Entity loadedDoor = loaded.findByUuid(door.uuid());
    EXPECT_EQ(loaded.registry().get<ecs::Transform>(loadedDoor.id).position.y,
              b->curves[0].evaluate(b->start));
}

} // namespace
} // namespace quorlan::anim
