#include "anim/AnimatorControllerFile.h"

#include "anim/AssetIdentity.h"
#include "core/Json.h"
#include "core/TextFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace quorlan::anim {
namespace {

using core::json::Json;
using namespace quorlan::ecs;

constexpr std::array<std::string_view, 4> kParameterTypes = {"float", "int", "bool", "trigger"};
constexpr std::array<std::string_view, 3> kMotions = {"clip", "blend_1d", "blend_2d"};
constexpr std::array<std::string_view, 6> kConditionModes = {"if",   "if_not", "greater",
                                                             "less", "equals", "not_equals"};

template <typename Enum, std::size_t N>
Enum enumFromText(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) {
            return static_cast<Enum>(i);
        }
    }
    return static_cast<Enum>(0);
}

template <typename Enum, std::size_t N>
std::string_view enumText(const std::array<std::string_view, N>& names, Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : names[0];
}

// Readers of one member. A value of another kind than the key holds keeps the field's default,
// so a bad file never leaves a half-read controller behind.
std::optional<double> numberOf(const Json& object, const char* key) {
    const Json* value = core::json::find(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1.0 : 0.0;
    }
    return core::json::toDouble(*value);
}

// A number beyond the float range is held at its limit rather than turned into an infinity.
float narrow(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(d, -kMax, kMax));
}

void readFloat(const Json& object, const char* key, float& field) {
    if (const std::optional<double> d = numberOf(object, key)) {
        field = narrow(*d);
    }
}

void readInt(const Json& object, const char* key, std::int32_t& field) {
    if (const std::optional<double> d = numberOf(object, key)) {
        constexpr double kMin = std::numeric_limits<std::int32_t>::min();
        constexpr double kMax = std::numeric_limits<std::int32_t>::max();
        field = static_cast<std::int32_t>(std::clamp(std::trunc(*d), kMin, kMax));
    }
}

void readBool(const Json& object, const char* key, bool& field) {
    const Json* value = core::json::find(object, key);
    if (value != nullptr && value->is_boolean()) {
        field = value->get<bool>();
    }
}

void readText(const Json& object, const char* key, std::string& field) {
    const Json* value = core::json::find(object, key);
    if (value != nullptr && value->is_string()) {
        field = value->get<std::string>();
    }
}

void readUuid(const Json& object, const char* key, Uuid& field) {
    const Json* value = core::json::find(object, key);
    if (value != nullptr) {
        field =
            value->is_string() ? Uuid::fromString(value->get_ref<const std::string&>()) : Uuid{};
    }
}

void readPosition(const Json& object, const char* key, core::Vec2& field) {
    const Json* value = core::json::find(object, key);
    if (value == nullptr || !value->is_array() || value->size() != 2) {
        return;
    }
    const std::optional<double> x = core::json::toDouble((*value)[0]);
    const std::optional<double> y = core::json::toDouble((*value)[1]);
    if (x && y) {
        field = {narrow(*x), narrow(*y)};
    }
}

template <typename Enum, std::size_t N>
void readEnum(const Json& object, const char* key, const std::array<std::string_view, N>& names,
              Enum& field) {
    const Json* value = core::json::find(object, key);
    if (value != nullptr && value->is_string()) {
        field = enumFromText<Enum>(names, value->get_ref<const std::string&>());
    }
}

// Calls `read` for each object of the array under `key`; anything else in it is passed over.
template <typename Read> void forEachObject(const Json& object, const char* key, Read read) {
    const Json* list = core::json::find(object, key);
    if (list == nullptr || !list->is_array()) {
        return;
    }
    for (const Json& item : *list) {
        if (item.is_object()) {
            read(item);
        }
    }
}

BlendChild readChild(const Json& o) {
    BlendChild c;
    readUuid(o, "clip", c.clip.uuid);
    readText(o, "clip_name", c.clipName);
    readPosition(o, "position", c.position);
    readFloat(o, "speed", c.speed);
    readFloat(o, "threshold", c.threshold);
    return c;
}

AnimatorState readState(const Json& o) {
    AnimatorState s;
    readText(o, "blend_parameter", s.blendParameter);
    readText(o, "blend_parameter_y", s.blendParameterY);
    forEachObject(o, "children", [&](const Json& c) { s.children.push_back(readChild(c)); });
    readUuid(o, "clip", s.clip.uuid);
    readText(o, "clip_name", s.clipName);
    readBool(o, "loop", s.loop);
    readEnum(o, "motion", kMotions, s.motion);
    readText(o, "name", s.name);
    readPosition(o, "position", s.position);
    readFloat(o, "speed", s.speed);
    return s;
}

AnimatorTransition readTransition(const Json& o) {
    AnimatorTransition t;
    const Json* blend = core::json::find(o, "blend");
    t.inertial = !(blend != nullptr && blend->is_string() && *blend == "crossfade");
    forEachObject(o, "conditions", [&](const Json& c) {
        AnimatorCondition condition;
        readEnum(c, "mode", kConditionModes, condition.mode);
        readText(c, "parameter", condition.parameter);
        readFloat(c, "threshold", condition.threshold);
        t.conditions.push_back(std::move(condition));
    });
    readFloat(o, "duration", t.duration);
    t.duration = std::max(t.duration, 0.0f);
    readFloat(o, "exit_time", t.exitTime);
    readBool(o, "has_exit_time", t.hasExitTime);
    readBool(o, "sync_phase", t.syncPhase);
    return t;
}

void readController(const Json& root, AnimatorController& out) {
    readUuid(root, "uuid", out.uuid);
    readInt(root, "default_state", out.defaultState);
    readPosition(root, "entry", out.entryPosition);
    readPosition(root, "any_state", out.anyStatePosition);
    forEachObject(root, "parameters", [&](const Json& o) {
        AnimatorParameter p;
        readText(o, "name", p.name);
        readEnum(o, "type", kParameterTypes, p.type);
        readFloat(o, "default", p.defaultValue);
        out.parameters.push_back(std::move(p));
    });
    forEachObject(root, "states", [&](const Json& o) { out.states.push_back(readState(o)); });
    const auto stateCount = static_cast<std::int32_t>(out.states.size());
    forEachObject(root, "transitions", [&](const Json& o) {
        std::int32_t from = 0;
        std::int32_t to = 0;
        readInt(o, "from", from);
        readInt(o, "to", to);
        if (from < -1 || from >= stateCount || to < 0 || to >= stateCount) {
            return;
        }
        AnimatorTransition t = readTransition(o);
        t.from = from;
        t.to = to;
        out.transitions.push_back(std::move(t));
    });
    out.defaultState = std::clamp(out.defaultState, 0, std::max(stateCount - 1, 0));
}

Json floatJson(float value) {
    return double{value}; // a non-finite value is written as null
}

Json positionJson(const core::Vec2& p) {
    return Json::array({floatJson(p.x), floatJson(p.y)});
}

std::string clipJson(const AssetRef& clip) {
    return clip.uuid ? clip.uuid.toString() : std::string();
}

Json stateJson(const AnimatorState& s) {
    Json o = Json::object();
    o["clip"] = clipJson(s.clip);
    o["clip_name"] = s.clipName;
    o["loop"] = s.loop;
    o["name"] = s.name;
    o["position"] = positionJson(s.position);
    o["speed"] = floatJson(s.speed);
    if (s.motion != AnimatorMotion::Clip) {
        o["motion"] = enumText(kMotions, s.motion);
        o["blend_parameter"] = s.blendParameter;
        o["blend_parameter_y"] = s.blendParameterY;
        Json children = Json::array();
        for (const BlendChild& c : s.children) {
            children.push_back({{"clip", clipJson(c.clip)},
                                {"clip_name", c.clipName},
                                {"position", positionJson(c.position)},
                                {"speed", floatJson(c.speed)},
                                {"threshold", floatJson(c.threshold)}});
        }
        o["children"] = std::move(children);
    }
    return o;
}

Json transitionJson(const AnimatorTransition& t) {
    Json conditions = Json::array();
    for (const AnimatorCondition& c : t.conditions) {
        conditions.push_back({{"mode", enumText(kConditionModes, c.mode)},
                              {"parameter", c.parameter},
                              {"threshold", floatJson(c.threshold)}});
    }
    Json o = Json::object();
    o["blend"] = t.inertial ? "inertial" : "crossfade";
    o["conditions"] = std::move(conditions);
    o["duration"] = floatJson(t.duration);
    o["exit_time"] = floatJson(t.exitTime);
    o["from"] = t.from;
    o["has_exit_time"] = t.hasExitTime;
    o["sync_phase"] = t.syncPhase;
    o["to"] = t.to;
    return o;
}

} // namespace

bool loadAnimatorController(const std::filesystem::path& path, AnimatorController& controller,
                            std::string* error) {
    const std::optional<std::string> text = core::readWholeFile(path);
    if (!text) {
        if (error != nullptr) {
            *error = "no se pudo abrir " + path.string();
        }
        return false;
    }
    const std::optional<Json> root = core::json::parse(*text);
    if (!root || !root->is_object()) {
        if (error != nullptr) {
            *error = "JSON danado en " + path.string();
        }
        return false;
    }
    AnimatorController read;
    readController(*root, read);
    controller = std::move(read);
    return true;
}

bool saveAnimatorController(const AnimatorController& controller, const std::filesystem::path& path,
                            std::string* error) {
    Json root = Json::object();
    root["any_state"] = positionJson(controller.anyStatePosition);
    root["default_state"] = controller.defaultState;
    root["entry"] = positionJson(controller.entryPosition);
    Json parameters = Json::array();
    for (const AnimatorParameter& p : controller.parameters) {
        parameters.push_back({{"default", floatJson(p.defaultValue)},
                              {"name", p.name},
                              {"type", enumText(kParameterTypes, p.type)}});
    }
    root["parameters"] = std::move(parameters);
    Json states = Json::array();
    for (const AnimatorState& s : controller.states) {
        states.push_back(stateJson(s));
    }
    root["states"] = std::move(states);
    Json transitions = Json::array();
    for (const AnimatorTransition& t : controller.transitions) {
        transitions.push_back(transitionJson(t));
    }
    root["transitions"] = std::move(transitions);
    root["type"] = "animator_controller";
    root["uuid"] = (controller.uuid ? controller.uuid : newAssetUuid()).toString();
    root["version"] = 1;

    std::string text;
    try {
        // Strict: a name that is not UTF-8 stops the save before the disk is touched.
        text = root.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
    return core::writeJsonFileAtomic(path, text, error);
}

} // namespace quorlan::anim
