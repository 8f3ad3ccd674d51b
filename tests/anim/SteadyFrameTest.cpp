// Steady frames allocate nothing: the keyframe system keeps its bindings and the capacity of its
// lists of direct writes, marks and writes by path; animators keep their matrices and channel
// maps, state machines their parameter entries. (One program holds the counting operator new.)
#include "anim/Animator.h"
#include "anim/AnimatorStateMachine.h"
#include "anim/KeyframeAnimationSystem.h"

#include "Gadget.h"
#include "Skeleton.h"
#include "ecs/World.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace quorlan::anim {
namespace {

KeyframeCurve curveOn(const char* component, const char* property, std::int32_t channel) {
    KeyframeCurve c;
    c.component = component;
    c.property = property;
    c.channel = channel;
    c.setKey(0, 0, KeyInterpolation::Bezier);
    c.setKey(1, 5, KeyInterpolation::Bezier);
    c.setKey(2, -1, KeyInterpolation::Bezier);
    return c;
}

TEST(KeyframeSteadyFrame, AllocatesNothing) {
    test::registerGadget();
    ecs::World world;
    for (int i = 0; i < 50; ++i) {
        ecs::Entity e = world.createEntity("animado");
        world.registry().emplace<test::Gadget>(e.id).points.resize(2);
        KeyframeAnimation& a = world.registry().emplace<KeyframeAnimation>(e.id);
        a.curves = {curveOn("Transform", "position", 0), curveOn("Transform", "rotation", 1),
                    curveOn("Gadget", "speed", 0),       curveOn("Gadget", "gain", 0),
                    curveOn("Gadget", "points/1/at", 2), curveOn("KeyframeAnimation", "fps", 0)};
        a.bumpRevision();
    }
    KeyframeAnimationSystem system;
    {
        // The first frame binds, and the counter sees it.
        quorlan::test::AllocationCounter allocations;
        system.update(world, 1.0f / 60);
        EXPECT_GT(allocations.count(), 0u);
    }
    for (int frame = 0; frame < 2; ++frame) {
        system.update(world, 1.0f / 60);
    }
    quorlan::test::AllocationCounter allocations;
    for (int frame = 0; frame < 30; ++frame) {
        system.update(world, 1.0f / 60);
    }
    EXPECT_EQ(allocations.count(), 0u);
    // The frames did write: the values moved.
    EXPECT_NE(world.registry().get<ecs::Transform>(ecs::EntityId{0}).position.x, 0);
}

// A warm animator allocates nothing per frame, whether it plays one clip or blends two, and the
// state machine and blend weights of a controller frame allocate nothing either once a trigger's
// entry exists.
TEST(AnimatorSteadyFrame, AllocatesNothing) {
    asset::ModelData model = quorlan::test::chainModel(5, 2);
    for (float phase : {0.0f, 1.0f}) {
        asset::AnimationClip clip;
        clip.duration = 1;
        for (std::int32_t node = 0; node < 5; ++node) {
            clip.channels.push_back(quorlan::test::moveAndTurn(node, {phase, 1, 0}, 1));
        }
        model.animations.push_back(clip);
    }
    Animator single(model);
    single.play(0, true);
    Animator blended(model);
    const ClipSample samples[] = {{0, 0.2f, 0.6f}, {1, 0.7f, 0.4f}, {-1, 0, 0.1f}};
    blended.evaluateBlend(samples, 3);

    ecs::AnimatorController controller;
    controller.parameters = {{"velocidad", ecs::AnimatorParameterType::Float, 0},
                             {"saltar", ecs::AnimatorParameterType::Trigger, 0}};
    ecs::AnimatorState line;
    line.motion = ecs::AnimatorMotion::Blend1D;
    line.children.resize(4);
    for (std::size_t i = 0; i < 4; ++i) {
        line.children[i].threshold = static_cast<float>(3 - i);
    }
    ecs::AnimatorState plane = line;
    plane.motion = ecs::AnimatorMotion::Blend2D;
    for (std::size_t i = 0; i < 4; ++i) {
        plane.children[i].position = {static_cast<float>(i % 2), static_cast<float>(i / 2)};
    }
    controller.states = {line, plane};
    ecs::AnimatorTransition there;
    there.from = 0;
    there.to = 1;
    there.conditions = {{"saltar", ecs::ConditionMode::If, 0}};
    ecs::AnimatorTransition back;
    back.from = 1;
    back.to = 0;
    back.conditions = {{"velocidad", ecs::ConditionMode::Greater, 0.5f}};
    controller.transitions = {there, back};
    AnimatorStateMachine machine;
    std::vector<float> weights;
    auto frame = [&](int i) {
        single.advance(1.0f / 60);
        blended.evaluateBlend(samples, 3);
        machine.stateTime += 1.0f / 60;
        machine.parameters.find("saltar")->second = static_cast<float>(i % 2);
        machine.parameters.find("velocidad")->second = static_cast<float>(i % 3) * 0.4f;
        machine.update(controller, 1);
        BlendTree::computeWeights(controller.states[static_cast<std::size_t>(machine.state)],
                                  machine.findParameter(controller, "velocidad"), 0.5f, weights);
    };
    machine.parameters["saltar"] = 1;
    machine.parameters["velocidad"] = 0;
    for (int i = 0; i < 4; ++i) {
        frame(i);
    }
    std::int32_t entered = 0;
    quorlan::test::AllocationCounter allocations;
    for (int i = 0; i < 120; ++i) {
        const std::int32_t before = machine.state;
        frame(i);
        entered += machine.state != before ? 1 : 0;
    }
    EXPECT_EQ(allocations.count(), 0u);
    // The frames did work: states changed and the pose moved.
    EXPECT_GT(entered, 10);
    EXPECT_NE(single.localMatrices[1], model.nodes[1].matrix);
}

} // namespace
} // namespace quorlan::anim
