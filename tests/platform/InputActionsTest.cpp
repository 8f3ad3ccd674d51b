#include "platform/InputActions.h"

#include "platform/DefaultActionSet.h"
#include "platform/InputState.h"
#include "platform/VirtualKeys.h"
#include "tests/platform/InputTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorlan::input {
namespace {

using P = ActionPhase;
using test::makeChord;
using test::makeTrigger;
namespace vk = platform::vk;
using platform::InputState;

constexpr std::uint16_t kKeyC = vk::A + 2;
constexpr std::uint16_t kKeyD = vk::A + 3;
constexpr std::uint16_t kKeyE = vk::A + 4;
constexpr std::uint16_t kKeyR = vk::A + 17;
constexpr std::uint16_t kKeyS = vk::A + 18;
constexpr std::uint16_t kKeyW = vk::A + 22;

// An action set, its run-time object with play started, and an input state driven by hand.
struct Rig {
    InputActions actions;
    InputState input;

    explicit Rig(const InputActionSet& set) {
        actions.initialize(set);
        actions.resetForPlay();
    }
    void hold(std::uint16_t key) { test::setKey(input, key, true); }
    void release(std::uint16_t key) { test::setKey(input, key, false); }
    // One main-loop iteration: the actions read the frame, then the edges clear.
    void frame(float dt = 0.125f) {
        actions.update(&input, dt);
        input.beginFrame();
    }
    const ActionState& state(std::string_view name) const {
        const ActionState* found = actions.findAction(name);
        if (found == nullptr) {
            throw std::logic_error("no action " + std::string(name));
        }
        return *found;
    }
};

MappingContext context(const char* name, std::int32_t priority = 0) {
    MappingContext c;
    c.name = name;
    c.priority = priority;
    return c;
}

TEST(InputActions, OppositeDirectionsCancel) {
    Rig rig(defaultActionSet());
    rig.hold(kKeyW);
    rig.frame();
    EXPECT_EQ(rig.state("Move").value, (core::Vec3{0, 1, 0}));
    rig.hold(kKeyS);
    rig.frame();
    EXPECT_EQ(rig.state("Move").value, (core::Vec3{0, 0, 0}));
    rig.release(kKeyS);
    rig.hold(kKeyD);
    rig.frame();
    EXPECT_EQ(rig.state("move").value, (core::Vec3{1, 1, 0})); // names ignore case
}

TEST(InputActions, AccumulateSumsTheMappings) {
    struct Case {
        const char* name;
        bool accumulate;
        float expected;
    };
    const Case cases[] = {{"strongest only", false, 1.0f}, {"accumulated", true, 2.0f}};
    for (const Case& c : cases) {
        InputActionSet set;
        set.addAction("Push", ActionValueType::Axis1D, "");
        set.actions[0].accumulate = c.accumulate;
        MappingContext& walk = set.contexts.emplace_back(context("Default"));
        walk.addMapping("Push", "D");
        walk.addMapping("Push", "Right");
        Rig rig(set);
        rig.hold(kKeyD);
        rig.hold(vk::Right);
        rig.frame();
        EXPECT_EQ(rig.state("Push").value.x, c.expected) << c.name;
    }
}

TEST(InputActions, BoolActionPhasesEventsAndTimes) {
    Rig rig(defaultActionSet());
    rig.hold(vk::Space);
    rig.frame(0.25f);
    const ActionState& jump = rig.state("Jump");
    EXPECT_EQ(jump.value, (core::Vec3{1, 0, 0}));
    EXPECT_EQ(jump.phase, P::Triggered);
    EXPECT_EQ(jump.events, ActionEvent::Started | ActionEvent::Triggered);
    EXPECT_EQ(jump.elapsed, 0.0f);
    EXPECT_EQ(jump.triggeredTime, 0.0f);

    rig.frame(0.25f);
    EXPECT_EQ(jump.events, ActionEvent::Triggered);
    EXPECT_EQ(jump.elapsed, 0.25f);
    EXPECT_EQ(jump.triggeredTime, 0.25f);

    rig.release(vk::Space);
    rig.frame(0.25f);
    EXPECT_EQ(jump.phase, P::None);
    EXPECT_EQ(jump.events, ActionEvent::Completed);
    EXPECT_EQ(jump.value, (core::Vec3{}));
    EXPECT_EQ(jump.elapsed, 0.0f);

    rig.frame(0.25f);
    EXPECT_EQ(jump.events, 0);
}

TEST(InputActions, ActionHoldTriggerOnceThenCompletesOrCancels) {
    InputActionSet set;
    set.addAction("Charge", ActionValueType::Bool, "");
    set.actions[0].triggers = {makeTrigger(TriggerKind::Hold, 0.5f)};
    set.contexts.emplace_back(context("Default")).addMapping("Charge", "C");
    Rig rig(set);
    const ActionState& charge = rig.state("Charge");

    rig.hold(kKeyC);
    struct Expect {
        P phase;
        std::uint8_t events;
    };
    const Expect held[] = {{P::Ongoing, ActionEvent::Started | ActionEvent::Ongoing},
                           {P::Ongoing, ActionEvent::Ongoing},
                           {P::Ongoing, ActionEvent::Ongoing},
                           {P::Triggered, ActionEvent::Triggered},
                           {P::None, ActionEvent::Completed},
                           {P::None, 0}};
    for (const Expect& e : held) {
        rig.frame();
        EXPECT_EQ(charge.phase, e.phase);
        EXPECT_EQ(charge.events, e.events);
        EXPECT_EQ(charge.value.x, 1.0f); // the key is held, whatever the phase
    }
    rig.release(kKeyC);
    rig.frame();
    rig.hold(kKeyC);
    rig.frame();
    rig.frame();
    rig.release(kKeyC);
    rig.frame();
    EXPECT_EQ(charge.phase, P::None);
    EXPECT_EQ(charge.events, ActionEvent::Canceled);
}

TEST(InputActions, ChordMappingFollowsTheOtherActionOneFrameLater) {
    InputActionSet set;
    set.addAction("Special", ActionValueType::Bool, "");
    set.addAction("Aim", ActionValueType::Bool, "");
    MappingContext& walk = set.contexts.emplace_back(context("Default"));
    walk.addMapping("Aim", "Mouse Right");
    walk.addMapping("Special", "Q");
    walk.mappings.back().triggers = {makeChord("Aim")};
    Rig rig(set);

    test::setMouseButton(rig.input, 1, true);
    rig.frame();
    EXPECT_EQ(rig.state("Aim").phase, P::Triggered);
    EXPECT_EQ(rig.state("Special").phase, P::None); // reads the previous frame's Aim
    rig.frame();
    EXPECT_EQ(rig.state("Special").phase, P::Triggered); // Q itself is not held
    EXPECT_EQ(rig.state("Special").value.x, 1.0f);
    test::setMouseButton(rig.input, 1, false);
    rig.frame();
    EXPECT_EQ(rig.state("Special").phase, P::Triggered);
    rig.frame();
    EXPECT_EQ(rig.state("Special").phase, P::None);
}

TEST(InputActions, ActionChordsReadThisFrameForEarlierActions) {
    struct Case {
        const char* name;
        bool chordFirst;
        P firstFrame;
    };
    const Case cases[] = {{"chord after Aim", false, P::Triggered},
                          {"chord before Aim", true, P::None}};
    for (const Case& c : cases) {
        InputActionSet set;
        if (!c.chordFirst) {
            set.addAction("Aim", ActionValueType::Bool, "");
        }
        set.addAction("Snipe", ActionValueType::Bool, "");
        set.actions.back().triggers = {makeChord("Aim")};
        if (c.chordFirst) {
            set.addAction("Aim", ActionValueType::Bool, "");
        }
        set.contexts.emplace_back(context("Default")).addMapping("Aim", "Mouse Right");
        Rig rig(set);
        test::setMouseButton(rig.input, 1, true);
        rig.frame();
        EXPECT_EQ(rig.state("Snipe").phase, c.firstFrame) << c.name;
        rig.frame();
        EXPECT_EQ(rig.state("Snipe").phase, P::Triggered) << c.name;
    }
}

TEST(InputActions, ConsumedControlsAcrossContexts) {
    struct Activation {
        const char* name;
        std::int32_t priority;
    };
    struct Case {
        const char* name;
        std::vector<Activation> activations; // in activation order
        bool firstConsumes;
        float first;  // "First", bound to Space in "One"
        float second; // "Second", bound to Space in "Two"
    };
    const Case cases[] = {
        {"higher priority reads the key", {{"Two", 0}, {"One", 5}}, true, 1, 0},
        {"lower priority reads nothing", {{"One", 0}, {"Two", 5}}, true, 0, 1},
        {"equal priority: newest first", {{"One", 0}, {"Two", 0}}, true, 0, 1},
        {"equal priority: newest first again", {{"Two", 0}, {"One", 0}}, true, 1, 0},
        {"an action that does not consume", {{"Two", 0}, {"One", 5}}, false, 1, 1},
    };
    for (const Case& c : cases) {
        InputActionSet set;
        set.addAction("First", ActionValueType::Axis1D, "");
        set.actions.back().consumeInput = c.firstConsumes;
        set.addAction("Second", ActionValueType::Axis1D, "");
        set.contexts.emplace_back(context("One")).addMapping("First", "Space");
        set.contexts.emplace_back(context("Two")).addMapping("Second", "Space");
        Rig rig(set);
        rig.actions.clearMappingContexts();
        for (const Activation& a : c.activations) {
            ASSERT_TRUE(rig.actions.addMappingContext(a.name, a.priority)) << c.name;
        }
        rig.hold(vk::Space);
        rig.frame();
        EXPECT_EQ(rig.state("First").value.x, c.first) << c.name;
        EXPECT_EQ(rig.state("Second").value.x, c.second) << c.name;
    }
}

TEST(InputActions, AContextNeverBlocksItsOwnControls) {
    InputActionSet set;
    set.addAction("First", ActionValueType::Bool, "");
    set.addAction("Second", ActionValueType::Bool, "");
    MappingContext& walk = set.contexts.emplace_back(context("Default"));
    walk.addMapping("First", "Space");
    walk.addMapping("Second", "Space");
    Rig rig(set);
    rig.hold(vk::Space);
    rig.frame();
    EXPECT_EQ(rig.state("First").phase, P::Triggered);
    EXPECT_EQ(rig.state("Second").phase, P::Triggered);
}

TEST(InputActions, BuiltInFlightTakesTheKeysFromWalking) {
    Rig rig(defaultActionSet());
    ASSERT_TRUE(rig.actions.addMappingContext("Vuelo"));
    rig.hold(kKeyW);
    rig.hold(kKeyE);
    rig.frame();
    EXPECT_EQ(rig.state("Fly").value, (core::Vec3{0, 1, 1}));
    EXPECT_EQ(rig.state("Move").value, (core::Vec3{})); // W went to Vuelo first
    EXPECT_EQ(rig.state("Interact").phase, P::None);    // and so did E
}

TEST(InputActions, BuiltInLookScalesAndDropsVerticalXrLook) {
    Rig rig(defaultActionSet());
    rig.input.mouseDeltaX = 10;
    rig.input.mouseDeltaY = -20; // up
    rig.frame();
    EXPECT_NEAR(rig.state("Look").value.x, 1.0f, 1e-6);
    EXPECT_NEAR(rig.state("Look").value.y, 2.0f, 1e-6);

    rig.input.setAxis(6, 0.6f); // the right stick at full length, past the dead zone
    rig.input.setAxis(7, 0.8f);
    rig.frame();
    EXPECT_NEAR(rig.state("Look").value.x, 0.36f, 1e-6);
    EXPECT_EQ(rig.state("Look").value.y, 0.0f);
}

TEST(InputActions, PressedMappingStopsContributingWhilePlainMappingGoesOn) {
    InputActionSet set;
    set.addAction("Push", ActionValueType::Axis1D, "");
    set.actions[0].accumulate = true;
    MappingContext& walk = set.contexts.emplace_back(context("Default"));
    walk.addMapping("Push", "E");
    walk.mappings.back().triggers = {makeTrigger(TriggerKind::Pressed)};
    walk.addMapping("Push", "R");
    Rig rig(set);
    rig.hold(kKeyE);
    rig.hold(kKeyR);
    rig.frame();
    EXPECT_EQ(rig.state("Push").value.x, 2.0f);
    rig.frame();
    EXPECT_EQ(rig.state("Push").value.x, 1.0f);
    EXPECT_EQ(rig.state("Push").phase, P::Triggered);
}

TEST(InputActions, ActionTriggerIsLoweredToItsMappingsPhase) {
    InputActionSet set;
    set.addAction("Use", ActionValueType::Bool, "");
    set.actions[0].triggers = {makeTrigger(TriggerKind::Down)};
    MappingContext& walk = set.contexts.emplace_back(context("Default"));
    walk.addMapping("Use", "E");
    walk.mappings.back().triggers = {makeTrigger(TriggerKind::Pressed)};
    Rig rig(set);
    rig.hold(kKeyE);
    rig.frame();
    EXPECT_EQ(rig.state("Use").phase, P::Triggered);
    rig.frame();
    EXPECT_EQ(rig.state("Use").phase, P::None);
    rig.frame();
    EXPECT_EQ(rig.state("Use").phase, P::None);
}

TEST(InputActions, WithoutInputStateEverythingReadsZero) {
    InputActionSet set = defaultActionSet();
    set.addAction("Charge", ActionValueType::Bool, "");
    set.actions.back().triggers = {makeTrigger(TriggerKind::Hold, 10.0f)};
    set.contexts[0].addMapping("Charge", "C");
    Rig rig(set);
    rig.hold(vk::Space);
    rig.hold(kKeyC);
    rig.frame();
    ASSERT_EQ(rig.state("Jump").phase, P::Triggered);
    ASSERT_EQ(rig.state("Charge").phase, P::Ongoing);

    rig.actions.update(nullptr, 0.125f);
    EXPECT_EQ(rig.state("Jump").phase, P::None);
    EXPECT_EQ(rig.state("Jump").events, ActionEvent::Completed);
    EXPECT_EQ(rig.state("Charge").events, ActionEvent::Canceled);
    for (const ActionState& state : rig.actions.actionStates()) {
        EXPECT_EQ(state.value, core::Vec3{});
    }
}

TEST(InputActions, ActionOutsideActiveContextsStaysIdle) {
    Rig rig(defaultActionSet()); // "Vuelo" is not active at start
    rig.hold(kKeyW);
    rig.frame();
    EXPECT_EQ(rig.state("Fly").phase, P::None);
    EXPECT_EQ(rig.state("Fly").value, core::Vec3{});
    EXPECT_EQ(rig.actions.findAction("NoSuchAction"), nullptr);
}

TEST(InputActions, InstallZeroesStatesWhileRebindingOnlyRestartsTriggers) {
    Rig rig(defaultActionSet());
    rig.hold(vk::Space);
    rig.hold(kKeyE);
    rig.frame();
    EXPECT_EQ(rig.state("Interact").phase, P::Triggered);
    rig.frame();
    EXPECT_EQ(rig.state("Interact").phase, P::None); // Pressed: once per press

    ASSERT_TRUE(rig.actions.rebindKey("Default", "Jump", 1, "Gamepad B"));
    EXPECT_EQ(rig.state("Jump").phase, P::Triggered); // the state survives the rebuild
    rig.frame();
    EXPECT_EQ(rig.state("Interact").phase, P::Triggered); // E still held: fires again

    rig.actions.initialize(defaultActionSet());
    EXPECT_EQ(rig.state("Jump").phase, P::None);
    EXPECT_EQ(rig.state("Jump").value, core::Vec3{});
}

TEST(InputActions, UnresolvedNamesAreSkipped) {
    InputActionSet set;
    set.addAction("Jump", ActionValueType::Bool, "");
    MappingContext& walk = set.contexts.emplace_back(context("Default"));
    walk.addMapping("Nowhere", "Space");
    walk.addMapping("Jump", "NoSuchKey");
    walk.addMapping("Jump", "Space");
    Rig rig(set);
    rig.hold(vk::Space);
    rig.frame();
    EXPECT_EQ(rig.state("Jump").phase, P::Triggered);
}

} // namespace
} // namespace quorlan::input
