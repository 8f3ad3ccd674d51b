// Ragdolls built from a runtime's bone list: bodies and joints, the fall, the write-back of the
// bone poses, teardown with a blend-out, queued pushes, and a bone list that cannot be built.
#include "PhysicsScene.h"

#include "ecs/RagdollRuntime.h"
#include "ecs/RigComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quorlan::physics {
namespace {

using test::PhysicsScene;

struct BoneLayout {
    std::int32_t parent;
    core::Vec3 start;
    core::Vec3 tip;
    float radius;
    float mass;
};

// A twelve-bone figure standing with its feet `lift` metres above y = 0.
std::shared_ptr<ecs::RagdollRuntime> figure(float lift) {
    const BoneLayout layouts[] = {
        {-1, {0, 1.0f, 0}, {0, 1.2f, 0}, 0.12f, 10},       // pelvis
        {0, {0, 1.2f, 0}, {0, 1.45f, 0}, 0.11f, 8},        // spine
        {1, {0, 1.45f, 0}, {0, 1.65f, 0}, 0.12f, 8},       // chest
        {2, {0, 1.65f, 0}, {0, 1.9f, 0}, 0.1f, 5},         // head
        {2, {-0.2f, 1.6f, 0}, {-0.5f, 1.6f, 0}, 0.05f, 2}, // upper arm
        {4, {-0.5f, 1.6f, 0}, {-0.8f, 1.6f, 0}, 0.04f, 1.5f},
        {2, {0.2f, 1.6f, 0}, {0.5f, 1.6f, 0}, 0.05f, 2},
        {6, {0.5f, 1.6f, 0}, {0.8f, 1.6f, 0}, 0.04f, 1.5f},
        {0, {-0.1f, 1.0f, 0}, {-0.1f, 0.55f, 0}, 0.07f, 7}, // thigh
        {8, {-0.1f, 0.55f, 0}, {-0.1f, 0.1f, 0}, 0.05f, 4},
        {0, {0.1f, 1.0f, 0}, {0.1f, 0.55f, 0}, 0.07f, 7},
        {10, {0.1f, 0.55f, 0}, {0.1f, 0.1f, 0}, 0.05f, 4},
    };
    auto runtime = std::make_shared<ecs::RagdollRuntime>();
    for (const BoneLayout& layout : layouts) {
        ecs::RagdollRuntime::Bone bone;
        bone.parent = layout.parent;
        core::Vec3 up{0, lift, 0};
        bone.world = core::composeTrs(layout.start + up, core::kIdentityQuat, {1, 1, 1});
        bone.previousWorld = bone.world;
        bone.tip = layout.tip + up;
        bone.radius = layout.radius;
        bone.mass = layout.mass;
        bone.swing = 40;
        bone.twist = 20;
        runtime->bones.push_back(bone);
    }
    runtime->ready = true;
    runtime->poseDt = 1.0f / 60;
    return runtime;
}

ecs::Entity mannequin(PhysicsScene& s, std::shared_ptr<ecs::RagdollRuntime> runtime) {
    ecs::Entity e = s.world.createEntity("Maniqui");
    ecs::Ragdoll& r = s.world.registry().emplace<ecs::Ragdoll>(e.id);
    r.active = true;
    r.runtime = std::move(runtime);
    return e;
}

float angleBetween(const core::Vec3& a, const core::Vec3& b) {
    float c = core::dot(a, b) / (length(a) * length(b));
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * core::kRadToDeg;
}

TEST(Ragdoll, TwelveBonesFallAndSettleWithinTheirJointLimits) {
    PhysicsScene s;
    s.floor();
    auto runtime = figure(0.5f);
    std::vector<core::Vec3> directions;
    for (const auto& bone : runtime->bones) {
        core::Vec3 start{bone.world[12], bone.world[13], bone.world[14]};
        directions.push_back(bone.tip - start);
    }
    s.frames(1);
    mannequin(s, runtime);
    std::uint32_t before = s.physics.bodyCount();
    testing::internal::CaptureStdout();
    s.frames(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Fisica] Ragdoll de Maniqui: 12 cuerpos, 11 articulaciones\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(s.physics.bodyCount(), before + 12);
    EXPECT_TRUE(runtime->simulated);

    float startPelvis = runtime->bones[0].physicsPosition.y;
    s.frames(300);
    EXPECT_LT(runtime->bones[0].physicsPosition.y, startPelvis - 0.5f) << "it fell";
    std::vector<core::Vec3> settled;
    for (const auto& bone : runtime->bones) {
        settled.push_back(bone.physicsPosition);
        EXPECT_GT(bone.physicsPosition.y, -0.05f) << "nothing sinks through the floor";
    }
    s.frames(30);
    for (std::size_t i = 0; i < runtime->bones.size(); ++i) {
        EXPECT_LT(length(runtime->bones[i].physicsPosition - settled[i]), 0.05f)
            << "bone " << i << " has come to rest";
        std::int32_t p = runtime->bones[i].parent;
        if (p < 0) {
            continue;
        }
        // The child's axis seen from its parent stays inside the swing cone.
        core::Vec3 child = core::rotate(runtime->bones[i].physicsRotation, directions[i]);
        core::Vec3 carried =
            core::rotate(runtime->bones[std::size_t(p)].physicsRotation, directions[i]);
        EXPECT_LT(angleBetween(child, carried), 40 + 8) << "bone " << i;
    }
}

TEST(Ragdoll, ABoneListWithABadParentIsRefusedWithAClearMessage) {
    for (std::int32_t parent : {99, 5, 2, -2}) {
        PhysicsScene s;
        auto runtime = figure(0);
        runtime->bones[2].parent = parent;
        mannequin(s, runtime);
        std::uint32_t before = s.physics.bodyCount();
        testing::internal::CaptureStderr();
        s.frames(3);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.physics.bodyCount(), before) << parent;
        EXPECT_FALSE(runtime->simulated);
        EXPECT_EQ(err, "[Fisica] Ragdoll de Maniqui: el hueso 2 tiene un padre no valido (" +
                           std::to_string(parent) + "): cada padre va antes que su hueso\n")
            << "said once, parent " << parent;
    }
}

TEST(Ragdoll, AFrameWithoutSimulationTearsItDownWithItsBlendOut) {
    PhysicsScene s;
    s.floor();
    auto runtime = figure(0);
    s.frames(1);
    ecs::Entity e = mannequin(s, runtime);
    s.world.registry().get<ecs::Ragdoll>(e.id).blend_out = 0.4f;
    std::uint32_t before = s.physics.bodyCount();
    testing::internal::CaptureStdout();
    s.frames(2);
    s.physics.update(s.world, 1.0f / 60, false);
    EXPECT_FALSE(runtime->simulated);
    EXPECT_FLOAT_EQ(runtime->blendOutTime, 0.4f);
    EXPECT_FLOAT_EQ(runtime->blendOutLeft, 0.4f);
    EXPECT_EQ(s.physics.bodyCount(), before);
    s.frames(1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(runtime->simulated) << "rebuilt by the next simulating frame";
    EXPECT_EQ(s.physics.bodyCount(), before + 12);
    s.world.registry().get<ecs::Ragdoll>(e.id).active = false;
    runtime->impulses.push_back({0, {0, 10, 0}, {}, 0});
    s.frames(1);
    EXPECT_FALSE(runtime->simulated);
    EXPECT_TRUE(runtime->impulses.empty()) << "pushes to an inactive ragdoll are dropped";
}

TEST(Ragdoll, PushesGoToTheirBoneOrTheNearestPart) {
    PhysicsSettings settings;
    settings.gravity = {0, 0, 0};
    PhysicsScene s(settings);
    auto runtime = figure(0);
    mannequin(s, runtime);
    testing::internal::CaptureStdout();
    s.frames(1);
    testing::internal::GetCapturedStdout();
    core::Vec3 hand = runtime->bones[5].tip;
    // Bone 99 does not exist: at a point the nearest part takes it.
    runtime->impulses.push_back({99, {0, 5, 0}, hand, 1});
    s.frames(10);
    EXPECT_TRUE(runtime->impulses.empty());
    float handRise = runtime->bones[5].physicsPosition.y - 1.6f;
    float legRise = runtime->bones[9].physicsPosition.y - 0.55f;
    EXPECT_GT(handRise, 0.05f);
    EXPECT_LT(std::fabs(legRise), handRise);
}

} // namespace
} // namespace quorlan::physics
