// Typed argument accessors of native calls and their messages.
#include "scripting/Call.h"

#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quorlan::scripting::test {
namespace {

using api::Call;

TEST(CallTest, WrongKindsAreRefusedWithTheArgumentMessage) {
    const std::vector<Value> args{Value(true), Value::makeList({}),
                                  Value::makeHandle(makeHandle("Mesh")), Value("t")};
    const Call call{Value::nil(), args};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Value> wide{Value(nan), Value(9.3e18), Value(-9.3e18)};
    const Call wideCall{Value::nil(), wide};
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* message;
    };
    const Case cases[] = {
        {"number on a missing argument", [&] { call.number(7); },
         "argumento 8: se esperaba un numero (llego nil)"},
        {"a bool is never a number", [&] { call.number(0); },
         "argumento 1: se esperaba un numero (llego bool)"},
        {"numberOr keeps the kind rule", [&] { call.numberOr(3, 5); },
         "argumento 4: se esperaba un numero (llego texto)"},
        {"string of a list", [&] { call.string(1); },
         "argumento 2: se esperaba un texto (llego lista)"},
        {"object of a list", [&] { call.object(1); },
         "argumento 2: se esperaba un objeto {clave = valor} (llego lista)"},
        {"list of a text", [&] { call.list(3); },
         "argumento 4: se esperaba una lista (llego texto)"},
        {"function of a bool", [&] { call.function(0); },
         "argumento 1: se esperaba una funcion (llego bool)"},
        {"entity of an engine object", [&] { call.entity(2); },
         "argumento 3: se esperaba una entidad (llego objeto del motor)"},
        {"vec3 of nil", [&] { call.vec3(9); }, "argumento 10: se esperaba un Vec3 (llego nil)"},
        {"quatOr of a text", [&] { call.quatOr(3, {}); },
         "argumento 4: se esperaba un Quat (llego texto)"},
        {"integer of NaN", [&] { wideCall.integer(0); },
         "argumento 1: se esperaba un numero entero (llego numero)"},
        {"integer beyond 64 bits", [&] { wideCall.integerOr(1, 0); },
         "argumento 2: se esperaba un numero entero (llego numero)"},
        {"integer below 64 bits", [&] { wideCall.integer(2); },
         "argumento 3: se esperaba un numero entero (llego numero)"},
        {"self that is no entity", [&] { call.selfEntity(); }, "se esperaba una entidad como self"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.body), c.message) << c.name;
        EXPECT_THROW(c.body(), api::Error) << c.name;
    }
}

TEST(CallTest, AccessorsReadTheirKinds) {
    const std::vector<Value> args{Value(2.5),
                                  Value(-2.5),
                                  Value(3),
                                  Value(false),
                                  Value(0),
                                  Value(""),
                                  Value(core::Vec3{1, 2, 3}),
                                  Value(core::Quat{0, 0, 0, 1}),
                                  Value::makeEntity(42)};
    const Value self = Value::makeEntity(7);
    const Call call{self, args};
    EXPECT_EQ(call.number(0), 2.5);
    EXPECT_EQ(call.integer(0), 3); // halves away from zero
    EXPECT_EQ(call.integer(1), -3);
    EXPECT_EQ(call.string(2), "3");
    EXPECT_EQ(call.string(0), "2.5");
    EXPECT_EQ(call.stringOr(20, "f"), "f");
    EXPECT_FALSE(call.boolOr(3, true));
    EXPECT_TRUE(call.boolOr(4, false)); // the number 0 is true
    EXPECT_TRUE(call.boolOr(5, false)); // so is an empty text
    EXPECT_TRUE(call.boolOr(20, true));
    EXPECT_EQ(call.vec3(6), (core::Vec3{1, 2, 3}));
    EXPECT_EQ(call.vec3Or(20, {4, 5, 6}), (core::Vec3{4, 5, 6}));
    EXPECT_EQ(call.quat(7), (core::Quat{0, 0, 0, 1}));
    EXPECT_EQ(call.entity(8), 42u);
    EXPECT_EQ(call.entity(20), 0xFFFFFFFFu);
    EXPECT_EQ(call.numberOr(20, 5), 5);
    EXPECT_EQ(call.integerOr(20, 9), 9);
    EXPECT_EQ(&call.object(20), &Value::nil());
    EXPECT_EQ(&call.list(20), &Value::nil());
    EXPECT_EQ(&call.function(20), &Value::nil());
    EXPECT_EQ(&call.arg(0), &args[0]);
    EXPECT_EQ(call.selfEntity(), 7u);
}

TEST(CallTest, ErrorTakesTextOrCharacters) {
    EXPECT_STREQ(api::Error(std::string("uno")).what(), "uno");
    EXPECT_STREQ(api::Error("dos").what(), "dos");
}

} // namespace
} // namespace quorlan::scripting::test
