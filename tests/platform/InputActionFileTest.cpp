#include "platform/InputActionFile.h"

#include "platform/DefaultActionSet.h"
#include "platform/InputActions.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlan::input {
namespace {

using test::TempDir;

std::string exampleText() {
    return TempDir::read(test::fixturePath("platform") / "InputActions.json");
}

// A set that parsing must leave alone.
InputActionSet sentinel() {
    InputActionSet set;
    set.addAction("Sentinel", ActionValueType::Axis3D, "untouched");
    return set;
}

// One modifier or trigger object inside an otherwise valid file.
std::string withModifier(const std::string& modifier) {
    return R"({"actions": [{"name": "A", "modifiers": [)" + modifier + "]}]}";
}
std::string withTrigger(const std::string& trigger) {
    return R"({"actions": [{"name": "A", "triggers": [)" + trigger + "]}]}";
}

TEST(InputActionFile, ExampleFileRoundTripsByteForByte) {
    const std::string text = exampleText();
    ASSERT_FALSE(text.empty());
    InputActionSet set;
    ASSERT_TRUE(parseInputActions(text, set));
    ASSERT_EQ(set.actions.size(), 1u);
    EXPECT_EQ(set.actions[0].description, "Saltar");
    ASSERT_EQ(set.contexts.size(), 1u);
    const MappingContext& context = set.contexts[0];
    ASSERT_EQ(context.mappings.size(), 2u);
    EXPECT_TRUE(context.mappings[0].playerMappable);
    EXPECT_FALSE(context.mappings[1].playerMappable);
    ASSERT_EQ(context.mappings[1].triggers.size(), 1u);
    EXPECT_EQ(context.mappings[1].triggers[0].kind, TriggerKind::Pressed);

    EXPECT_EQ(serializeInputActions(set), text);

    TempDir dir;
    const auto path = InputActions::filePath(dir.path() / "ProjectSettings");
    EXPECT_EQ(path.filename(), "InputActions.json");
    ASSERT_TRUE(InputActions::save(path, set)); // creates ProjectSettings
    EXPECT_EQ(TempDir::read(path), text);
    EXPECT_EQ(InputActions::load(path), set);
}

TEST(InputActionFile, UnreadableOrRejectedFilesGiveTheBuiltInSet) {
    struct Case {
        const char* name;
        const char* text; // null: no file at all
    };
    const Case cases[] = {
        {"missing file", nullptr},
        {"empty file", ""},
        {"array at the top", "[]"},
        {"not JSON", "actions:"},
        {"comment", "{} // note"},
        {"trailing garbage", "{} x"},
        {"invalid UTF-8 in a string", "{\"actions\": [{\"name\": \"\xC3\x28\"}]}"},
        {"mistyped member", R"({"actions": [{"accumulate": "true"}]})"},
    };
    const InputActionSet builtIn = defaultActionSet();
    for (const Case& c : cases) {
        TempDir dir;
        const auto path = dir / "InputActions.json";
        if (c.text != nullptr) {
            dir.write("InputActions.json", c.text);
        }
        EXPECT_EQ(InputActions::load(path), builtIn) << c.name;
    }
}

TEST(InputActionFile, AcceptedShapes) {
    InputActionSet set = sentinel();
    ASSERT_TRUE(parseInputActions("{}", set)); // empty object: an empty set, not the built-in one
    EXPECT_TRUE(set.actions.empty());
    EXPECT_TRUE(set.contexts.empty());

    ASSERT_TRUE(parseInputActions("\xEF\xBB\xBF{\"format\": 7, \"version\": \"x\"}", set));

    const char* text = R"({
        "actions": [3, {"type": "VeCtOr3"}, {"type": "axis2"}, {"type": "int"}, {"type": "FLOAT"},
                    {"modifiers": "none", "triggers": {}}],
        "contexts": [{"mappings": [{"action": "Nowhere", "key": "NoSuchKey"}, "x"]}, {},
                     {"mappings": 5}]
    })";
    ASSERT_TRUE(parseInputActions(text, set));
    ASSERT_EQ(set.actions.size(), 5u);
    EXPECT_EQ(set.actions[0].valueType, ActionValueType::Axis3D);
    EXPECT_EQ(set.actions[1].valueType, ActionValueType::Axis2D);
    EXPECT_EQ(set.actions[2].valueType, ActionValueType::Bool);
    EXPECT_EQ(set.actions[3].valueType, ActionValueType::Axis1D);
    EXPECT_EQ(set.actions[4], InputAction{}); // wrong list shapes read as empty lists
    EXPECT_EQ(set.actions[0].name, "Accion");
    ASSERT_EQ(set.contexts.size(), 3u);
    EXPECT_EQ(set.contexts[0].name, "Default");
    EXPECT_EQ(set.contexts[1].name, "Default"); // duplicates are kept
    ASSERT_EQ(set.contexts[0].mappings.size(), 1u);
    EXPECT_EQ(set.contexts[0].mappings[0].key, "NoSuchKey"); // kept as text
    EXPECT_TRUE(set.contexts[2].mappings.empty());

    ASSERT_TRUE(parseInputActions(R"({"actions": {}, "contexts": "x"})", set));
    EXPECT_TRUE(set.actions.empty());
    EXPECT_TRUE(set.contexts.empty());
}

// A single-valued member of the wrong JSON type anywhere rejects the whole text.
TEST(InputActionFile, MistypedScalarRejectsTheWholeFile) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"action name null", R"({"actions": [{"name": null}]})"},
        {"action type number", R"({"actions": [{"type": 1}]})"},
        {"action description", R"({"actions": [{"description": []}]})"},
        {"accumulate as number", R"({"actions": [{"accumulate": 1}]})"},
        {"consume_input as text", R"({"actions": [{"consume_input": "false"}]})"},
        {"context name", R"({"contexts": [{"name": 2}]})"},
        {"context description", R"({"contexts": [{"description": false}]})"},
        {"priority as text", R"({"contexts": [{"priority": "2"}]})"},
        {"priority as bool", R"({"contexts": [{"priority": true}]})"},
        {"active_at_start", R"({"contexts": [{"active_at_start": 0}]})"},
        {"mapping action", R"({"contexts": [{"mappings": [{"action": 1}]}]})"},
        {"mapping key", R"({"contexts": [{"mappings": [{"key": null}]}]})"},
        {"player_mappable", R"({"contexts": [{"mappings": [{"player_mappable": "no"}]}]})"},
        {"mapping modifier", R"({"contexts": [{"mappings": [{"modifiers": [{"radial": 1}]}]}]})"},
        {"modifier type", withModifier(R"({"type": 3})")},
        {"modifier order", withModifier(R"({"order": 1})")},
        {"modifier lower", withModifier(R"({"lower": "0.1"})")},
        {"modifier upper", withModifier(R"({"upper": null})")},
        {"modifier radial", withModifier(R"({"radial": "yes"})")},
        {"trigger type", withTrigger(R"({"type": null})")},
        {"trigger threshold", withTrigger(R"({"threshold": true})")},
        {"trigger time", withTrigger(R"({"time": "1"})")},
        {"trigger one_shot", withTrigger(R"({"one_shot": 1})")},
        {"trigger at_start", withTrigger(R"({"at_start": null})")},
        {"trigger limit", withTrigger(R"({"limit": "3"})")},
        {"trigger action", withTrigger(R"({"action": 5})")},
        // Read whatever the kind: a Down trigger still rejects a bad "time".
        {"unused key of the kind", withTrigger(R"({"type": "down", "time": []})")},
        {"after a good element", R"({"actions": [{"name": "Ok"}, {"name": 1}]})"},
    };
    for (const Case& c : cases) {
        InputActionSet set = sentinel();
        EXPECT_FALSE(parseInputActions(c.text, set)) << c.name;
        EXPECT_EQ(set, sentinel()) << c.name;
    }
}

TEST(InputActionFile, ModifierReadingRules) {
    auto modifier = [](ModifierKind kind) {
        InputModifier m;
        m.kind = kind;
        return m;
    };
    struct Case {
        const char* name;
        std::string object;
        InputModifier expected;
    };
    std::vector<Case> cases;
    {
        InputModifier m = modifier(ModifierKind::DeadZone);
        m.deadZoneLower = 1.0f;
        m.deadZoneUpper = 1.001f;
        cases.push_back(
            {"dead zone limits", R"({"type": "DeadZone", "lower": 1.5, "upper": 0.5})", m});
        m.deadZoneLower = 0.0f;
        m.deadZoneUpper = 10.0f;
        cases.push_back(
            {"dead zone clamps", R"({"type": "deadzone", "lower": -3, "upper": 50})", m});
        m.deadZoneLower = 1.0f;
        m.deadZoneUpper = 1.001f;
        cases.push_back(
            {"upper default limited by lower", R"({"type": "deadzone", "lower": 2})", m});
    }
    cases.push_back({"lower-case order is unknown", R"({"type": "swizzle", "order": "zyx"})",
                     modifier(ModifierKind::Swizzle)});
    {
        InputModifier m = modifier(ModifierKind::Swizzle);
        m.swizzleOrder = SwizzleOrder::ZXY;
        cases.push_back({"order", R"({"type": "SWIZZLE", "order": "ZXY"})", m});
    }
    {
        InputModifier m;
        m.negateY = false;
        cases.push_back({"axes element not a bool", R"({"axes": [true, 0, true]})", m});
    }
    cases.push_back({"axes of two", R"({"axes": [false, false]})", InputModifier{}});
    cases.push_back({"axes not an array", R"({"axes": false})", InputModifier{}});
    cases.push_back({"unknown type", R"({"type": "invert"})", InputModifier{}});
    {
        InputModifier m = modifier(ModifierKind::Scale);
        m.scale = {2.0f, 1.0f, -0.5f};
        cases.push_back(
            {"scale element not a number", R"({"type": "scale", "scale": [2, "3", -0.5]})", m});
        m.scale = {3.4028234663852886e38f, 1.0f, 1.0f};
        cases.push_back(
            {"scale beyond a float", R"({"type": "scale", "scale": [1e300, 1, 1]})", m});
    }
    cases.push_back({"scale of four", R"({"type": "scale", "scale": [2, 2, 2, 2]})",
                     modifier(ModifierKind::Scale)});
    for (const Case& c : cases) {
        InputActionSet set;
        ASSERT_TRUE(parseInputActions(withModifier(c.object), set)) << c.name;
        ASSERT_EQ(set.actions[0].modifiers.size(), 1u) << c.name;
        EXPECT_EQ(set.actions[0].modifiers[0], c.expected) << c.name;
    }
}

TEST(InputActionFile, TriggerReadingRules) {
    struct Case {
        const char* name;
        std::string object;
        InputTrigger expected;
    };
    auto trigger = [](TriggerKind kind, float threshold, float time, std::int32_t limit) {
        InputTrigger t;
        t.kind = kind;
        t.threshold = threshold;
        t.time = time;
        t.limit = limit;
        return t;
    };
    const Case cases[] = {
        {"pulse limits", R"({"type": "Pulse", "time": -1, "limit": -5})",
         trigger(TriggerKind::Pulse, 0.5f, 0.0f, 0)},
        {"threshold above 10", R"({"type": "hold", "threshold": 12})",
         trigger(TriggerKind::Hold, 10.0f, 0.5f, 0)},
        {"time above 600", R"({"type": "tap", "time": 1000, "threshold": -1})",
         trigger(TriggerKind::Tap, 0.0f, 600.0f, 0)},
        {"fraction of a limit", R"({"type": "PULSE", "limit": 3.9})",
         trigger(TriggerKind::Pulse, 0.5f, 0.5f, 3)},
        {"limit beyond 32 bits", R"({"type": "pulse", "limit": 1e12})",
         trigger(TriggerKind::Pulse, 0.5f, 0.5f, 2147483647)},
        {"unknown type", R"({"type": "doubletap"})", trigger(TriggerKind::Down, 0.5f, 0.5f, 0)},
        {"hold and release", R"({"type": "HoldAndRelease"})",
         trigger(TriggerKind::HoldAndRelease, 0.5f, 0.5f, 0)},
    };
    for (const Case& c : cases) {
        InputActionSet set;
        ASSERT_TRUE(parseInputActions(withTrigger(c.object), set)) << c.name;
        ASSERT_EQ(set.actions[0].triggers.size(), 1u) << c.name;
        EXPECT_EQ(set.actions[0].triggers[0], c.expected) << c.name;
    }

    InputActionSet set;
    ASSERT_TRUE(parseInputActions(
        withTrigger(R"({"type": "chord", "action": "Aim", "one_shot": false, "at_start": false})"),
        set));
    EXPECT_EQ(set.actions[0].triggers[0].chordAction, "Aim");
    EXPECT_FALSE(set.actions[0].triggers[0].oneShot);
    EXPECT_FALSE(set.actions[0].triggers[0].atStart);
}

TEST(InputActionFile, PriorityTakesFractionsAndClamps) {
    InputActionSet set;
    ASSERT_TRUE(parseInputActions(
        R"({"contexts": [{"priority": -2.7}, {"priority": 9e99}, {"priority": 3}]})", set));
    EXPECT_EQ(set.contexts[0].priority, -2);
    EXPECT_EQ(set.contexts[1].priority, 2147483647);
    EXPECT_EQ(set.contexts[2].priority, 3);
}

TEST(InputActionFile, WriterLayout) {
    InputActionSet set;
    set.addAction("Look", ActionValueType::Axis2D, "");
    InputAction& look = set.actions[0];
    InputModifier deadZone;
    deadZone.kind = ModifierKind::DeadZone;
    look.modifiers.push_back(deadZone);
    InputModifier scale;
    scale.kind = ModifierKind::Scale;
    scale.scale = {0.1f, 1.0f, 2.0f};
    look.modifiers.push_back(scale);
    InputModifier outside;
    outside.kind = static_cast<ModifierKind>(9);
    outside.negateZ = false;
    look.modifiers.push_back(outside);
    InputTrigger pulse;
    pulse.kind = TriggerKind::Pulse;
    pulse.limit = 3;
    look.triggers.push_back(pulse);
    InputTrigger chord;
    chord.kind = TriggerKind::Chord;
    chord.chordAction = "Aim";
    look.triggers.push_back(chord);
    set.addAction("Odd", static_cast<ActionValueType>(7), "");
    set.contexts.emplace_back().name = "Empty";

    const std::string text = serializeInputActions(set);
    const auto expected = R"({
  "actions": [
    {
      "accumulate": false,
      "consume_input": true,
      "description": "",
      "modifiers": [
        {
          "lower": 0.20000000298023224,
          "radial": true,
          "type": "deadzone",
          "upper": 1.0
        },
        {
          "scale": [
            0.10000000149011612,
            1.0,
            2.0
          ],
          "type": "scale"
        },
        {
          "axes": [
            true,
            true,
            false
          ],
          "type": "negate"
        }
      ],
      "name": "Look",
      "triggers": [
        {
          "at_start": true,
          "limit": 3,
          "threshold": 0.5,
          "time": 0.5,
          "type": "pulse"
        },
        {
          "action": "Aim",
          "threshold": 0.5,
          "type": "chord"
        }
      ],
      "type": "axis2d"
    },
    {
      "accumulate": false,
      "consume_input": true,
      "description": "",
      "name": "Odd",
      "type": "bool"
    }
  ],
  "contexts": [
    {
      "active_at_start": true,
      "description": "",
      "mappings": [],
      "name": "Empty",
      "priority": 0
    }
  ],
  "format": "QuorlanInputActions",
  "version": 1
})";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(serializeInputActions(InputActionSet{}),
              "{\n  \"actions\": [],\n  \"contexts\": [],\n  \"format\": \"QuorlanInputActions\",\n"
              "  \"version\": 1\n}");
}

TEST(InputActionFile, NonAsciiTextIsWrittenUnescaped) {
    InputActionSet set;
    set.addAction("Saltar", ActionValueType::Bool, "Salto doble \xC3\xB1");
    EXPECT_NE(serializeInputActions(set).find("Salto doble \xC3\xB1"), std::string::npos);
}

TEST(InputActionFile, ReadingBackRestoresDefaultsOfUnusedFieldsAndLimits) {
    InputActionSet original = defaultActionSet();
    InputActionSet copy;
    ASSERT_TRUE(parseInputActions(serializeInputActions(original), copy));
    EXPECT_EQ(copy, original);

    InputModifier scale;
    scale.kind = ModifierKind::Scale;
    scale.deadZoneLower = 0.4f; // not used by Scale, so not written
    InputTrigger down;
    down.threshold = 20.0f; // beyond the reading limit
    down.time = 3.0f;       // not used by Down
    original.actions[0].modifiers = {scale};
    original.actions[0].triggers = {down};
    ASSERT_TRUE(parseInputActions(serializeInputActions(original), copy));
    EXPECT_EQ(copy.actions[0].modifiers[0].deadZoneLower, 0.2f);
    EXPECT_EQ(copy.actions[0].triggers[0].threshold, 10.0f);
    EXPECT_EQ(copy.actions[0].triggers[0].time, 0.5f);
}

TEST(InputActionFile, SaveFailsWhereNoFileCanBeMade) {
    TempDir dir;
    const auto blocker = dir.write("file", "x");
    EXPECT_FALSE(InputActions::save(blocker / "InputActions.json", defaultActionSet()));
    EXPECT_FALSE(InputActions::save(dir.path(), defaultActionSet())); // a folder
    EXPECT_EQ(TempDir::read(blocker), "x");
}

} // namespace
} // namespace quorlan::input
