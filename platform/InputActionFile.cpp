// Reading and writing InputActions.json. A member of the wrong type anywhere rejects the whole
// file (the built-in set stays in force), while lists and list elements of the wrong shape are
// only skipped: the typed reads throw and parseInputActions catches once.
#include "platform/InputActionFile.h"

#include "platform/DefaultActionSet.h"
#include "platform/InputActions.h"
#include "platform/detail/AsciiText.h"
#include "platform/detail/TypedJsonReads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace quorlan::input {
namespace {

using core::json::Json;
using platform::detail::readFlag;
using platform::detail::readInteger;
using platform::detail::readNumber;
using platform::detail::readText;
using platform::detail::toLowerAscii;

// Limits are applied in double, so a huge number in the file never overflows the float.
float limited(double value, double lo, double hi) {
    return static_cast<float>(std::clamp(value, lo, hi));
}

float widenable(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return limited(value, -kMax, kMax);
}

// The position of `text` in `names`, or `fallback`.
template <typename Enum, std::size_t N>
Enum enumOf(std::string_view text, const std::array<std::string_view, N>& names, Enum fallback) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) {
            return static_cast<Enum>(i);
        }
    }
    return fallback;
}

constexpr std::array<std::string_view, 4> kModifierNames = {"negate", "swizzle", "deadzone",
                                                            "scale"};
constexpr std::array<std::string_view, 8> kTriggerNames = {
    "down", "pressed", "released", "hold", "holdandrelease", "tap", "pulse", "chord"};
constexpr std::array<std::string_view, 5> kOrderNames = {"YXZ", "ZYX", "XZY", "YZX", "ZXY"};

ActionValueType valueTypeOf(std::string_view text) {
    const std::string lower = toLowerAscii(text);
    if (lower == "float" || lower == "axis1" || lower == "axis1d") {
        return ActionValueType::Axis1D;
    }
    if (lower == "vec2" || lower == "axis2" || lower == "axis2d" || lower == "vector2") {
        return ActionValueType::Axis2D;
    }
    if (lower == "vec3" || lower == "axis3" || lower == "axis3d" || lower == "vector3") {
        return ActionValueType::Axis3D;
    }
    return ActionValueType::Bool;
}

// "axes" and "scale": only an array of exactly three counts; a wrong element takes `other`.
template <typename T, typename Read>
void readTriple(const Json& object, std::string_view key, T& x, T& y, T& z, Read read) {
    const Json* array = core::json::find(object, key);
    if (array == nullptr || !array->is_array() || array->size() != 3) {
        return;
    }
    x = read((*array)[0]);
    y = read((*array)[1]);
    z = read((*array)[2]);
}

// Each object element of `list`, read by `read`; a list that is not an array holds nothing.
template <typename T, typename Read> std::vector<T> readObjects(const Json& list, Read read) {
    std::vector<T> out;
    if (list.is_array()) {
        for (const Json& element : list) {
            if (element.is_object()) {
                out.push_back(read(element));
            }
        }
    }
    return out;
}

InputModifier readModifier(const Json& object) {
    InputModifier modifier;
    modifier.kind = enumOf(toLowerAscii(readText(object, "type", "negate")), kModifierNames,
                           ModifierKind::Negate);
    readTriple(object, "axes", modifier.negateX, modifier.negateY, modifier.negateZ,
               [](const Json& e) { return e.is_boolean() && e.get<bool>(); });
    modifier.swizzleOrder =
        enumOf(readText(object, "order", "YXZ"), kOrderNames, SwizzleOrder::YXZ);
    modifier.deadZoneLower = limited(readNumber(object, "lower", 0.2), 0.0, 1.0);
    const double upper = readNumber(object, "upper", 1.0);
    const double floor = static_cast<double>(modifier.deadZoneLower) + 0.001;
    modifier.deadZoneUpper = upper > 10.0 ? 10.0f : static_cast<float>(std::max(upper, floor));
    modifier.deadZoneRadial = readFlag(object, "radial", true);
    readTriple(object, "scale", modifier.scale.x, modifier.scale.y, modifier.scale.z,
               [](const Json& e) { return e.is_number() ? widenable(e.get<double>()) : 1.0f; });
    return modifier;
}

InputTrigger readTrigger(const Json& object) {
    InputTrigger trigger;
    trigger.kind =
        enumOf(toLowerAscii(readText(object, "type", "down")), kTriggerNames, TriggerKind::Down);
    trigger.threshold = limited(readNumber(object, "threshold", 0.5), 0.0, 10.0);
    trigger.time = limited(readNumber(object, "time", 0.5), 0.0, 600.0);
    trigger.oneShot = readFlag(object, "one_shot", true);
    trigger.atStart = readFlag(object, "at_start", true);
    trigger.limit = std::max(0, readInteger(object, "limit", 0));
    trigger.chordAction = readText(object, "action", "");
    return trigger;
}

InputAction readAction(const Json& object) {
    InputAction action;
    action.name = readText(object, "name", action.name);
    action.valueType = valueTypeOf(readText(object, "type", "bool"));
    action.description = readText(object, "description", "");
    action.accumulate = readFlag(object, "accumulate", false);
    action.consumeInput = readFlag(object, "consume_input", true);
    if (const Json* modifiers = core::json::find(object, "modifiers")) {
        action.modifiers = parseModifiers(*modifiers);
    }
    if (const Json* triggers = core::json::find(object, "triggers")) {
        action.triggers = parseTriggers(*triggers);
    }
    return action;
}

ActionMapping readMapping(const Json& object) {
    ActionMapping mapping;
    mapping.action = readText(object, "action", "");
    mapping.key = readText(object, "key", "");
    if (const Json* modifiers = core::json::find(object, "modifiers")) {
        mapping.modifiers = parseModifiers(*modifiers);
    }
    if (const Json* triggers = core::json::find(object, "triggers")) {
        mapping.triggers = parseTriggers(*triggers);
    }
    mapping.playerMappable = readFlag(object, "player_mappable", true);
    return mapping;
}

MappingContext readContext(const Json& object) {
    MappingContext context;
    context.name = readText(object, "name", context.name);
    context.description = readText(object, "description", "");
    context.priority = readInteger(object, "priority", 0);
    context.activeAtStart = readFlag(object, "active_at_start", true);
    if (const Json* mappings = core::json::find(object, "mappings")) {
        context.mappings = readObjects<ActionMapping>(*mappings, readMapping);
    }
    return context;
}

double widened(float value) {
    return static_cast<double>(value);
}

Json actionToJson(const InputAction& action) {
    Json object = {{"name", action.name},
                   {"type", valueTypeName(action.valueType)},
                   {"description", action.description},
                   {"accumulate", action.accumulate},
                   {"consume_input", action.consumeInput}};
    if (!action.modifiers.empty()) {
        object["modifiers"] = modifiersToJson(action.modifiers);
    }
    if (!action.triggers.empty()) {
        object["triggers"] = triggersToJson(action.triggers);
    }
    return object;
}

Json mappingToJson(const ActionMapping& mapping) {
    Json object = {{"action", mapping.action}, {"key", mapping.key}};
    if (!mapping.modifiers.empty()) {
        object["modifiers"] = modifiersToJson(mapping.modifiers);
    }
    if (!mapping.triggers.empty()) {
        object["triggers"] = triggersToJson(mapping.triggers);
    }
    if (!mapping.playerMappable) {
        object["player_mappable"] = false;
    }
    return object;
}

Json contextToJson(const MappingContext& context) {
    Json mappings = Json::array();
    for (const ActionMapping& mapping : context.mappings) {
        mappings.push_back(mappingToJson(mapping));
    }
    return {{"name", context.name},
            {"description", context.description},
            {"priority", context.priority},
            {"active_at_start", context.activeAtStart},
            {"mappings", std::move(mappings)}};
}

} // namespace

std::vector<InputModifier> parseModifiers(const Json& value) {
    return readObjects<InputModifier>(value, readModifier);
}

std::vector<InputTrigger> parseTriggers(const Json& value) {
    return readObjects<InputTrigger>(value, readTrigger);
}

bool parseInputActions(std::string_view text, InputActionSet& set) {
    const std::optional<Json> root = core::json::parse(text);
    if (!root || !root->is_object()) {
        return false;
    }
    try {
        InputActionSet parsed;
        if (const Json* actions = core::json::find(*root, "actions")) {
            parsed.actions = readObjects<InputAction>(*actions, readAction);
        }
        if (const Json* contexts = core::json::find(*root, "contexts")) {
            parsed.contexts = readObjects<MappingContext>(*contexts, readContext);
        }
        set = std::move(parsed);
        return true;
    } catch (const platform::detail::JsonTypeError&) {
        return false;
    }
}

Json modifiersToJson(const std::vector<InputModifier>& modifiers) {
    Json list = Json::array();
    for (const InputModifier& modifier : modifiers) {
        Json object;
        switch (modifier.kind) {
        case ModifierKind::Swizzle:
            object["order"] = swizzleOrderName(modifier.swizzleOrder);
            break;
        case ModifierKind::DeadZone:
            object["lower"] = widened(modifier.deadZoneLower);
            object["upper"] = widened(modifier.deadZoneUpper);
            object["radial"] = modifier.deadZoneRadial;
            break;
        case ModifierKind::Scale:
            object["scale"] = {widened(modifier.scale.x), widened(modifier.scale.y),
                               widened(modifier.scale.z)};
            break;
        default: // Negate, and a kind outside the table, which is written as a Negate
            object["axes"] = {modifier.negateX, modifier.negateY, modifier.negateZ};
            break;
        }
        const auto kind = static_cast<std::size_t>(modifier.kind);
        object["type"] = kind < kModifierNames.size() ? kModifierNames[kind] : kModifierNames[0];
        list.push_back(std::move(object));
    }
    return list;
}

Json triggersToJson(const std::vector<InputTrigger>& triggers) {
    Json list = Json::array();
    for (const InputTrigger& trigger : triggers) {
        const auto kind = static_cast<std::size_t>(trigger.kind);
        Json object = {
            {"type", kind < kTriggerNames.size() ? kTriggerNames[kind] : kTriggerNames[0]},
            {"threshold", widened(trigger.threshold)}};
        switch (trigger.kind) {
        case TriggerKind::Hold:
            object["time"] = widened(trigger.time);
            object["one_shot"] = trigger.oneShot;
            break;
        case TriggerKind::HoldAndRelease:
        case TriggerKind::Tap:
            object["time"] = widened(trigger.time);
            break;
        case TriggerKind::Pulse:
            object["time"] = widened(trigger.time);
            object["at_start"] = trigger.atStart;
            object["limit"] = trigger.limit;
            break;
        case TriggerKind::Chord:
            object["action"] = trigger.chordAction;
            break;
        default:
            break;
        }
        list.push_back(std::move(object));
    }
    return list;
}

std::string serializeInputActions(const InputActionSet& set) {
    Json actions = Json::array();
    for (const InputAction& action : set.actions) {
        actions.push_back(actionToJson(action));
    }
    Json contexts = Json::array();
    for (const MappingContext& context : set.contexts) {
        contexts.push_back(contextToJson(context));
    }
    const Json root = {{"format", "QuorlanInputActions"},
                       {"version", 1},
                       {"actions", std::move(actions)},
                       {"contexts", std::move(contexts)}};
    return core::json::dump(root, 2);
}

std::filesystem::path InputActions::filePath(const std::filesystem::path& settingsDir) {
    return settingsDir / "InputActions.json";
}

InputActionSet InputActions::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return defaultActionSet();
    }
    std::ostringstream text;
    text << in.rdbuf();
    InputActionSet set;
    return parseInputActions(text.str(), set) ? set : defaultActionSet();
}

bool InputActions::save(const std::filesystem::path& path, const InputActionSet& set) {
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) {
            return false;
        }
    }
    // The text exists before the file is opened, so nothing truncates the file in vain.
    const std::string text = serializeInputActions(set);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return out.good();
}

} // namespace quorlan::input
