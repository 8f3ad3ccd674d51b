// The base class of every game script, its inspector properties, the registration of script
// classes and console variables, and the runtime calls through which scripts reach the engine.
// The runtime itself is compiled once into the module from quorlan/ScriptMain.cpp.
#pragma once

#include "quorlan/CppProtocol.h"
#include "quorlan/Types.h"
#include "quorlan/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorlan {

class Script;

namespace detail {

// What the class description says of one property.
struct PropertyInfo {
    std::string name;
    std::string label;
    std::string tooltip;
    std::string header;
    std::string kind;
    std::string element;
    std::string type;
    bool hasRange = false;
    double min = 0;
    double max = 0;
    std::vector<std::string> options;
    Value defaultValue;
};

// An inspector property. It lives as a member of its script and registers itself with it when
// constructed, so declaration order is description and assignment order.
class PropertyBase {
public:
    // A null owner leaves the property out of every list.
    PropertyBase(Script* owner, const char* name);
    PropertyBase(const PropertyBase&) = delete;
    PropertyBase& operator=(const PropertyBase&) = delete;
    virtual ~PropertyBase() = default;

    // Nil restores the default.
    virtual void assign(const Value& v) = 0;
    virtual PropertyInfo info() const = 0;
    virtual Value toValue() const = 0;

    std::string name;
    std::string label;
    std::string tooltip;
    std::string header;
    std::string description; // free for the script; the runtime does not read it
    bool hasRange = false;
    double min = 0;
    double max = 0;
    std::vector<std::string> options; // the choices of an enumeration

protected:
    PropertyInfo baseInfo(const char* kind) const;
};

} // namespace detail

// A property of type bool, int, float or text, initialised from one value that is also its
// default; the script's constructor may then set label, tooltip, header, range and options.
template <class T> class Property : public detail::PropertyBase {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
                      std::is_same_v<T, std::string>,
                  "a script property is a bool, an int, a float or a std::string");

public:
    Property(Script* owner, const char* name, T initial = T{})
        : PropertyBase(owner, name), value(initial), defaultValue(initial) {}

    void assign(const Value& v) override {
        if (v.kind == Value::Kind::Nil)
            value = defaultValue;
        else if constexpr (std::is_same_v<T, bool>)
            value = v.toBool();
        else if constexpr (std::is_same_v<T, int>)
            value = detail::toInt32(v.toNumber(0));
        else if constexpr (std::is_same_v<T, float>)
            value = detail::toFloat(v.toNumber(0));
        else
            value = v.toString();
    }

    detail::PropertyInfo info() const override {
        const char* kind = "string";
        if constexpr (std::is_same_v<T, bool>)
            kind = "bool";
        else if constexpr (std::is_same_v<T, int>)
            kind = options.empty() ? "int" : "enum";
        else if constexpr (std::is_same_v<T, float>)
            kind = "float";
        detail::PropertyInfo info = baseInfo(kind);
        info.defaultValue = Value(defaultValue);
        return info;
    }

    Value toValue() const override { return Value(value); }

    T value;
    T defaultValue;
};

// Every game script derives from this. The runtime turns the engine's numbered events into calls
// of these operations; event overrides must be public, because the class's event mask is read
// from them when the script is compiled.
class Script {
public:
    Script() = default;
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    virtual ~Script() = default;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update(float dt) { (void)dt; }
    virtual void fixedUpdate(float dt) { (void)dt; }
    virtual void lateUpdate(float dt) { (void)dt; }
    virtual void onDestroy() {}
    virtual void onCollisionEnter(const Collision& c) { (void)c; }
    virtual void onCollisionStay(const Collision& c) { (void)c; }
    virtual void onCollisionExit(const Collision& c) { (void)c; }
    virtual void onTriggerEnter(Entity other) { (void)other; }
    virtual void onTriggerStay(Entity other) { (void)other; }
    virtual void onTriggerExit(Entity other) { (void)other; }
    // Handles "OnOriginShift" and "OnNetVar", then runs the handler registered under the name.
    virtual void onMessage(const std::string& name, const Value& payload);
    virtual void onOriginShift(const Vec3& shift) { (void)shift; }
    virtual void onNetVar(const std::string& key, const Value& value) {
        (void)key;
        (void)value;
    }
    virtual Value onBeforeReload() { return {}; }
    virtual void onAfterReload(const Value& state) { (void)state; }

    // Set by the runtime after construction.
    Entity entity;
    // Every member of the property object given at creation, declared by a property or not.
    std::map<std::string, Value, std::less<>> creationValues;
    std::vector<detail::PropertyBase*> properties;
    std::map<std::string, std::function<void(const Value&)>, std::less<>> messageHandlers;
};

namespace detail {

using ScriptFactory = Script* (*)();

struct ClassEntry {
    std::string name;
    std::string file;
    ScriptFactory factory = nullptr;
    std::int32_t eventMask = -1; // -1: every event
};

void registerClass(const char* name, const char* file, ScriptFactory factory,
                   std::int32_t eventMask);
void registerClassNoEvents(const char* name, const char* file, ScriptFactory factory);
// Registered classes in registration order; entries never move.
std::size_t classCount();
const ClassEntry* classAt(std::size_t index);

// Bit n is set when C has its own operation for event n.
template <class C> constexpr std::int32_t eventMaskOf() {
    std::int32_t mask = 0;
    auto bit = [&mask](bool overridden, int n) {
        if (overridden)
            mask |= 1 << n;
    };
    bit(!std::is_same_v<decltype(&C::awake), void (Script::*)()>, 0);
    bit(!std::is_same_v<decltype(&C::start), void (Script::*)()>, 1);
    bit(!std::is_same_v<decltype(&C::update), void (Script::*)(float)>, 2);
    bit(!std::is_same_v<decltype(&C::fixedUpdate), void (Script::*)(float)>, 3);
    bit(!std::is_same_v<decltype(&C::lateUpdate), void (Script::*)(float)>, 4);
    bit(!std::is_same_v<decltype(&C::onDestroy), void (Script::*)()>, 5);
    bit(!std::is_same_v<decltype(&C::onCollisionEnter), void (Script::*)(const Collision&)>, 6);
    bit(!std::is_same_v<decltype(&C::onCollisionStay), void (Script::*)(const Collision&)>, 7);
    bit(!std::is_same_v<decltype(&C::onCollisionExit), void (Script::*)(const Collision&)>, 8);
    bit(!std::is_same_v<decltype(&C::onTriggerEnter), void (Script::*)(Entity)>, 9);
    bit(!std::is_same_v<decltype(&C::onTriggerStay), void (Script::*)(Entity)>, 10);
    bit(!std::is_same_v<decltype(&C::onTriggerExit), void (Script::*)(Entity)>, 11);
    bit(!std::is_same_v<decltype(&C::onEnable), void (Script::*)()>, 12);
    bit(!std::is_same_v<decltype(&C::onDisable), void (Script::*)()>, 13);
    return mask;
}

} // namespace detail

#define QUORLAN_DETAIL_CONCAT2(a, b) a##b
#define QUORLAN_DETAIL_CONCAT(a, b) QUORLAN_DETAIL_CONCAT2(a, b)

// Written once after a script class: registers it while the module loads.
#define QUORLAN_SCRIPT(ClassName)                                                                  \
    static const bool QUORLAN_DETAIL_CONCAT(quorlanScriptRegistered_, __LINE__) =                  \
        (::quorlan::detail::registerClass(                                                         \
             #ClassName, __FILE__, []() -> ::quorlan::Script* { return new ClassName(); },         \
             ::quorlan::detail::eventMaskOf<ClassName>()),                                         \
         true)

namespace detail {

// What the engine is told about one script console variable (kind 0 bool, 1 int, 3 text).
struct CVarDeclaration {
    std::string name;
    std::int32_t kind = 0;
    std::string defaultText;
    std::string description;
    std::int32_t flags = 0;
};

// Sends one declaration to the engine now.
void registerCVars(const CVarDeclaration& declaration);
// Sends it now when the engine is attached, else queues it for quorlan_init.
void declareCVar(CVarDeclaration declaration);
std::vector<CVarDeclaration>& pendingCVars();

} // namespace detail

// A console variable of the scripts, declared as a static object of a script source file.
template <class T> class CVar {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                      std::is_same_v<T, std::string>,
                  "a script console variable is a bool, an int or a std::string");

public:
    // `name` is kept as given (a literal); flags: 1 read-only, 2 saved, 4 cheat, 8 needs restart.
    CVar(const char* name, T defaultValue, const char* description = nullptr,
         std::int32_t flags = 0)
        : name_(name), default_(std::move(defaultValue)) {
        detail::CVarDeclaration d;
        d.name = name ? name : "";
        if constexpr (std::is_same_v<T, bool>) {
            d.kind = 0;
            d.defaultText = default_ ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int>) {
            d.kind = 1;
            d.defaultText = std::to_string(default_);
        } else {
            d.kind = 3;
            d.defaultText = default_;
        }
        d.description = description ? description : "";
        d.flags = flags;
        detail::declareCVar(std::move(d));
    }

    const char* name() const { return name_; }
    const T& defaultValue() const { return default_; }

private:
    const char* name_;
    T default_;
};

namespace detail {

// Access kinds of a named engine call.
enum class Access : std::uint32_t { Call = 0, Get = 1, Set = 2 };

// Calls an engine function ("Area.function"), or with a self a method or property ("name" or
// "Type:name"). For a set the first argument is the new value. Returns nil whenever no value came
// back; engine-side failures are logged, never thrown.
Value callApi(Access access, std::string_view name, const Value* self, const Value* args,
              std::size_t count);

// True, and the call counted for a later warning, when the caller is off the script thread.
bool apiBlocked(std::int32_t opcode);
bool noteOffThreadCall(std::string_view label);

// Sends one request on its own: refused off the script thread, the batch goes first. The reader
// covers the engine's answer (empty when there is none) and is valid until the next request.
cppproto::Reader sendRpc(std::int32_t opcode, const std::uint8_t* request, std::size_t length);
// Queues a request that needs no answer; it reaches the engine with the next flush.
void queueBatched(std::int32_t opcode, const std::uint8_t* request, std::size_t length);
// Sends the off-thread warnings and the queued requests. Only acts on the script thread.
void flushBatch();

Value requestJson(const Value& request);
void postJson(std::string_view function, const std::vector<Value>& args);
void logError(std::string_view text);
void resetApiCache();

void forgetCallback(std::uint64_t id);
void forgetInstanceCallbacks(const Script* owner);

// The argument record of the event being delivered (its first 68 bytes): the frame step, play
// time and frame number that script code reads during and after an event.
extern cppproto::EventArgs currentEvent;

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------------------------

inline void Script::onMessage(const std::string& name, const Value& payload) {
    if (name == "OnOriginShift") {
        Vec3 shift;
        if (payload.kind == Value::Kind::Vec3 || payload.kind == Value::Kind::Quat)
            shift = {payload.x, payload.y, payload.z};
        onOriginShift(shift);
    } else if (name == "OnNetVar") {
        onNetVar(payload.get("key").toString(), payload.get("value"));
    }
    const auto it = messageHandlers.find(name);
    if (it != messageHandlers.end()) {
        // A copy, so a handler may replace or remove its own entry while it runs.
        const auto handler = it->second;
        handler(payload);
    }
}

namespace detail {

inline PropertyBase::PropertyBase(Script* owner, const char* name) : name(name ? name : "") {
    if (owner)
        owner->properties.push_back(this);
}

inline PropertyInfo PropertyBase::baseInfo(const char* kind) const {
    PropertyInfo info;
    info.name = name;
    info.label = label;
    info.tooltip = tooltip;
    info.header = header;
    info.kind = kind;
    info.hasRange = hasRange;
    info.min = min;
    info.max = max;
    info.options = options;
    return info;
}

} // namespace detail

} // namespace quorlan
