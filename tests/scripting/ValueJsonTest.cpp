// The tagged JSON form (requests, callbacks, tag 12) and the plain form (JSON that leaves the
// game), as golden texts.
#include "scripting/Api.h"

#include "ScriptingTestSupport.h"
#include "core/Json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

namespace quorlan::scripting::test {
namespace {

using Json = nlohmann::json;

std::string plain(const Value& v) {
    Json out;
    std::string error;
    if (!v.toPlainJson(out, error)) {
        return "error: " + error;
    }
    return core::json::dump(out);
}

Json parse(std::string_view text) {
    auto json = core::json::parse(text);
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

TEST(ValueJsonTest, GoldenTextsOfBothForms) {
    Api api;
    const auto mesh = makeHandle("Mesh");
    Value object = Value::makeObject();
    object.set("b", Value(1));
    object.set("a", Value("x"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Value value;
        const char* tagged;
        const char* plain;
    };
    const Case cases[] = {
        {"nil", Value(), "null", "null"},
        {"bool", Value(true), "true", "true"},
        {"whole number", Value(3), "3.0", "3"},
        {"fraction", Value(2.5), "2.5", "2.5"},
        {"2^53 is no longer an integer", Value(9007199254740992.0), "9.007199254740992e+15",
         "9.007199254740992e+15"},
        {"below 2^53", Value(-9007199254740991.0), "-9.007199254740991e+15", "-9007199254740991"},
        {"NaN", Value(nan), "null", "null"},
        {"text", Value("hola"), "\"hola\"", "\"hola\""},
        {"invalid UTF-8 is replaced", Value("a\xff"), "\"a\xEF\xBF\xBD\"", "\"a\xEF\xBF\xBD\""},
        {"Vec3", Value(core::Vec3{1, 2, 3}), R"({"$v":[1.0,2.0,3.0]})",
         R"({"x":1.0,"y":2.0,"z":3.0})"},
        {"Quat", Value(core::Quat{0, 0, 0, 1}), R"({"$q":[0.0,0.0,0.0,1.0]})",
         "error: no se puede pasar a JSON un userdata"},
        {"entity", Value::makeEntity(5), R"({"$e":6})",
         "error: no se puede pasar a JSON un userdata"},
        {"null entity", Value::makeEntity(0xFFFFFFFF), R"({"$e":0})",
         "error: no se puede pasar a JSON un userdata"},
        {"function", Value::makeFunction(0x8000000000000000ull), R"({"$f":9223372036854775808})",
         "error: no se puede pasar a JSON un valor de tipo function"},
        {"engine object", Value::makeHandle(mesh), R"({"$h":1099511627776})",
         "error: no se puede pasar a JSON un userdata"},
        {"object keys come out sorted", object, R"({"a":"x","b":1.0})", R"({"a":"x","b":1})"},
        {"list", Value::makeList({Value(1), Value()}), "[1.0,null]", "[1,null]"},
        {"function deep in a list",
         Value::makeList({Value::makeList({Value(1), Value::makeFunction(1)})}),
         "[[1.0,{\"$f\":1}]]", "error: no se puede pasar a JSON un valor de tipo function"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::json::dump(api.toJson(c.value, 0)), c.tagged) << c.name;
        EXPECT_EQ(plain(c.value), c.plain) << c.name;
    }
    Value badKind;
    badKind.kind = static_cast<Value::Kind>(12);
    EXPECT_EQ(plain(badKind), "error: valor desconocido");
    EXPECT_EQ(core::json::dump(api.toJson(badKind, 0)), "null");
}

TEST(ValueJsonTest, TaggedTextsReadBack) {
    Api api;
    const auto mesh = makeHandle("Mesh");
    const std::uint64_t meshId = api.exportHandle(mesh);
    const std::string meshJson = R"({"$h":)" + std::to_string(meshId) + "}";
    struct Case {
        const char* name;
        std::string json;
        const char* value;
    };
    const Case cases[] = {
        {"Vec3", R"({"$v":[1,2,3]})", "v(1,2,3)"},
        {"Vec3 takes the first three", R"({"$v":[1,2,3,4]})", "v(1,2,3)"},
        {"Vec3 accepts booleans", R"({"$v":[1,true,3]})", "v(1,1,3)"},
        {"two elements are no Vec3", R"({"$v":[1,2]})", "{$v:[n:1,n:2]}"},
        {"a second member makes an object", R"({"$v":[1,2,3],"a":1})", "{$v:[n:1,n:2,n:3],a:n:1}"},
        {"Quat", R"({"$q":[0,0,0,1]})", "q(0,0,0,1)"},
        {"entity zero is none", R"({"$e":0})", "e:4294967295"},
        {"entity 6 is id 5", R"({"$e":6})", "e:5"},
        {"entity of a float truncates", R"({"$e":6.9})", "e:5"},
        {"entity of a text is an object", R"({"$e":"6"})", "{$e:'6'}"},
        {"entity past 64 bits is an object", R"({"$e":1e30})", "{$e:n:1e+30}"},
        {"negative float id fits two's complement", R"({"$f":-1.0})", "f:18446744073709551615"},
        {"function", R"({"$f":9})", "f:9"},
        {"engine object", meshJson, "h:Mesh"},
        {"unknown engine object", R"({"$h":12345})", "nil"},
        {"keys read in sorted order", R"({"b":1,"a":2})", "{a:n:2,b:n:1}"},
        {"array", R"([1,"a",null,false])", "[n:1,'a',nil,false]"},
        {"unsigned", "18446744073709551615", "n:18446744073709551616"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(api.fromJson(parse(c.json), 0)), c.value) << c.name;
    }
}

TEST(ValueJsonTest, NonFiniteTaggedIdsFitNoShape) {
    Api api;
    for (const char* key : {"$e", "$f", "$h"}) {
        Json json = Json::object();
        json[key] = std::numeric_limits<double>::infinity();
        EXPECT_EQ(api.fromJson(json, 0).kind, Value::Kind::Object) << key;
        json[key] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(api.fromJson(json, 0).kind, Value::Kind::Object) << key;
    }
}

TEST(ValueJsonTest, VectorElementOfWrongTypeRaisesTheLibraryError) {
    Api api;
    try {
        api.fromJson(parse(R"({"$v":[1,"a",3]})"), 0);
        FAIL() << "no error";
    } catch (const Json::type_error& e) {
        EXPECT_STREQ(e.what(),
                     "[json.exception.type_error.302] type must be number, but is string");
    }
}

TEST(ValueJsonTest, PlainFormLeavesDollarKeysAlone) {
    EXPECT_EQ(describe(Value::fromPlainJson(parse(R"({"$v":[1,2,3]})"))), "{$v:[n:1,n:2,n:3]}");
    EXPECT_EQ(describe(Value::fromPlainJson(parse(R"({"b":[true,"x"],"a":null})"))),
              "{a:nil,b:[true,'x']}");
}

TEST(ValueJsonTest, DepthLimits) {
    Api api;
    // Tagged: seventeen lists give an innermost array of nulls.
    std::string tagged = core::json::dump(api.toJson(nestedLists(17, Value(1)), 0));
    EXPECT_EQ(tagged, std::string(17, '[') + "null" + std::string(17, ']'));
    const Value back = api.fromJson(parse(std::string(18, '[') + "1" + std::string(18, ']')), 0);
    EXPECT_EQ(core::json::dump(api.toJson(back, 0)),
              std::string(17, '[') + "null" + std::string(17, ']'));

    // Plain: a number inside 64 lists converts, inside 65 the whole conversion fails.
    EXPECT_EQ(plain(nestedLists(64, Value(1))), std::string(64, '[') + "1" + std::string(64, ']'));
    EXPECT_EQ(plain(nestedLists(65, Value(1))),
              "error: demasiados niveles (tablas dentro de tablas)");

    // Plain reading keeps 256 levels below the top.
    const Value deep = Value::fromPlainJson(parse(std::string(258, '[') + std::string(258, ']')));
    const Value* at = &deep;
    int levels = 0;
    while (at->kind == Value::Kind::List && at->size() == 1) {
        at = &at->at(0);
        ++levels;
    }
    EXPECT_EQ(levels, 257);
    EXPECT_TRUE(at->isNil());
}

} // namespace
} // namespace quorlan::scripting::test
