#include "anim/AnimatorControllerFile.h"

#include "anim/AssetIdentity.h"
#include "core/Json.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

using namespace quorlan::ecs;
using test::TempDir;

constexpr Uuid kFixedUuid{0x0123456789ab4cdeull, 0x8f0123456789abcdull};
constexpr Uuid kRunClip{0x1111222233334444ull, 0x8555666677778888ull};

// Idle, a 1D locomotion blend and a 2D strafe blend, with one parameter of each kind and
// transitions that use every condition mode and both blend kinds.
AnimatorController locomotion() {
    AnimatorController c;
    c.parameters = {{"velocidad", AnimatorParameterType::Float, 0.5f},
                    {"municion", AnimatorParameterType::Int, 3},
                    {"en_suelo", AnimatorParameterType::Bool, 1},
                    {"saltar", AnimatorParameterType::Trigger, 0}};
    AnimatorState idle;
    idle.name = "Reposo";
    idle.clipName = "idle";
    idle.position = {10, 20};
    AnimatorState move;
    move.name = "Moverse";
    move.motion = AnimatorMotion::Blend1D;
    move.blendParameter = "velocidad";
    move.speed = 1.25f;
    move.loop = false;
    BlendChild walk;
    walk.clipName = "walk";
    walk.threshold = 0.1f;
    BlendChild run;
    run.clip.uuid = kRunClip;
    run.threshold = 1;
    run.speed = 0.8f;
    move.children = {walk, run};
    AnimatorState strafe;
    strafe.name = "Lateral ñ";
    strafe.motion = AnimatorMotion::Blend2D;
    strafe.blendParameter = "x";
    strafe.blendParameterY = "y";
    BlendChild left;
    left.position = {-1, 0};
    strafe.children = {left};
    c.states = {idle, move, strafe};
    AnimatorTransition go;
    go.from = 0;
    go.to = 1;
    go.duration = 0.25f;
    go.conditions = {{"velocidad", ConditionMode::Greater, 0.1f},
                     {"municion", ConditionMode::Equals, 3},
                     {"municion", ConditionMode::NotEquals, 4},
                     {"en_suelo", ConditionMode::If, 0}};
    AnimatorTransition back;
    back.from = 1;
    back.to = 0;
    back.hasExitTime = true;
    back.exitTime = 0.75f;
    back.inertial = false;
    back.syncPhase = true;
    back.conditions = {{"velocidad", ConditionMode::Less, 0.1f},
                       {"saltar", ConditionMode::IfNot, 0}};
    AnimatorTransition any;
    any.from = -1;
    any.to = 2;
    c.transitions = {go, back, any};
    c.defaultState = 0;
    c.entryPosition = {-300, 5};
    return c;
}

std::filesystem::path write(const TempDir& dir, const std::string& text) {
    return dir.write("c.qlanimator", text);
}

TEST(AnimatorControllerFile, WritesTheGoldenFileAndReadsItBack) {
    TempDir dir;
    const AnimatorController controller = locomotion();
    {
        FixedAssetUuid fixed(kFixedUuid);
        ASSERT_TRUE(saveAnimatorController(controller, dir / "Locomocion.qlanimator"));
    }
    const std::string written = TempDir::read(dir / "Locomocion.qlanimator");
    const std::filesystem::path golden = test::fixturePath("anim") / "Locomocion.qlanimator";
    if (std::getenv("QUORLAN_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << written;
    }
    EXPECT_EQ(written, TempDir::read(golden));
    EXPECT_NE(written.back(), '\n');

    AnimatorController read;
    ASSERT_TRUE(loadAnimatorController(golden, read));
    AnimatorController expected = controller;
    expected.uuid = kFixedUuid;
    EXPECT_EQ(read, expected);
}

TEST(AnimatorControllerFile, AClipStateLosesItsBlendFieldsOnTheWayThrough) {
    TempDir dir;
    AnimatorController c;
    c.uuid = kFixedUuid;
    AnimatorState s;
    s.blendParameter = "x";
    s.children.resize(2);
    c.states = {s};
    ASSERT_TRUE(saveAnimatorController(c, dir / "a.qlanimator"));
    AnimatorController read;
    ASSERT_TRUE(loadAnimatorController(dir / "a.qlanimator", read));
    EXPECT_EQ(read.uuid, kFixedUuid);
    ASSERT_EQ(read.states.size(), 1u);
    EXPECT_TRUE(read.states[0].blendParameter.empty());
    EXPECT_TRUE(read.states[0].children.empty());
}

TEST(AnimatorControllerFile, WrittenKeysAndNumberForms) {
    TempDir dir;
    AnimatorController c = locomotion();
    c.states[0].speed = 0.1f;
    c.states[0].position = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    c.transitions.push_back({});
    ASSERT_TRUE(saveAnimatorController(c, dir / "a.qlanimator"));
    const std::string text = TempDir::read(dir / "a.qlanimator");
    const core::json::Json root = *core::json::parse(text);
    EXPECT_EQ(root.size(), 9u);
    EXPECT_EQ(root["states"][0].size(), 6u);
    EXPECT_EQ(root["states"][1].size(), 10u);
    EXPECT_EQ(root["states"][2]["children"][0].size(), 5u);
    EXPECT_EQ(root["transitions"][3].size(), 8u);
    EXPECT_EQ(root["transitions"][3]["conditions"], core::json::Json::array());
    EXPECT_EQ(root["states"][0]["clip"], "");
    EXPECT_EQ(root["states"][1]["children"][1]["clip"], kRunClip.toString());
    EXPECT_NE(text.find("\"speed\": 0.10000000149011612"), std::string::npos);
    EXPECT_NE(text.find("\"speed\": 1.0"), std::string::npos);
    EXPECT_NE(text.find("\"default_state\": 0,"), std::string::npos);
    EXPECT_NE(text.find("\"position\": [\n        null,\n        null\n      ]"),
              std::string::npos);
    EXPECT_NE(text.find("Lateral ñ"), std::string::npos);

    AnimatorController empty;
    ASSERT_TRUE(saveAnimatorController(empty, dir / "b.qlanimator"));
    const std::string emptyText = TempDir::read(dir / "b.qlanimator");
    EXPECT_NE(emptyText.find("\"parameters\": [],"), std::string::npos);
    EXPECT_NE(emptyText.find("\"transitions\": [],"), std::string::npos);
}

TEST(AnimatorControllerFile, AControllerWithoutIdentityGetsANewOneEachSave) {
    TempDir dir;
    const AnimatorController c;
    ASSERT_TRUE(saveAnimatorController(c, dir / "a.qlanimator"));
    ASSERT_TRUE(saveAnimatorController(c, dir / "b.qlanimator"));
    AnimatorController a;
    AnimatorController b;
    ASSERT_TRUE(loadAnimatorController(dir / "a.qlanimator", a));
    ASSERT_TRUE(loadAnimatorController(dir / "b.qlanimator", b));
    EXPECT_TRUE(a.uuid);
    EXPECT_NE(a.uuid, b.uuid);
    EXPECT_EQ(a.uuid.high & 0xF000, 0x4000u);
    EXPECT_EQ(a.uuid.low >> 62, 2u);
    EXPECT_FALSE(c.uuid);
}

TEST(AnimatorControllerFile, WriteFailuresLeaveTheFileAsItWas) {
    TempDir dir;
    const std::filesystem::path target = dir.write("a.qlanimator", "previo");
    AnimatorController c;
    c.states.resize(1);
    c.states[0].name = "mal\xc3";
    std::string error;
    EXPECT_FALSE(saveAnimatorController(c, target, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TempDir::read(target), "previo");

    EXPECT_FALSE(saveAnimatorController(locomotion(), dir / "no/a.qlanimator", &error));
    EXPECT_EQ(error, "no se pudo escribir " + (dir / "no/a.qlanimator").string());
}

TEST(AnimatorControllerFile, UnreadableFilesLeaveTheControllerAsItWas) {
    struct Case {
        const char* label;
        const char* text; // null: no file
        const char* prefix;
    };
    const std::vector<Case> cases = {
        {"missing file", nullptr, "no se pudo abrir "},
        {"array", "[1, 2]", "JSON danado en "},
        {"trailing comma", "{\"states\": [],}", "JSON danado en "},
        {"comment", "{} // nota", "JSON danado en "},
        {"text after the brace", "{} x", "JSON danado en "},
        {"empty", "", "JSON danado en "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::filesystem::path path =
            c.text == nullptr ? dir / "c.qlanimator" : write(dir, c.text);
        AnimatorController controller = locomotion();
        std::string error;
        EXPECT_FALSE(loadAnimatorController(path, controller, &error)) << c.label;
        EXPECT_EQ(error, c.prefix + path.string()) << c.label;
        EXPECT_EQ(controller, locomotion()) << c.label;
    }
}

// What the reader makes of tolerated oddities: every case reads successfully.
TEST(AnimatorControllerFile, ReaderToleranceTable) {
    using Check = std::function<void(const AnimatorController&)>;
    struct Case {
        const char* label;
        std::string text;
        Check check;
    };
    const std::string three = R"("states": [{"name": "a"}, {"name": "b"}, {"name": "c"}])";
    const std::vector<Case> cases = {
        {"empty object", "{}",
         [](const AnimatorController& c) { EXPECT_EQ(c, AnimatorController{}); }},
        {"default beyond the states", "{" + three + R"(, "default_state": 7})",
         [](const AnimatorController& c) { EXPECT_EQ(c.defaultState, 2); }},
        {"negative default", "{" + three + R"(, "default_state": -4})",
         [](const AnimatorController& c) { EXPECT_EQ(c.defaultState, 0); }},
        {"default without states", R"({"default_state": 3})",
         [](const AnimatorController& c) { EXPECT_EQ(c.defaultState, 0); }},
        {"fractional default and a bool", "{" + three + R"(, "default_state": 1.9,
            "transitions": [{"from": true, "to": 2.7, "exit_time": false}]})",
         [](const AnimatorController& c) {
             EXPECT_EQ(c.defaultState, 1);
             ASSERT_EQ(c.transitions.size(), 1u);
             EXPECT_EQ(c.transitions[0].from, 1);
             EXPECT_EQ(c.transitions[0].to, 2);
             EXPECT_EQ(c.transitions[0].exitTime, 0);
         }},
        {"transitions out of range",
         R"({"states": [{}, {}], "transitions": [{"from": -1, "to": 1}, {"from": 0, "to": 1},
            {"from": -2, "to": 0}, {"from": 0, "to": -1}, {"from": 0, "to": 2},
            {"from": 1e30, "to": 0}]})",
         [](const AnimatorController& c) {
             ASSERT_EQ(c.transitions.size(), 2u);
             EXPECT_EQ(c.transitions[0].from, -1);
             EXPECT_EQ(c.transitions[1].from, 0);
         }},
        {"enumeration texts compare exactly",
         R"({"parameters": [{"type": "Int"}, {"type": "trigger"}, {"type": 2}],
            "states": [{"motion": "Blend_1d"}, {"motion": "blend_2d"}],
            "transitions": [{"from": 0, "to": 1, "blend": "Crossfade", "duration": -0.5,
                             "conditions": [{"mode": "IF_NOT"}, {"mode": "less"}, 4]},
                            {"from": 0, "to": 1, "blend": "crossfade"}]})",
         [](const AnimatorController& c) {
             EXPECT_EQ(c.parameters[0].type, AnimatorParameterType::Float);
             EXPECT_EQ(c.parameters[1].type, AnimatorParameterType::Trigger);
             EXPECT_EQ(c.parameters[2].type, AnimatorParameterType::Float);
             EXPECT_EQ(c.states[0].motion, AnimatorMotion::Clip);
             EXPECT_EQ(c.states[1].motion, AnimatorMotion::Blend2D);
             EXPECT_TRUE(c.transitions[0].inertial);
             EXPECT_EQ(c.transitions[0].duration, 0);
             ASSERT_EQ(c.transitions[0].conditions.size(), 2u);
             EXPECT_EQ(c.transitions[0].conditions[0].mode, ConditionMode::If);
             EXPECT_EQ(c.transitions[0].conditions[1].mode, ConditionMode::Less);
             EXPECT_FALSE(c.transitions[1].inertial);
         }},
        {"state defaults and positions",
         R"({"states": [{"position": [1, 2, 3]}, {"position": ["a", 2]}, {"position": [1, 2.5]},
                        {"position": [true, 1]}], "entry": 4, "any_state": [7, 8]})",
         [](const AnimatorController& c) {
             EXPECT_EQ(c.states[0].name, "Estado");
             EXPECT_EQ(c.states[0].position, (core::Vec2{0, 0}));
             EXPECT_EQ(c.states[1].position, (core::Vec2{0, 0}));
             EXPECT_EQ(c.states[2].position, (core::Vec2{1, 2.5f}));
             EXPECT_EQ(c.states[3].position, (core::Vec2{0, 0}));
             EXPECT_EQ(c.entryPosition, (core::Vec2{-260, 0}));
             EXPECT_EQ(c.anyStatePosition, (core::Vec2{7, 8}));
         }},
        {"uuid texts",
         R"({"uuid": "ABCDEF01-2345-4678-9ABC-DEF012345678",
            "states": [{"clip": ""}, {"clip": "abcdef01-2345-4678-9abc-def01234567g"},
                       {"clip": "abcdef01-2345-4678-9abc-def012345678"}, {"clip": 5},
                       {"clip": "abcdef0123-45-4678-9abc-def012345678"}]})",
         [](const AnimatorController& c) {
             const Uuid id{0xabcdef0123454678ull, 0x9abcdef012345678ull};
             EXPECT_EQ(c.uuid, id);
             EXPECT_FALSE(c.states[0].clip.uuid);
             EXPECT_FALSE(c.states[1].clip.uuid);
             EXPECT_EQ(c.states[2].clip, (AssetRef{id, kAssetAnimationClip}));
             EXPECT_FALSE(c.states[3].clip.uuid);
             EXPECT_FALSE(c.states[4].clip.uuid);
         }},
        {"a state that is no object takes no index",
         R"({"states": [{"name": "a"}, 5, {"name": "b"}],
            "transitions": [{"from": 0, "to": 1}, {"from": 0, "to": 2}]})",
         [](const AnimatorController& c) {
             ASSERT_EQ(c.states.size(), 2u);
             EXPECT_EQ(c.states[1].name, "b");
             ASSERT_EQ(c.transitions.size(), 1u);
             EXPECT_EQ(c.transitions[0].to, 1);
         }},
        {"values of the wrong kind keep their defaults",
         R"({"parameters": {"a": 1}, "states": [{"name": 3, "loop": 0, "speed": "2",
            "children": [{"speed": null, "threshold": true}], "motion": "blend_1d"}],
            "transitions": [{"from": 0, "to": 0, "has_exit_time": 1, "exit_time": "x",
                             "conditions": {"mode": "less"}}], "uuid": 7})",
         [](const AnimatorController& c) {
             EXPECT_TRUE(c.parameters.empty());
             EXPECT_EQ(c.states[0].name, "Estado");
             EXPECT_TRUE(c.states[0].loop);
             EXPECT_EQ(c.states[0].speed, 1);
             EXPECT_EQ(c.states[0].children[0].speed, 1);
             EXPECT_EQ(c.states[0].children[0].threshold, 1);
             EXPECT_FALSE(c.transitions[0].hasExitTime);
             EXPECT_EQ(c.transitions[0].exitTime, 1);
             EXPECT_TRUE(c.transitions[0].conditions.empty());
             EXPECT_FALSE(c.uuid);
         }},
        {"numbers beyond a float are held at its limit",
         R"({"parameters": [{"default": -1e300}], "states": [{"speed": 1e39}]})",
         [](const AnimatorController& c) {
             EXPECT_EQ(c.parameters[0].defaultValue, -std::numeric_limits<float>::max());
             EXPECT_EQ(c.states[0].speed, std::numeric_limits<float>::max());
         }},
        {"unknown keys and a signature",
         "\xEF\xBB\xBF{\"type\": \"otro\", \"version\": 8, \"extra\": [1]}",
         [](const AnimatorController& c) { EXPECT_EQ(c, AnimatorController{}); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        AnimatorController controller = locomotion();
        std::string error = "untouched";
        ASSERT_TRUE(loadAnimatorController(write(dir, c.text), controller, &error)) << c.label;
        EXPECT_EQ(error, "untouched") << c.label;
        SCOPED_TRACE(c.label);
        c.check(controller);
    }
}

TEST(AnimatorController, RemoveStateRenumbersTheRest) {
    AnimatorController c;
    for (const char* name : {"Idle", "Walk", "Run"}) {
        AnimatorState s;
        s.name = name;
        c.states.push_back(s);
    }
    c.defaultState = 2;
    auto transition = [](std::int32_t from, std::int32_t to) {
        AnimatorTransition t;
        t.from = from;
        t.to = to;
        return t;
    };
    c.transitions = {transition(0, 1), transition(1, 2), transition(2, 0), transition(-1, 2)};
    AnimatorController unchanged = c;
    unchanged.removeState(3);
    unchanged.removeState(-1);
    EXPECT_EQ(unchanged, c);

    c.removeState(1);
    ASSERT_EQ(c.states.size(), 2u);
    EXPECT_EQ(c.states[0].name, "Idle");
    EXPECT_EQ(c.states[1].name, "Run");
    EXPECT_EQ(c.defaultState, 1);
    ASSERT_EQ(c.transitions.size(), 2u);
    EXPECT_EQ(c.transitions[0].from, 1);
    EXPECT_EQ(c.transitions[0].to, 0);
    EXPECT_EQ(c.transitions[1].from, -1);
    EXPECT_EQ(c.transitions[1].to, 1);

    // The default state itself goes: the first state takes over; the last one leaves 0.
    c.removeState(1);
    EXPECT_EQ(c.defaultState, 0);
    c.removeState(0);
    EXPECT_TRUE(c.states.empty());
    EXPECT_EQ(c.defaultState, 0);
    EXPECT_TRUE(c.transitions.empty());
}

} // namespace
} // namespace quorlan::anim
