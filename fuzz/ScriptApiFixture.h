// A native API table with one entry of every shape the request paths tell apart, for the fuzz
// targets of the script value bridge.
#pragma once

#include "scripting/Api.h"

#include <memory>
#include <string_view>

namespace quorlan::fuzz {

using scripting::Api;
using scripting::api::Value;

class FuzzHandle : public scripting::api::Handle {
public:
    std::string_view typeName() const override { return "Mesh"; }
};

// Names resolved in this order, so that a request can reach each by its index.
inline constexpr std::string_view kResolvedNames[] = {
    "Debug.args",          ":name",       "Graphics.sky", "Debug.fail", "Juego.callback",
    "Graphics.post.bloom", "Entity:name",
};

inline void fillApi(Api& api) {
    // Echoes the arguments, so that every decoded value is encoded again.
    api.add("Debug.args",
            [](const scripting::api::Call& call) { return Value::makeList(call.args); },
            {"...", "Argumentos", "lista"});
    api.add("Debug.fail",
            [](const scripting::api::Call& call) -> Value {
                call.integer(0);
                call.string(1);
                call.vec3Or(2, {});
                throw scripting::api::Error("fallo");
            },
            {"()", "Falla", ""});
    api.add("Juego.callback",
            [&api](const scripting::api::Call& call) {
                api.callScriptFunction(call.arg(0), call.args);
                return Value();
            },
            {"(f)", "Llama", ""});
    api.addMember("Entity", "name",
                  [](const scripting::api::Call& call) { return Value(call.self.toString()); },
                  {"()", "Nombre", "texto"});
    api.addMember("Mesh", "name", [](const scripting::api::Call&) { return Value("malla"); }, {});
    api.addTypedMember(
        "Graphics", "sky", [](const scripting::api::Call&) { return Value::makeObject(); },
        [](const scripting::api::Call& call) { return Value(call.arg(0).toString()); }, {}, false);
    api.addPropertyResolver(
        "Graphics.post", [](const scripting::api::Call& call) { return call.arg(0); },
        [](const scripting::api::Call& call) { return call.arg(1); });
    api.setCppCallback([](std::uint64_t, const std::string&) {});
    api.setVisualCallback([](std::uint64_t, const std::vector<Value>&) {});
    // The first engine object of the table, known by id 1099511627776.
    api.exportHandle(std::make_shared<FuzzHandle>());
}

} // namespace quorlan::fuzz
