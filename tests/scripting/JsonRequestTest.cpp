// The JSON request runner: requests of the C++ scripts as JSON objects, replies as compact text.
#include "scripting/Api.h"

#include "ScriptingTestSupport.h"
#include "core/Json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorlan::scripting::test {
namespace {

using Json = nlohmann::json;

struct Fixture {
    Api api;
    std::vector<std::string> log;
    std::shared_ptr<api::Handle> mesh = makeHandle("Mesh");

    Fixture() {
        api.add("Debug.echo",
                [this](const api::Call& call) {
                    std::string out = describe(call.self);
                    for (const Value& arg : call.args) {
                        out += " " + describe(arg);
                    }
                    log.push_back(out);
                    return Value::makeList(call.args);
                },
                {});
        api.addTypedMember(
            "Graphics", "sky",
            [](const api::Call&) {
                return Value(core::Vec3{1, 2, 3});
            },
            [this](const api::Call& call) {
                log.push_back("sky " + describe(call.arg(0)));
                return Value();
            },
            {}, false);
        api.addTypedMember(
            "Graphics", "fog", [](const api::Call&) { return Value(1); }, nullptr, {}, false);
        api.addMember("Mesh", "name", [](const api::Call&) { return Value("malla"); }, {});
    }

    std::string run(std::string_view request) {
        auto json = core::json::parse(request);
        EXPECT_TRUE(json.has_value()) << request;
        return api.runJsonRequest(json.value_or(Json::object()));
    }
};

TEST(JsonRequestTest, RequestsAndReplies) {
    Fixture f;
    const std::string meshId = std::to_string(f.api.exportHandle(f.mesh));
    struct Case {
        const char* name;
        std::string request;
        const char* reply;
    };
    const Case cases[] = {
        {"call by fn with one text", R"({"fn":"Debug.echo","args":["hola"]})",
         R"({"ok":true,"result":["hola"]})"},
        {"args that are no array give no arguments", R"({"fn":"Debug.echo","args":{"a":1}})",
         R"({"ok":true,"result":[]})"},
        {"call ignores key", R"({"op":"call","fn":"Debug.echo","key":"Graphics.fog"})",
         R"({"ok":true,"result":[]})"},
        {"an unknown op uses key", R"({"op":"otro","fn":"x","key":"Debug.echo"})",
         R"({"ok":true,"result":[]})"},
        {"get", R"({"op":"get","fn":"Graphics.sky"})",
         R"({"ok":true,"result":{"$v":[1.0,2.0,3.0]}})"},
        {"set by key with no value", R"({"op":"set","fn":"Graphics.sky","key":"Graphics.sky"})",
         R"({"ok":true,"result":null})"},
        {"set failure names fn, not key",
         R"({"op":"set","fn":"Graficos","key":"Graphics.fog","value":2})",
         R"({"error":"Graficos: Graphics.fog es de solo lectura","ok":false})"},
        {"method with an engine object self", R"({"fn":"name","self":{"$h":)" + meshId + "}}",
         R"({"ok":true,"result":"malla"})"},
        {"self of a forgotten handle", R"({"op":"get","fn":"name","self":{"$h":5}})",
         R"({"error":"el objeto ya no existe","ok":false})"},
        {"self the null entity", R"({"fn":"name","self":{"$e":0}})",
         R"({"error":"el objeto ya no existe","ok":false})"},
        {"self a number", R"({"fn":"name","self":3})",
         R"({"error":"name: el objeto no es del motor","ok":false})"},
        {"unknown function", R"({"fn":"No.existe"})",
         R"({"error":"no existe No.existe","ok":false})"},
        {"empty fn never goes in front", R"({"op":"get","key":"Graphics.nada"})",
         R"({"error":"no existe Graphics.nada","ok":false})"},
        {"type error of a vector", R"({"fn":"Debug.echo","args":[{"$v":[1,"a",3]}]})",
         R"({"error":"Debug.echo: [json.exception.type_error.302] type must be number, but is string","ok":false})"},
        {"key that is no text", R"({"op":"get","fn":"f","key":5})",
         R"({"error":"f: [json.exception.type_error.302] type must be string, but is number","ok":false})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.run(c.request), c.reply) << c.name;
    }
    EXPECT_EQ(f.log, (std::vector<std::string>{"nil 'hola'", "nil", "nil", "nil", "sky nil"}));
}

TEST(JsonRequestTest, OpOrFnThatIsNoTextLeavesAsTheLibraryError) {
    Fixture f;
    EXPECT_THROW(f.run(R"({"op":1,"fn":"Debug.echo"})"), Json::type_error);
    EXPECT_THROW(f.run(R"({"fn":["Debug.echo"]})"), Json::type_error);
    EXPECT_TRUE(f.log.empty());
}

TEST(JsonRequestTest, RepliesReplaceInvalidUtf8) {
    Fixture f;
    Json request = {{"fn", "Debug.echo"}, {"args", Json::array({"a\xff"})}};
    EXPECT_EQ(f.api.runJsonRequest(request), "{\"ok\":true,\"result\":[\"a\xEF\xBF\xBD\"]}");
}

} // namespace
} // namespace quorlan::scripting::test
