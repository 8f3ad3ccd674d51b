#include "platform/ActionTriggers.h"

#include "tests/platform/InputTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorlan::input {
namespace {

using P = ActionPhase;
using test::makeChord;
using test::makeTrigger;

InputTrigger holdRepeating(float time) {
    InputTrigger t = makeTrigger(TriggerKind::Hold, time);
    t.oneShot = false;
    return t;
}

InputTrigger pulse(float time, std::int32_t limit, bool atStart) {
    InputTrigger t = makeTrigger(TriggerKind::Pulse, time);
    t.limit = limit;
    t.atStart = atStart;
    return t;
}

InputTrigger withThreshold(InputTrigger t, float threshold) {
    t.threshold = threshold;
    return t;
}

struct Step {
    float value; // in x
    P expected;
    std::optional<P> aim =
        std::nullopt; // the phase of "Aim" that chords read; none: no such action
};

// Every kind over a scripted sequence of values; the time steps are binary fractions, so timers
// land exactly on their limits.
TEST(ActionTriggers, EveryKindOverScriptedSequences) {
    struct Case {
        const char* name;
        std::vector<InputTrigger> triggers;
        float dt;
        std::vector<Step> steps;
        float defaultThreshold = 0.5f;
    };
    const P N = P::None, O = P::Ongoing, T = P::Triggered;
    const std::vector<Case> cases = {
        {"down", {makeTrigger(TriggerKind::Down)}, 0.125f, {{0, N}, {0.5f, T}, {1, T}, {0.49f, N}}},
        {"pressed",
         {makeTrigger(TriggerKind::Pressed)},
         0.125f,
         {{0, N}, {1, T}, {1, N}, {0, N}, {1, T}}},
        {"released",
         {makeTrigger(TriggerKind::Released)},
         0.125f,
         {{0, N}, {1, O}, {1, O}, {0, T}, {0, N}}},
        {"hold one-shot: ongoing for the hold time, triggered once, then none while held",
         {makeTrigger(TriggerKind::Hold, 0.5f)},
         0.125f,
         {{1, O}, {1, O}, {1, O}, {1, T}, {1, N}, {1, N}, {0, N}, {1, O}}},
        {"hold repeating",
         {holdRepeating(0.5f)},
         0.125f,
         {{1, O}, {1, O}, {1, O}, {1, T}, {1, T}, {1, T}, {0, N}}},
        {"hold and release after 1.25 s, then after 0.5 s",
         {makeTrigger(TriggerKind::HoldAndRelease, 1.0f)},
         0.25f,
         {{1, O}, {1, O}, {1, O}, {1, O}, {1, O}, {0, T}, {1, O}, {1, O}, {0, N}}},
        {"tap released in time, then held too long",
         {makeTrigger(TriggerKind::Tap, 0.25f)},
         0.125f,
         {{1, O}, {0, T}, {1, O}, {1, O}, {1, N}, {0, N}}},
        {"pulse with limit 3",
         {pulse(0.25f, 3, true)},
         0.125f,
         {{1, T}, {1, O}, {1, T}, {1, O}, {1, T}, {1, N}, {1, N}, {0, N}, {1, T}}},
        {"pulse without limit, not at start",
         {pulse(0.25f, 0, false)},
         0.125f,
         {{1, O}, {1, O}, {1, T}, {1, O}, {1, T}, {1, O}, {1, T}}},
        {"chord alone follows the other action",
         {makeChord("Aim")},
         0.125f,
         {{1, N, N}, {0, T, T}, {1, N, O}, {0, T, T}}},
        {"chord on a missing action is never met", {makeChord("Missing")}, 0.125f, {{1, N, T}}},
        {"chord with down",
         {makeChord("Aim"), makeTrigger(TriggerKind::Down)},
         0.125f,
         {{1, O, N}, {0, N, N}, {1, T, T}, {0, N, T}, {1, O, std::nullopt}}},
        {"empty list: default threshold", {}, 0.125f, {{0.5f, T}, {0.49f, N}, {0.5f, T}}},
        {"empty list: axis threshold", {}, 0.125f, {{1e-4f, T}, {0, N}}, 1e-4f},
        {"threshold 0 still needs 1e-4",
         {withThreshold(makeTrigger(TriggerKind::Down), 0)},
         0.125f,
         {{0, N}, {1e-3f, T}}},
        {"kind outside the table", {makeTrigger(static_cast<TriggerKind>(9))}, 0.125f, {{1, N}}},
        {"best of several",
         {makeTrigger(TriggerKind::Pressed), makeTrigger(TriggerKind::Released)},
         0.125f,
         {{1, T}, {1, O}, {0, T}, {0, N}}},
    };
    for (const Case& c : cases) {
        TriggerState state = TriggerState::sized(c.triggers.size());
        std::optional<P> aim;
        const ActionPhaseLookup lookup = [&](std::string_view name) -> std::optional<P> {
            return name == "Aim" ? aim : std::nullopt;
        };
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            aim = step.aim;
            EXPECT_EQ(evaluateTriggers(c.triggers, {step.value, 0, 0}, state, c.dt,
                                       c.defaultThreshold, lookup),
                      step.expected)
                << c.name << ", step " << i;
        }
    }
}

TEST(ActionTriggers, MagnitudeIsTheWholeVector) {
    TriggerState state = TriggerState::sized(1);
    const std::vector<InputTrigger> down = {makeTrigger(TriggerKind::Down)};
    EXPECT_EQ(evaluateTriggers(down, {0.3f, 0.4f, 0}, state, 0.1f, 0.5f, {}), P::Triggered);
    EXPECT_EQ(evaluateTriggers(down, {0.3f, 0.3f, 0}, state, 0.1f, 0.5f, {}), P::None);
}

} // namespace
} // namespace quorlan::input
