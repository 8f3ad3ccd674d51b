// The script value: text and number conversions, sharing of payloads, member access.
#include "scripting/Value.h"

#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorlan::scripting::test {
namespace {

Value objectOf(std::initializer_list<std::pair<const char*, Value>> members) {
    Value v = Value::makeObject();
    for (const auto& [key, value] : members) {
        v.set(key, value);
    }
    return v;
}

TEST(ValueTest, TextFormOfEveryKind) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {"nil", Value(), "nil"},
        {"true", Value(true), "true"},
        {"false", Value(false), "false"},
        {"whole number below 1e15", Value(999999999999999.0), "999999999999999"},
        {"1e15 takes the general form", Value(1e15), "1e+15"},
        {"negative whole", Value(-7.0), "-7"},
        {"negative zero", Value(-0.0), "0"},
        {"quarter", Value(0.25), "0.25"},
        {"tenth", Value(0.1), "0.1"},
        {"fourteen digits", Value(1.0 / 3.0), "0.33333333333333"},
        {"infinity", Value(inf), "inf"},
        {"text without quotes", Value("hola mundo"), "hola mundo"},
        {"Vec3", Value(core::Vec3{1, 2.5f, -3}), "(1.000, 2.500, -3.000)"},
        {"Quat", Value(core::Quat{0, 0, 0, 1}), "(0.000, 0.000, 0.000, 1.000)"},
        {"null entity", Value::makeEntity(0xFFFFFFFF), "Entity(nil)"},
        {"index bits all ones is null", Value::makeEntity(0x7FFFFFFF), "Entity(nil)"},
        {"entity prints the packed id", Value::makeEntity(1048577), "Entity(1048577)"},
        {"list", Value::makeList({Value(1), Value("a"), Value::makeObject()}), "[1, a, {}]"},
        {"empty list", Value::makeList({}), "[]"},
        {"object in insertion order", objectOf({{"x", Value(1)}, {"y", Value(true)}}),
         "{x = 1, y = true}"},
        {"function", Value::makeFunction(9), "function"},
        {"engine object", Value::makeHandle(makeHandle("Mesh")), "Mesh"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toString(), c.text) << c.name;
    }
}

TEST(ValueTest, TextFormStopsInsideAValueThatHoldsItself) {
    Value list = Value::makeList({Value(1)});
    list.list->push_back(list);
    const std::string text = list.toString();
    EXPECT_EQ(text.rfind("[1, [1, [1, ", 0), 0u);
    EXPECT_NE(text.find("..."), std::string::npos);
    EXPECT_LT(text.size(), 400u);
    list.list->clear(); // breaks the cycle
}

TEST(ValueTest, NumberOfEveryKind) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Value value;
        double number;
    };
    const Case cases[] = {
        {"nil gives the fallback", Value(), 7},
        {"Vec3 gives the fallback", Value(core::Vec3{1, 2, 3}), 7},
        {"list gives the fallback", Value::makeList({Value(1)}), 7},
        {"letters give the fallback", Value("abc"), 7},
        {"empty text gives the fallback", Value(""), 7},
        {"leading blank is refused", Value(" 12"), 7},
        {"plus sign is refused", Value("+5"), 7},
        {"hex is not decimal", Value("0x10"), 0},
        {"true", Value(true), 1},
        {"false", Value(false), 0},
        {"number", Value(3.5), 3.5},
        {"longest prefix", Value("12abc"), 12},
        {"exponent", Value("-2.5e1x"), -25},
        {"point without digits after", Value("4."), 4},
        {"infinity spelled out", Value("-infinity"), -inf},
        {"too large is infinite", Value("1e999"), inf},
        {"too large negative", Value("-1e999"), -inf},
        {"too small is zero", Value("1e-999"), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toNumber(7), c.number) << c.name;
    }
    EXPECT_TRUE(std::isnan(Value("nan").toNumber(7)));
}

TEST(ValueTest, SetKeepsPlaceOfExistingKey) {
    Value v = objectOf({{"x", Value(1)}, {"y", Value(2)}});
    v.set("x", Value(3));
    EXPECT_EQ(describe(v), "{x:n:3,y:n:2}");
}

TEST(ValueTest, SetTurnsAnyOtherKindIntoObject) {
    Value number(5);
    number.set("k", Value("v"));
    EXPECT_EQ(describe(number), "{k:'v'}");
    EXPECT_EQ(number.number, 0);

    Value text("clave");
    text.set(text.text, Value(1)); // the key lives in the text being replaced
    EXPECT_EQ(describe(text), "{clave:n:1}");
}

TEST(ValueTest, CopiesShareListsAndObjectsButNotTexts) {
    Value object = Value::makeObject();
    Value copy = object;
    copy.set("k", Value(1));
    EXPECT_EQ(describe(object.get("k")), "n:1");

    Value list = Value::makeList({Value(1)});
    Value listCopy = list;
    listCopy.list->push_back(Value(2));
    EXPECT_EQ(list.size(), 2u);

    Value text("a");
    Value textCopy = text;
    textCopy.text = "b";
    EXPECT_EQ(text.text, "a");
}

TEST(ValueTest, AssignmentFromOwnPayload) {
    Value v = Value::makeList({Value::makeList({Value("dentro")})});
    v = v.at(0); // the list that holds the source goes away during the assignment
    EXPECT_EQ(describe(v), "['dentro']");
    v = std::move(v.list->at(0));
    EXPECT_EQ(describe(v), "'dentro'");
}

TEST(ValueTest, FailedLookupsGiveTheSharedNil) {
    const Value list = Value::makeList({Value(1), Value(2), Value(3)});
    EXPECT_EQ(&list.at(5), &Value::nil());
    EXPECT_EQ(&list.get("k"), &Value::nil());
    EXPECT_EQ(&Value(4).at(0), &Value::nil());
    EXPECT_EQ(Value(4).size(), 0u);
    EXPECT_TRUE(Value("x").listItems().empty());
    EXPECT_TRUE(Value("x").objectItems().empty());
    EXPECT_EQ(Value(1).handle(), nullptr);
}

TEST(ValueTest, MakeHandleOfNothingIsNil) {
    EXPECT_TRUE(Value::makeHandle(nullptr).isNil());
    const auto handle = makeHandle("Mesh");
    EXPECT_EQ(Value::makeHandle(handle).handle(), handle);
}

TEST(ValueTest, KindWords) {
    EXPECT_EQ(kindWord(Value::Kind::Number), "numero");
    EXPECT_EQ(kindWord(Value::Kind::EngineObject), "objeto del motor");
    EXPECT_EQ(kindWord(static_cast<Value::Kind>(11)), "?");
}

} // namespace
} // namespace quorlan::scripting::test
