#include "anim/AnimatorStateMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quorlan::anim {
namespace {

using namespace quorlan::ecs;

AnimatorController states(int count, bool loop = true) {
    AnimatorController c;
    for (int i = 0; i < count; ++i) {
        AnimatorState s;
        s.name = "s" + std::to_string(i);
        s.loop = loop;
        c.states.push_back(s);
    }
    c.parameters = {{"f", AnimatorParameterType::Float, 0.25f},
                    {"n", AnimatorParameterType::Int, 0},
                    {"go", AnimatorParameterType::Trigger, 1},
                    {"other", AnimatorParameterType::Trigger, 0}};
    return c;
}

AnimatorTransition when(std::int32_t from, std::int32_t to,
                        std::vector<AnimatorCondition> conditions = {}) {
    AnimatorTransition t;
    t.from = from;
    t.to = to;
    t.conditions = std::move(conditions);
    return t;
}

AnimatorTransition atExit(std::int32_t from, std::int32_t to, float exitTime) {
    AnimatorTransition t = when(from, to);
    t.hasExitTime = true;
    t.exitTime = exitTime;
    return t;
}

// One call of update: the state time and parameters set before it, and what it should do.
struct Step {
    float stateTime;
    float clipLength;
    std::vector<std::pair<std::string, float>> set;
    bool entered;
    std::int32_t state;
    std::int32_t lastTransition;
    std::vector<std::pair<std::string, float>> after = {}; // parameter values afterwards
};

struct Scenario {
    const char* label;
    AnimatorController controller;
    std::int32_t start; // the state to begin in, -1 for none entered yet
    std::vector<Step> steps;
};

TEST(AnimatorStateMachine, StepTable) {
    const AnimatorCondition goIf{"go", ConditionMode::If, 0};
    const AnimatorCondition fBig{"f", ConditionMode::Greater, 1};

    AnimatorController defaultBeyond = states(3);
    defaultBeyond.defaultState = 5;
    AnimatorController negativeDefault = states(3);
    negativeDefault.defaultState = -2;
    negativeDefault.transitions = {when(-1, 1, {fBig})};

    AnimatorController anyIntoCurrent = states(2);
    anyIntoCurrent.transitions = {when(-1, 0, {fBig}), when(0, 0, {fBig})};

    AnimatorController firstInList = states(3);
    firstInList.transitions = {when(-1, 2, {fBig}), when(0, 1, {fBig})};

    AnimatorController exitLooping = states(2);
    exitLooping.transitions = {atExit(0, 1, 0.75f)};
    AnimatorController exitOnce = states(2, false);
    exitOnce.transitions = {atExit(0, 1, 0.75f)};
    AnimatorController exitWhole = states(2);
    exitWhole.transitions = {atExit(0, 1, 1.5f)};
    AnimatorController noLengthLooping = states(2);
    noLengthLooping.transitions = {atExit(0, 1, 0.5f), atExit(0, 1, 1.0f)};
    AnimatorController noLengthOnce = states(2, false);
    noLengthOnce.transitions = {atExit(0, 1, 1.0f)};
    AnimatorController exitThenCondition = states(2, false);
    exitThenCondition.transitions = {atExit(0, 1, 0.5f)};
    exitThenCondition.transitions[0].conditions = {fBig};

    AnimatorController never = states(2);
    never.transitions = {when(0, 1)};

    AnimatorController badTarget = states(2);
    badTarget.transitions = {when(0, 2, {fBig}), when(0, -1, {fBig}), when(0, 1, {fBig})};

    AnimatorController equals = states(2);
    equals.transitions = {when(0, 1, {{"f", ConditionMode::Equals, 2}})};
    AnimatorController notEquals = states(2);
    notEquals.transitions = {when(0, 1, {{"f", ConditionMode::NotEquals, 2}})};
    AnimatorController lessAndUnknownMode = states(2);
    lessAndUnknownMode.transitions = {
        when(0, 1, {{"f", ConditionMode::Less, 0}, {"f", static_cast<ConditionMode>(9), 0}})};

    AnimatorController triggers = states(3);
    triggers.transitions = {when(0, 1, {goIf, {"other", ConditionMode::If, 0}}),
                            when(0, 2, {goIf, {"f", ConditionMode::IfNot, 0}})};

    AnimatorController undeclared = states(2);
    undeclared.transitions = {when(0, 1, {{"nada", ConditionMode::IfNot, 0}})};

    const std::vector<Scenario> scenarios = {
        {"no states", states(0), 4, {{0, 1, {}, false, -1, -1}}},
        {"default beyond the states",
         defaultBeyond,
         -1,
         {{0, 1, {}, true, 2, -1}, {0, 1, {}, false, 2, -1}}},
        {"negative default, no transition on entry",
         negativeDefault,
         -1,
         {{0, 1, {{"f", 5}}, true, 0, -1}, {0, 1, {}, true, 1, 0}}},
        {"an out-of-range state re-enters the default",
         defaultBeyond,
         3,
         {{1, 1, {}, true, 2, -1}}},
        {"any state never into the current one, a self transition restarts",
         anyIntoCurrent,
         0,
         {{0.5f, 1, {{"f", 5}}, true, 0, 1}}},
        {"the first passing transition in the list wins",
         firstInList,
         0,
         {{0, 1, {{"f", 5}}, true, 2, 0}}},
        {"exit time on a looping state compares the fraction",
         exitLooping,
         0,
         {{1.4f, 2, {}, false, 0, -1}, {2.1f, 2, {}, false, 0, -1}, {3.5f, 2, {}, true, 1, 0}}},
        {"exit time on a state that plays once compares the whole time",
         exitOnce,
         0,
         {{1.4f, 2, {}, false, 0, -1}, {2.1f, 2, {}, true, 1, 0}}},
        {"exit time past one compares the whole time",
         exitWhole,
         0,
         {{2.9f, 2, {}, false, 0, -1}, {3.0f, 2, {}, true, 1, 0}}},
        {"no clip length, looping: only an exit time of 1 is reached",
         noLengthLooping,
         0,
         {{7, 0, {}, true, 1, 1}}},
        {"no clip length, playing once: reached at once",
         noLengthOnce,
         0,
         {{0, 0, {}, true, 1, 0}}},
        {"exit time reached, then the conditions",
         exitThenCondition,
         0,
         {{0.4f, 1, {{"f", 5}}, false, 0, -1},
          {0.6f, 1, {{"f", 0}}, false, 0, -1},
          {0.6f, 1, {{"f", 5}}, true, 1, 0}}},
        {"neither exit time nor conditions: never", never, 0, {{100, 1, {}, false, 0, -1}}},
        {"targets outside the states are skipped", badTarget, 0, {{0, 1, {{"f", 5}}, true, 1, 2}}},
        {"equals rounds halves away from zero",
         equals,
         0,
         {{0, 1, {{"f", 2.5f}}, false, 0, -1}, {0, 1, {{"f", 1.5f}}, true, 1, 0}}},
        {"equals within the rounding", equals, 0, {{0, 1, {{"f", 2.4f}}, true, 1, 0}}},
        {"not equals",
         notEquals,
         0,
         {{0, 1, {{"f", 2.4f}}, false, 0, -1}, {0, 1, {{"f", 2.5f}}, true, 1, 0}}},
        {"less, and a mode outside the table passes",
         lessAndUnknownMode,
         0,
         {{0, 1, {{"f", 0}}, false, 0, -1}, {0, 1, {{"f", -1}}, true, 1, 0}}},
        {"only the transition taken consumes its triggers",
         triggers,
         0,
         {{0, 1, {{"go", 1}, {"f", 0}}, true, 2, 1, {{"go", 0}, {"other", 0}}}}},
        {"a rejected transition leaves its trigger set",
         triggers,
         0,
         {{0, 1, {{"go", 1}, {"f", 1}}, false, 0, -1, {{"go", 1}}}}},
        {"a trigger that was never set does not pass",
         triggers,
         0,
         {{0, 1, {{"f", 0}}, false, 0, -1}}},
        {"a name declared nowhere reads 0", undeclared, 0, {{0, 1, {}, true, 1, 0, {{"nada", 0}}}}},
    };
    for (const Scenario& scenario : scenarios) {
        AnimatorStateMachine machine;
        machine.state = scenario.start;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            const std::string label = std::string(scenario.label) + ", step " + std::to_string(i);
            machine.stateTime = step.stateTime;
            for (const auto& [name, value] : step.set) {
                machine.parameters[name] = value;
            }
            EXPECT_EQ(machine.update(scenario.controller, step.clipLength), step.entered) << label;
            EXPECT_EQ(machine.state, step.state) << label;
            EXPECT_EQ(machine.lastTransition, step.lastTransition) << label;
            if (step.entered) {
                EXPECT_EQ(machine.stateTime, 0) << label;
            }
            for (const auto& [name, value] : step.after) {
                EXPECT_EQ(machine.findParameter(scenario.controller, name), value)
                    << label << " " << name;
            }
        }
    }
}

TEST(AnimatorStateMachine, FindParameterFallsBackToTheController) {
    AnimatorController c = states(1);
    c.parameters.push_back({"f", AnimatorParameterType::Float, 9}); // a second "f" is not read
    AnimatorStateMachine machine;
    EXPECT_EQ(machine.findParameter(c, "f"), 0.25f);
    EXPECT_EQ(machine.findParameter(c, "go"), 0); // a trigger's default of 1 is not read
    EXPECT_EQ(machine.findParameter(c, "nada"), 0);
    machine.parameters["go"] = 1;
    machine.parameters["nada"] = 3;
    EXPECT_EQ(machine.findParameter(c, "go"), 1);
    EXPECT_EQ(machine.findParameter(c, "nada"), 3);
}

AnimatorState blend(AnimatorMotion motion, std::vector<float> thresholds,
                    std::vector<core::Vec2> points = {}) {
    AnimatorState s;
    s.motion = motion;
    for (float t : thresholds) {
        BlendChild c;
        c.threshold = t;
        s.children.push_back(c);
    }
    for (core::Vec2 p : points) {
        BlendChild c;
        c.position = p;
        s.children.push_back(c);
    }
    return s;
}

TEST(BlendTree, WeightTable) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    const AnimatorMotion d1 = AnimatorMotion::Blend1D;
    const AnimatorMotion d2 = AnimatorMotion::Blend2D;
    const std::vector<core::Vec2> triangle = {{0, 0}, {1, 0}, {0, 1}};
    struct Case {
        const char* label;
        AnimatorState state;
        float x;
        float y;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"1D between two", blend(d1, {0, 1, 2}), 1.5f, 0, {0, 0.5f, 0.5f}},
        {"1D below the first", blend(d1, {0, 1, 2}), -3, 0, {1, 0, 0}},
        {"1D above the last", blend(d1, {0, 1, 2}), 7, 0, {0, 0, 1}},
        {"1D on a threshold", blend(d1, {0, 1, 2}), 1, 0, {0, 1, 0}},
        {"1D listed out of order", blend(d1, {2, 0, 1}), 1.5f, 0, {0.5f, 0, 0.5f}},
        {"1D two at one threshold", blend(d1, {1, 1}), 1, 0, {1, 0}},
        {"1D the stable order puts the third last", blend(d1, {0, 1, 1}), 1, 0, {0, 0, 1}},
        {"1D thresholds too close give the lower one all",
         blend(d1, {0, 0.5f, 0.5000005f, 1}),
         0.5000003f,
         0,
         {0, 1, 0, 0}},
        {"1D x not a number", blend(d1, {0, 1}), kNan, 0, {0, 0}},
        {"a clip state weighs by threshold",
         blend(AnimatorMotion::Clip, {0, 2}),
         0.5f,
         0,
         {0.75f, 0.25f}},
        {"2D on a child", blend(d2, {}, triangle), 0, 0, {1, 0, 0}},
        {"2D between two", blend(d2, {}, triangle), 0.5f, 0, {0.5f, 0.5f, 0}},
        {"2D inside", blend(d2, {}, triangle), 0.25f, 0.25f, {0.6f, 0.2f, 0.2f}},
        {"2D two children at one point",
         blend(d2, {}, {{1, 1}, {1, 1}, {-1, -1}}),
         1,
         1,
         {0.5f, 0.5f, 0}},
        {"2D a single child", blend(d2, {}, {{3, 3}}), -9, 4, {1}},
        {"no children", blend(d2, {}), 0, 0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<float> weights = BlendTree::computeWeights(c.state, c.x, c.y);
        ASSERT_EQ(weights.size(), c.expected.size()) << c.label;
        for (std::size_t i = 0; i < weights.size(); ++i) {
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6f) << c.label << " child " << i;
        }
    }
}

} // namespace
} // namespace quorlan::anim
