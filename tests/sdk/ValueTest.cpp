// The module's script value: construction, conversions, shared payloads and its JSON text.
#include "quorlan/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quorlan {
namespace {

using Kind = Value::Kind;

Value quat(float x, float y, float z, float w) {
    Value v;
    v.kind = Kind::Quat;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    return v;
}

Value handle(std::uint64_t id) {
    Value v;
    v.kind = Kind::Handle;
    v.id = id;
    return v;
}

TEST(ValueTest, ConstructorsSetTheirKindAndLeaveOtherFieldsEmpty) {
    struct Case {
        const char* name;
        Value value;
        Kind kind;
        double number;
        const char* text;
    };
    const Case cases[] = {
        {"default", Value(), Kind::Nil, 0, ""},
        {"true", Value(true), Kind::Bool, 1, ""},
        {"false", Value(false), Kind::Bool, 0, ""},
        {"int", Value(-3), Kind::Number, -3, ""},
        {"float", Value(2.5f), Kind::Number, 2.5, ""},
        {"unsigned 64", Value(std::uint64_t{1} << 40), Kind::Number, 1099511627776.0, ""},
        {"literal", Value("abc"), Kind::Text, 0, "abc"},
        {"std::string", Value(std::string("d\0e", 3)), Kind::Text, 0, "d"},
        {"null pointer", Value(static_cast<const char*>(nullptr)), Kind::Text, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.kind, c.kind);
        EXPECT_EQ(c.value.number, c.number);
        EXPECT_EQ(c.value.text.c_str(), std::string(c.text));
        EXPECT_EQ(c.value.x, 0);
        EXPECT_EQ(c.value.id, 0u);
        EXPECT_FALSE(c.value.list || c.value.object || c.value.function);
    }
    const Value v(Vec3{1, 2, 3});
    EXPECT_EQ(v.kind, Kind::Vec3);
    EXPECT_EQ(v.z, 3);
    EXPECT_EQ(v.w, 0);
    const Value e(Entity{7});
    EXPECT_EQ(e.kind, Kind::Entity);
    EXPECT_EQ(e.id, 7u);
}

TEST(ValueTest, FormatNumberGivesTheShortestTextThatReadsBack) {
    struct Case {
        double number;
        const char* text;
    };
    const Case cases[] = {
        {3.0, "3"},
        {-42.0, "-42"},
        {0.0, "0"},
        {-0.0, "0"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1e+15"},
        {1e15 + 1, "1000000000000001"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {-1.25, "-1.25"},
        {1.5e-7, "1.5e-07"},
        {1e21, "1e+21"},
        {123456789012.5, "123456789012.5"},
        {5e-324, "5e-324"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detail::formatNumber(c.number), c.text);
    }
}

TEST(ValueTest, ToJsonWritesTheCompactValueForm) {
    Value list = Value::fromJson(R"([1,"a",null])");
    struct Case {
        const char* name;
        Value value;
        std::string json;
    };
    const Case cases[] = {
        {"nil", Value(), "null"},
        {"true", Value(true), "true"},
        {"false", Value(false), "false"},
        {"number", Value(-0.0), "0"},
        {"not finite", Value(std::numeric_limits<double>::quiet_NaN()), "null"},
        {"infinite", Value(std::numeric_limits<double>::infinity()), "null"},
        {"escapes", Value(std::string("a\tb\"c\\d\x01\b\n\r")), R"("a\tb\"c\\d\u0001\u0008\n\r")"},
        {"utf-8 and DEL unchanged", Value("\xc3\xa9\x7f"), "\"\xc3\xa9\x7f\""},
        {"vec3", Value(Vec3{1, 2.5f, -3}), R"({"$v":[1,2.5,-3]})"},
        {"quat", quat(0, 0, 0.5f, 1), R"({"$q":[0,0,0.5,1]})"},
        {"entity", Value(Entity{42}), R"({"$e":42})"},
        {"handle", handle(18446744073709551615ull), R"({"$h":18446744073709551615})"},
        {"list", list, R"([1,"a",null])"},
        {"object", Value::makeObject({{"a", Value(1)}, {"b", list}}),
         R"({"a":1,"b":[1,"a",null]})"},
        {"empty list", Value::fromJson("[]"), "[]"},
        {"empty object", Value::makeObject({}), "{}"},
        {"vec2 list", Value::fromVec2(1, 2), "[1,2]"},
        {"vec3 list", Value::fromVec3({1, 2, 3}), "[1,2,3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toJson(), c.json);
    }
}

TEST(ValueTest, FromJsonIsLenientAndNeverFails) {
    struct Case {
        const char* name;
        const char* text;
        Kind kind;
        std::string json; // the result written back
    };
    const Case cases[] = {
        {"empty text", "", Kind::Nil, "null"},
        {"blanks", " \t\r\n", Kind::Nil, "null"},
        {"true", "  true", Kind::Bool, "true"},
        {"only the first letter counts", "fxyz", Kind::Bool, "false"},
        {"null", "nope", Kind::Nil, "null"},
        {"number prefix", "12abc", Kind::Number, "12"},
        {"stray character", "x", Kind::Number, "0"},
        {"run that converts to nothing", "-e", Kind::Number, "0"},
        {"two-byte escape", R"("\u00e9")", Kind::Text, "\"\xc3\xa9\""},
        {"three-byte escape", R"("\u20ac")", Kind::Text, "\"\xe2\x82\xac\""},
        {"plain escapes", R"("a\/b\"\\\b\f\n\r\t")", Kind::Text, R"("a/b\"\\\u0008\u000c\n\r\t")"},
        {"backslash at the end", "\"ab\\", Kind::Text, R"("ab\\")"},
        {"unterminated text", "\"ab", Kind::Text, R"("ab")"},
        {"blanks around commas", "[ 1 , 2 , 3 ]", Kind::List, "[1,2,3]"},
        {"empty list", "[]", Kind::List, "[]"},
        {"empty object", "{ }", Kind::Object, "{}"},
        {"unterminated list", "[1,2", Kind::List, "[1,2]"},
        {"unterminated object", R"({"a":1)", Kind::Object, R"({"a":1})"},
        {"vec3", R"({"$v":[1,2.5,-3]})", Kind::Vec3, R"({"$v":[1,2.5,-3]})"},
        {"vec3 from longer list", R"({"$v":[1,2,3,4]})", Kind::Vec3, R"({"$v":[1,2,3]})"},
        {"too short for a vec3", R"({"$v":[1,2]})", Kind::Object, R"({"$v":[1,2]})"},
        {"quat", R"({ "$q" : [0,0,0,1] })", Kind::Quat, R"({"$q":[0,0,0,1]})"},
        {"entity", R"({"$e":5})", Kind::Entity, R"({"$e":5})"},
        {"negative entity", R"({"$e":-3})", Kind::Entity, R"({"$e":0})"},
        {"huge entity", R"({"$e":1e30})", Kind::Entity, R"({"$e":18446744073709551615})"},
        {"handle", R"({"$h":7})", Kind::Handle, R"({"$h":7})"},
        {"function stays an object", R"({"$f":9})", Kind::Object, R"({"$f":9})"},
        {"tag with a second member", R"({"$e":5,"x":1})", Kind::Object, R"({"$e":5,"x":1})"},
        {"duplicates kept", R"({"a":1,"a":2})", Kind::Object, R"({"a":1,"a":2})"},
        {"vector of huge numbers", R"({"$v":[1e300,-1e300,0]})", Kind::Vec3,
         R"({"$v":[null,null,0]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value v = Value::fromJson(c.text);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.toJson(), c.json);
    }
}

TEST(ValueTest, FromJsonLeavesThePositionJustPastTheValue) {
    std::size_t pos = 0;
    const std::string text = R"( [1,{"a":"b"}] tail)";
    EXPECT_EQ(Value::fromJson(text, pos).toJson(), R"([1,{"a":"b"}])");
    EXPECT_EQ(text.substr(pos), " tail");
}

TEST(ValueTest, DeepOrSelfContainingValuesDoNotExhaustTheStack) {
    const std::string deep(200000, '[');
    const Value parsed = Value::fromJson(deep + "1" + std::string(200000, ']') + ",2");
    EXPECT_EQ(parsed.kind, Kind::List);
    std::size_t depth = 0;
    for (const Value* v = &parsed; v->kind == Kind::List; v = &v->at(0))
        ++depth;
    EXPECT_LT(depth, 1000u);

    Value loop = Value::makeObject({});
    loop.set("self", loop);
    const std::string json = loop.toJson();
    EXPECT_EQ(json.rfind(R"({"self":{"self":)", 0), 0u);
    EXPECT_NE(json.find("null"), std::string::npos);
    loop.object->clear(); // break the cycle
}

TEST(ValueTest, ConversionsFollowTheKind) {
    EXPECT_EQ(Value().toNumber(9), 9);
    EXPECT_EQ(Value(true).toNumber(9), 1);
    EXPECT_EQ(Value(" 7.5kg").toNumber(9), 7.5);
    EXPECT_EQ(Value("kg").toNumber(9), 9);
    EXPECT_EQ(Value("").toNumber(9), 9);
    EXPECT_EQ(Value(Vec3{1, 2, 3}).toNumber(9), 9);

    struct Truth {
        const char* name;
        Value value;
        bool truth;
    };
    const Truth truths[] = {
        {"nil", Value(), false},         {"false", Value(false), false},
        {"true", Value(true), true},     {"zero", Value(0), true},
        {"empty text", Value(""), true}, {"empty list", Value::fromJson("[]"), true},
    };
    for (const Truth& t : truths) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.value.toBool(), t.truth);
    }

    EXPECT_EQ(Value().toString("d"), "d");
    EXPECT_EQ(Value(true).toString("d"), "true");
    EXPECT_EQ(Value(3).toString("d"), "3");
    EXPECT_EQ(Value("x").toString("d"), "x");
    EXPECT_EQ(Value(Entity{4}).toString("d"), R"({"$e":4})");

    struct Vector {
        const char* name;
        Value value;
        float x, y, z;
    };
    const Vector vectors[] = {
        {"vec3", Value(Vec3{1, 2, 3}), 1, 2, 3},
        {"quat drops w", quat(4, 5, 6, 7), 4, 5, 6},
        {"list of four", Value::fromJson("[1,2,3,4]"), 1, 2, 3},
        {"list with text", Value::fromJson(R"(["a",2,3])"), 0, 2, 3},
        {"list of two", Value::fromJson("[1,2]"), 7, 8, 9},
        {"object", Value::fromJson(R"({"x":1,"z":3})"), 1, 8, 3},
        {"text", Value("1,2,3"), 7, 8, 9},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        const Vec3 r = v.value.toVec3({7, 8, 9});
        EXPECT_EQ(r.x, v.x);
        EXPECT_EQ(r.y, v.y);
        EXPECT_EQ(r.z, v.z);
    }
}

TEST(ValueTest, MissingElementsAreOneSharedNil) {
    const Value list = Value::fromJson("[1,2]");
    const Value object = Value::fromJson(R"({"a":1})");
    const Value* nil = &detail::nilValue();
    EXPECT_EQ(&list.at(-1), nil);
    EXPECT_EQ(&list.at(2), nil);
    EXPECT_EQ(&object.at(0), nil);
    EXPECT_EQ(&list.get("a"), nil);
    EXPECT_EQ(&object.get("b"), nil);
    EXPECT_EQ(&Value().get(""), nil);
    EXPECT_EQ(list.at(1).toNumber(), 2);
    EXPECT_EQ(Value::fromJson(R"({"a":1,"a":2})").get("a").toNumber(), 1);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(object.size(), 1u);
    EXPECT_EQ(Value("ab").size(), 0u);
    EXPECT_EQ(list.asList().size(), 2u);
    EXPECT_TRUE(object.asList().empty());
}

TEST(ValueTest, CopiesShareListsAndObjectsButNotPlainFields) {
    Value a = Value::makeObject({{"k", Value(1)}});
    Value b = a;
    b.set("k", Value(2));
    b.set("n", Value("new"));
    EXPECT_EQ(a.toJson(), R"({"k":2,"n":"new"})");

    Value number(1);
    Value other = number;
    other.number = 5;
    EXPECT_EQ(number.toNumber(), 1);

    Value list = Value::fromJson("[1]");
    const Value shared = list;
    list.set("only", Value(true)); // a list turns into a fresh object; the copy keeps the list
    EXPECT_EQ(list.toJson(), R"({"only":true})");
    EXPECT_EQ(shared.toJson(), "[1]");
}

TEST(ValueTest, MakeObjectAppendsOrSets) {
    EXPECT_EQ(Value::makeObject({{"k", Value(1)}, {"j", Value(2)}, {"k", Value(3)}}).toJson(),
              R"({"k":1,"j":2,"k":3})");
    const std::vector<std::pair<const char*, Value>> pairs = {
        {"k", Value(1)}, {"j", Value(2)}, {"k", Value(3)}};
    EXPECT_EQ(Value::makeObject(pairs).toJson(), R"({"k":3,"j":2})");
}

TEST(ValueTest, AssignmentsSurviveAliasing) {
    Value text("keep");
    Value moved;
    moved = std::move(text);
    EXPECT_EQ(moved.text, "keep");
    EXPECT_EQ(text.kind, Kind::Text); // the source keeps its kind
    EXPECT_TRUE(text.text.empty());

    Value list = Value::fromJson("[[1,2],3]");
    Value listMoved = Value(5);
    listMoved = std::move(list);
    EXPECT_EQ(list.kind, Kind::List);
    EXPECT_FALSE(list.list);
    EXPECT_EQ(list.size(), 0u);

    Value nested = Value::fromJson("[[1,2]]");
    nested = nested.at(0); // the element lives inside what is being replaced
    EXPECT_EQ(nested.toJson(), "[1,2]");
    Value inner = Value::fromJson(R"({"a":{"b":1}})");
    inner = std::move(inner.object->front().second);
    EXPECT_EQ(inner.toJson(), R"({"b":1})");

    Value self = Value::fromJson("[1]");
    Value& alias = self;
    self = alias;
    EXPECT_EQ(self.toJson(), "[1]");
}

TEST(ValueTest, FunctionValuesShareTheirCallable) {
    int calls = 0;
    const Value f = Value::fromFunction([&calls](const std::vector<Value>&) { ++calls; });
    const Value g = f;
    (*g.function)({});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.function, g.function);
    const Value empty = Value::fromFunction({});
    EXPECT_EQ(empty.kind, Kind::Function);
    ASSERT_TRUE(empty.function);
    EXPECT_FALSE(*empty.function);
}

TEST(ValueTest, NarrowingIsDefinedForEveryNumber) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(detail::toInt32(kNaN), 0);
    EXPECT_EQ(detail::toInt32(1e20), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(detail::toInt32(-1e20), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(detail::toInt32(2.9), 2);
    EXPECT_EQ(detail::toInt32(-2.9), -2);
    EXPECT_EQ(detail::toFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(detail::toFloat(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(detail::toFloat(1.5), 1.5f);
    EXPECT_TRUE(std::isnan(detail::toFloat(kNaN)));
    EXPECT_EQ(detail::toUint64(-1), 0u);
    EXPECT_EQ(detail::toUint64(kNaN), 0u);
    EXPECT_EQ(detail::toUint64(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(detail::toUint64(42.7), 42u);
}

} // namespace
} // namespace quorlan
