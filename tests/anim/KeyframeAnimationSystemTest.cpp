#include "anim/KeyframeAnimationSystem.h"

#include "Gadget.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

using test::Gadget;

// Linear from (0, 0) to (4, 8): the value is twice the curve time.
std::vector<Keyframe> ramp() {
    Keyframe a;
    a.interpolation = KeyInterpolation::Linear;
    Keyframe b = a;
    b.time = 4;
    b.value = 8;
    return {a, b};
}

KeyframeCurve curveOn(const char* component, const char* property, std::int32_t channel = 0,
                      Uuid target = {}) {
    KeyframeCurve c;
    c.target = target;
    c.component = component;
    c.property = property;
    c.channel = channel;
    c.keys = ramp();
    return c;
}

class KeyframeSystemTest : public ::testing::Test {
protected:
    void SetUp() override { test::registerGadget(); }

    // An entity with a Gadget (two points) and an animation of the given curves over [0, 4].
    ecs::Entity animated(std::vector<KeyframeCurve> curves, LoopMode loop = LoopMode::Loop) {
        ecs::Entity e = world.createEntity("animado");
        world.registry().emplace<Gadget>(e.id).points.resize(2);
        KeyframeAnimation& a = world.registry().emplace<KeyframeAnimation>(e.id);
        a.curves = std::move(curves);
        a.loop = loop;
        a.bumpRevision();
        return e;
    }
    Gadget& gadget(ecs::Entity e) { return world.registry().get<Gadget>(e.id); }
    KeyframeAnimation& animation(ecs::Entity e) {
        return world.registry().get<KeyframeAnimation>(e.id);
    }

    ecs::World world;
    KeyframeAnimationSystem system;
};

TEST_F(KeyframeSystemTest, CurvesDriveFieldsByOffsetOrByPath) {
    struct Case {
        const char* name;
        const char* property;
        std::int32_t channel;
        float (*actual)(const Gadget&);
        float expected;
    };
    // At curve time 1.25 every curve gives 2.5.
    const Case cases[] = {
        {"a float clamped by its hint", "speed", 0, [](const Gadget& g) { return g.speed; }, 2.5f},
        {"a vector channel", "offset", 1, [](const Gadget& g) { return g.offset.y; }, 2.5f},
        {"a second vector", "size", 0, [](const Gadget& g) { return g.size.x; }, 2.5f},
        {"a grouped field", "Limites/grouped", 0, [](const Gadget& g) { return g.grouped; }, 2.5f},
        {"an array element by path", "points/1/weight", 0,
         [](const Gadget& g) { return g.points[1].weight; }, 2.5f},
        {"a temporary by path", "gain", 0, [](const Gadget& g) { return g.gain; }, 2.5f},
        {"an int rounds", "fixed", 0, [](const Gadget& g) { return float(g.fixed); }, 3},
        {"an enum clamps", "style", 0, [](const Gadget& g) { return float(g.style); }, 2},
        {"a bool", "enabled", 0, [](const Gadget& g) { return g.enabled ? 1.0f : 0.0f; }, 1},
        {"a channel the field lacks", "loose", 1, [](const Gadget& g) { return g.loose; }, 0},
        {"a path no field has", "nope", 0, [](const Gadget& g) { return g.loose; }, 0},
    };
    std::vector<KeyframeCurve> curves;
    for (const Case& c : cases) {
        curves.push_back(curveOn("Gadget", c.property, c.channel));
    }
    ecs::Entity e = animated(curves);
    system.update(world, 1.25f);
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual(gadget(e)), c.expected) << c.name;
    }
    EXPECT_EQ(gadget(e).gainStores, 1);
    EXPECT_EQ(gadget(e).speedReactions, 1);
    EXPECT_EQ(gadget(e).offsetReactions, 1);

    // Unchanged values are neither written nor reported.
    system.update(world, 0);
    EXPECT_EQ(gadget(e).gainStores, 1);
    EXPECT_EQ(gadget(e).speedReactions, 1);
    EXPECT_EQ(system.currentTime(e), 1.25f);
}

TEST_F(KeyframeSystemTest, LoopModesOverScriptedTime) {
    struct Case {
        const char* name;
        LoopMode loop;
        float speed;
        std::vector<float> values; // after each step of 1 s
        bool playingAtEnd;
    };
    const Case cases[] = {
        {"loop", LoopMode::Loop, 1, {2, 4, 6, 0, 2, 4}, true},
        {"ping-pong", LoopMode::PingPong, 1, {2, 4, 6, 8, 6, 4, 2, 0, 2}, true},
        {"once stops at the end", LoopMode::Once, 1, {2, 4, 6, 8, 8, 8}, false},
        {"once at double speed", LoopMode::Once, 2, {4, 8, 8}, false},
        {"loop backwards", LoopMode::Loop, -1, {6, 4, 2, 0, 6}, true},
        {"once backwards stops at the start", LoopMode::Once, -1, {0, 0}, false},
        {"once without speed stops at the start", LoopMode::Once, 0, {0, 0}, false},
    };
    for (const Case& c : cases) {
        ecs::World w;
        KeyframeAnimationSystem s;
        ecs::Entity e = w.createEntity("animado");
        Gadget& g = w.registry().emplace<Gadget>(e.id);
        g.loose = -1;
        KeyframeAnimation& a = w.registry().emplace<KeyframeAnimation>(e.id);
        a.curves = {curveOn("Gadget", "loose")};
        a.loop = c.loop;
        a.speed = c.speed;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            s.update(w, 1);
            EXPECT_EQ(w.registry().get<Gadget>(e.id).loose, c.values[i]) << c.name << " step " << i;
        }
        EXPECT_EQ(s.isPlaying(e), c.playingAtEnd) << c.name;
    }
}

TEST_F(KeyframeSystemTest, OnceStopsOnlyWhenTimeAdvances) {
    ecs::Entity e = animated({curveOn("Gadget", "loose")}, LoopMode::Once);
    // A frame without time neither moves nor stops the animation; its value at start applies.
    gadget(e).loose = -1;
    system.update(world, 0);
    EXPECT_TRUE(system.isPlaying(e));
    EXPECT_EQ(gadget(e).loose, 0);
    system.update(world, 4);
    EXPECT_FALSE(system.isPlaying(e));
    EXPECT_EQ(gadget(e).loose, 8);
    // Stopped: later changes to the field stay.
    gadget(e).loose = 100;
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, 100);
}

TEST_F(KeyframeSystemTest, PlayOnStartFalseWaitsForPlay) {
    ecs::Entity e = animated({curveOn("Gadget", "loose")});
    animation(e).play_on_start = false;
    animation(e).start = 1;
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, 0);
    EXPECT_FALSE(system.isPlaying(e));

    system.play(e, 2.5f);
    EXPECT_TRUE(system.isPlaying(e));
    EXPECT_EQ(system.currentTime(e), 2.5f);
    system.update(world, 0.5f);
    EXPECT_EQ(gadget(e).loose, 6);

    system.stop(e);
    system.update(world, 0.5f);
    EXPECT_EQ(gadget(e).loose, 6);
    EXPECT_FALSE(system.isPlaying(e));

    // A negative time starts from the beginning of the range.
    system.play(e, -1);
    EXPECT_EQ(system.currentTime(e), 1);

    // Nothing happens for entities without an animation.
    ecs::Entity bare = world.createEntity("bare");
    system.play(bare, 0);
    EXPECT_FALSE(system.isPlaying(bare));
    EXPECT_EQ(system.currentTime(bare), 0);
    system.stop(ecs::Entity{});
    EXPECT_FALSE(system.isPlaying(ecs::Entity{}));
}

TEST_F(KeyframeSystemTest, AnInactiveEntityKeepsItsPlayTime) {
    ecs::Entity parent = world.createEntity("padre");
    ecs::Entity e = animated({curveOn("Gadget", "loose")});
    e.setParent(parent, false);
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, 2);
    parent.setActive(false);
    system.update(world, 1);
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, 2);
    parent.setActive(true);
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, 4);
}

TEST_F(KeyframeSystemTest, AReusedEntityIdStartsAfresh) {
    ecs::World other;
    ecs::Entity first = animated({curveOn("Gadget", "loose")});
    system.update(world, 1);
    system.stop(first);

    // The same entity id in another world, with another Uuid.
    ecs::Entity second = other.createEntity("otra");
    ASSERT_EQ(second.id, first.id);
    ASSERT_NE(second.uuid(), first.uuid());
    other.registry().emplace<Gadget>(second.id);
    other.registry().emplace<KeyframeAnimation>(second.id).curves = {curveOn("Gadget", "loose")};
    EXPECT_FALSE(system.isPlaying(second));
    system.update(other, 0.5f);
    EXPECT_TRUE(system.isPlaying(second));
    EXPECT_EQ(other.registry().get<Gadget>(second.id).loose, 1);

    // stateFor resets a state whose Uuid is another's.
    KeyframePlayState& state = system.stateFor(first);
    EXPECT_EQ(state.uuid, first.uuid());
    EXPECT_FALSE(state.initialized);
    EXPECT_FALSE(state.binding.valid);
}

TEST_F(KeyframeSystemTest, TheEarliestStoredAnimationWins) {
    ecs::Entity target = world.createEntity("objetivo");
    world.registry().emplace<Gadget>(target.id);
    ecs::Entity early = animated({curveOn("Gadget", "loose", 0, target.uuid())});
    ecs::Entity late = animated({curveOn("Gadget", "loose", 0, target.uuid())});
    animation(late).speed = 2;
    system.update(world, 1);
    EXPECT_EQ(world.registry().get<Gadget>(target.id).loose, 2);
    (void)early;
}

TEST_F(KeyframeSystemTest, TransformsRebuildRotationOnlyWhenItIsWritten) {
    ecs::Entity e = world.createEntity("puerta");
    ecs::Transform& t = world.registry().get<ecs::Transform>(e.id);
    KeyframeAnimation& a = world.registry().emplace<KeyframeAnimation>(e.id);
    a.curves = {curveOn("Transform", "position", 1), curveOn("Transform", "scale", 2)};

    // A quaternion that disagrees with the Euler angles shows whether it was rebuilt.
    const core::Quat odd{0.6f, 0, 0, 0.8f};
    t.rotation = odd;
    std::uint64_t version = t.version;
    system.update(world, 1);
    EXPECT_EQ(t.position.y, 2);
    EXPECT_EQ(t.scale.z, 2);
    EXPECT_EQ(t.rotation, odd);
    EXPECT_GT(t.version, version);

    version = t.version;
    system.update(world, 0);
    EXPECT_EQ(t.version, version);

    // Rotation: the quaternion follows the written Euler angles.
    a.curves.push_back(curveOn("Transform", "rotation", 1));
    a.curves.back().keys[1].value = 360;
    a.bumpRevision();
    system.update(world, 1);
    EXPECT_EQ(t.euler.y, 180);
    core::Quat expected = core::quatFromEulerDegrees({0, 180, 0});
    EXPECT_NEAR(t.rotation.y, expected.y, 1e-6f);
    EXPECT_NEAR(t.rotation.w, expected.w, 1e-6f);
    EXPECT_GT(t.version, version);
}

TEST_F(KeyframeSystemTest, MutingAndKeyChangesApplyOnTheNextFrame) {
    ecs::Entity e = animated({curveOn("Gadget", "loose"), curveOn("Gadget", "gain")});
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, 2);
    std::uint64_t revision = animation(e).revision;

    animation(e).curves[0].muted = true;
    animation(e).curves[1].muted = true;
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, 2);
    EXPECT_EQ(gadget(e).gain, 2);

    animation(e).curves[0].muted = false;
    animation(e).curves[0].keys[1].value = -4;
    animation(e).curves[0].extrapolation = Extrapolation::Linear;
    system.update(world, 1);
    EXPECT_EQ(gadget(e).loose, -3);
    EXPECT_EQ(animation(e).revision, revision);

    // A new property is a new layout: the binding follows.
    animation(e).curves[0].property = "Limites/grouped";
    animation(e).bumpRevision();
    system.update(world, 0);
    EXPECT_EQ(gadget(e).grouped, -3);
}

TEST_F(KeyframeSystemTest, TargetsFoundLaterStartToAnimate) {
    const Uuid later = Uuid::generate();
    ecs::Entity e = animated({curveOn("Gadget", "loose", 0, later), curveOn("Gadget", "speed")});
    system.update(world, 1);
    EXPECT_EQ(gadget(e).speed, 2);
    EXPECT_FALSE(system.stateFor(e).binding.complete);

    ecs::Entity target = world.createEntity("tarde", {}, later);
    world.registry().emplace<Gadget>(target.id);
    system.update(world, 1);
    EXPECT_EQ(world.registry().get<Gadget>(target.id).loose, 4);
    EXPECT_TRUE(system.stateFor(e).binding.complete);

    // A component removed after binding is skipped; added back, it is bound again.
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find("Gadget");
    info->remove(world, target.id);
    system.update(world, 1);
    EXPECT_FALSE(system.stateFor(e).binding.complete);
    EXPECT_EQ(gadget(e).speed, 6);
    info->add(world, target.id);
    system.update(world, 0.5f);
    EXPECT_EQ(world.registry().get<Gadget>(target.id).loose, 7);

    // A destroyed target is skipped, the rest goes on.
    world.destroyEntity(target);
    system.update(world, 0.25f);
    EXPECT_EQ(gadget(e).speed, 7.5f);
}

TEST_F(KeyframeSystemTest, AnAnimationCanDriveItsOwnSettingsByPath) {
    ecs::Entity e = animated({curveOn("KeyframeAnimation", "loop")});
    system.update(world, 0.75f);
    EXPECT_EQ(animation(e).loop, LoopMode::PingPong);
    // The binding sent it by path, since the description hands over a temporary.
    const KeyframeBinding& binding = system.stateFor(e).binding;
    ASSERT_EQ(binding.components.size(), 1u);
    EXPECT_TRUE(binding.components[0].direct.empty());
    EXPECT_EQ(binding.components[0].byPath.size(), 1u);
}

TEST_F(KeyframeSystemTest, GoneEntitiesLoseTheirPlayStates) {
    ecs::Entity e = animated({curveOn("Gadget", "loose")});
    system.update(world, 1);
    EXPECT_TRUE(system.isPlaying(e));
    world.destroyEntity(e);
    system.update(world, 1);
    EXPECT_FALSE(system.isPlaying(e));
    EXPECT_EQ(system.currentTime(e), 0);
}

TEST_F(KeyframeSystemTest, PreviewWritesCurveTimeWithoutPlayStates) {
    ecs::Entity e = animated({curveOn("Gadget", "loose"), curveOn("Gadget", "gain")});
    animation(e).curves[1].muted = true;
    animation(e).play_on_start = false;
    previewKeyframeAnimations(world, 3);
    EXPECT_EQ(gadget(e).loose, 6);
    EXPECT_EQ(gadget(e).gain, 1);
    EXPECT_FALSE(system.isPlaying(e));
}

} // namespace
} // namespace quorlan::anim
