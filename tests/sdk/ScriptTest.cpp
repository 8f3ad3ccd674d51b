// The script base class, inspector properties, event masks, the class registry and script
// console variables, linked straight into the test program.
#include "quorlan/Script.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

extern "C" void quorlan_init(const quorlan::cppproto::HostApi* host, std::uint64_t userValue);

namespace quorlan {
namespace {

class Probe : public Script {
public:
    void onOriginShift(const Vec3& s) override {
        log += "shift " + Value(s.x).toString() + "," + Value(s.y).toString() + "," +
               Value(s.z).toString() + ";";
    }
    void onNetVar(const std::string& key, const Value& value) override {
        log += "netvar " + key + "=" + value.toJson() + ";";
    }

    Property<int> count{this, "count", 1};
    Property<float> speed{this, "speed", 2.5f};
    Property<bool> flag{this, "flag", true};
    Property<std::string> title{this, "title", "x"};
    Property<int> orphan{nullptr, "orphan", 4};
    std::string log;
};

struct OnlyUpdate : Script {
    void update(float) override {}
};
struct Everything : Script {
    void awake() override {}
    void start() override {}
    void update(float) override {}
    void fixedUpdate(float) override {}
    void lateUpdate(float) override {}
    void onDestroy() override {}
    void onCollisionEnter(const Collision&) override {}
    void onCollisionStay(const Collision&) override {}
    void onCollisionExit(const Collision&) override {}
    void onTriggerEnter(Entity) override {}
    void onTriggerStay(Entity) override {}
    void onTriggerExit(Entity) override {}
    void onEnable() override {}
    void onDisable() override {}
};
struct Inherits : OnlyUpdate {
    void start() override {}
    void onMessage(const std::string&, const Value&) override {} // no event of its own
};

TEST(ScriptTest, EventMaskHasABitPerOverriddenEvent) {
    static_assert(detail::eventMaskOf<Script>() == 0);
    static_assert(detail::eventMaskOf<Probe>() == 0);
    static_assert(detail::eventMaskOf<OnlyUpdate>() == 4);
    static_assert(detail::eventMaskOf<Everything>() == 0x3FFF);
    static_assert(detail::eventMaskOf<Inherits>() == 6);
}

TEST(ScriptTest, PropertiesRegisterInDeclarationOrder) {
    Probe probe;
    std::vector<std::string> names;
    for (const detail::PropertyBase* p : probe.properties)
        names.push_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string>{"count", "speed", "flag", "title"}));
}

TEST(ScriptTest, PropertiesTakeValuesOfAnyKind) {
    Probe p;
    struct Case {
        const char* name;
        detail::PropertyBase* property;
        Value assigned;
        std::string json; // toValue afterwards
    };
    const Case cases[] = {
        {"bool from 0", &p.flag, Value(0), "true"},
        {"bool from false", &p.flag, Value(false), "false"},
        {"bool from nil", &p.flag, Value(), "true"},
        {"bool from empty text", &p.flag, Value(""), "true"},
        {"int truncates", &p.count, Value(2.9), "2"},
        {"int truncates toward zero", &p.count, Value(-2.9), "-2"},
        {"int from text", &p.count, Value("7"), "7"},
        {"int clamps", &p.count, Value(1e20), "2147483647"},
        {"int clamps below", &p.count, Value(-1e20), "-2147483648"},
        {"int from NaN", &p.count, Value(std::numeric_limits<double>::quiet_NaN()), "0"},
        {"int from nil", &p.count, Value(), "1"},
        {"int from a list", &p.count, Value::fromJson("[5]"), "0"},
        {"float from text", &p.speed, Value("0.25"), "0.25"},
        {"float from nil", &p.speed, Value(), "2.5"},
        {"float from bool", &p.speed, Value(true), "1"},
        {"text from number", &p.title, Value(3), R"("3")"},
        {"text from nil", &p.title, Value(), R"("x")"},
        {"text from entity", &p.title, Value(Entity{2}), R"("{\"$e\":2}")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.property->assign(c.assigned);
        EXPECT_EQ(c.property->toValue().toJson(), c.json);
    }
    EXPECT_EQ(p.orphan.value, 4);
}

TEST(ScriptTest, PropertiesDescribeThemselves) {
    Probe p;
    p.count.label = "Cuenta";
    p.count.tooltip = "ayuda";
    p.count.header = "Grupo";
    p.count.hasRange = true;
    p.count.min = -1;
    p.count.max = 9;
    p.count.value = 6;
    detail::PropertyInfo info = p.count.info();
    EXPECT_EQ(info.name, "count");
    EXPECT_EQ(info.label, "Cuenta");
    EXPECT_EQ(info.tooltip, "ayuda");
    EXPECT_EQ(info.header, "Grupo");
    EXPECT_EQ(info.kind, "int");
    EXPECT_EQ(info.element, "");
    EXPECT_EQ(info.type, "");
    EXPECT_TRUE(info.hasRange);
    EXPECT_EQ(info.min, -1);
    EXPECT_EQ(info.max, 9);
    EXPECT_EQ(info.defaultValue.toJson(), "1") << "the default, not the current value";
    p.count.options = {"uno", "dos"};
    EXPECT_EQ(p.count.info().kind, "enum");
    EXPECT_EQ(p.count.info().options, p.count.options);
    EXPECT_EQ(p.speed.info().kind, "float");
    EXPECT_EQ(p.flag.info().kind, "bool");
    EXPECT_EQ(p.flag.info().defaultValue.toJson(), "true");
    EXPECT_EQ(p.title.info().kind, "string");
    EXPECT_EQ(p.title.info().defaultValue.toJson(), R"("x")");
}

TEST(ScriptTest, DefaultMessageHandlingRunsBuiltInsThenTheHandler) {
    Value shiftVec(Vec3{1, 2, 3});
    Value shiftQuat;
    shiftQuat.kind = Value::Kind::Quat;
    shiftQuat.x = 4;
    shiftQuat.w = 9;
    struct Case {
        const char* name;
        const char* message;
        Value payload;
        std::string log;
    };
    const Case cases[] = {
        {"shift by a number", "OnOriginShift", Value(5), "shift 0,0,0;handler;"},
        {"shift by a vector", "OnOriginShift", shiftVec, "shift 1,2,3;handler;"},
        {"shift by a rotation", "OnOriginShift", shiftQuat, "shift 4,0,0;handler;"},
        {"net variable", "OnNetVar", Value::fromJson(R"({"key":"vida","value":5})"),
         "netvar vida=5;handler;"},
        {"net variable without members", "OnNetVar", Value::fromJson("{}"),
         "netvar =null;handler;"},
        {"plain message", "Abrir", Value(1), "handler;"},
        {"no handler", "Nada", Value(1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        probe.messageHandlers[c.message == std::string("Nada") ? "Otro" : c.message] =
            [&probe](const Value&) { probe.log += "handler;"; };
        probe.onMessage(c.message, c.payload);
        EXPECT_EQ(probe.log, c.log);
    }
}

TEST(ScriptTest, AHandlerMayReplaceItselfAndAnEmptyOneThrows) {
    Probe probe;
    probe.messageHandlers["m"] = [&probe](const Value&) {
        probe.messageHandlers["m"] = [&probe](const Value&) { probe.log += "second;"; };
        probe.log += "first;";
    };
    probe.onMessage("m", Value());
    probe.onMessage("m", Value());
    EXPECT_EQ(probe.log, "first;second;");
    probe.messageHandlers["empty"] = nullptr;
    EXPECT_THROW(probe.onMessage("empty", Value()), std::bad_function_call);
}

class Registered : public Script {
public:
    void lateUpdate(float) override {}
};
QUORLAN_SCRIPT(Registered);

TEST(ScriptTest, ClassesRegisterWithTheirFileFactoryAndMask) {
    const detail::ClassEntry* found = nullptr;
    for (std::size_t i = 0; i < detail::classCount(); ++i)
        if (detail::classAt(i)->name == "Registered")
            found = detail::classAt(i);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->eventMask, 16);
    EXPECT_NE(found->file.find("ScriptTest.cpp"), std::string::npos);
    Script* made = found->factory();
    EXPECT_NE(dynamic_cast<Registered*>(made), nullptr);
    delete made;

    const std::size_t before = detail::classCount();
    detail::registerClassNoEvents("Otra", nullptr, [] { return static_cast<Script*>(nullptr); });
    ASSERT_EQ(detail::classCount(), before + 1);
    EXPECT_EQ(detail::classAt(before)->eventMask, -1);
    EXPECT_EQ(detail::classAt(before)->file, "");
    EXPECT_EQ(detail::classAt(before + 1), nullptr);
}

TEST(ScriptTest, ConsoleVariablesWaitForTheEngineWithTheirDefaultsAsText) {
    quorlan_init(nullptr, 0); // no engine: declarations are queued
    detail::pendingCVars().clear();
    const CVar<bool> on("t.On", true, "activa", 2);
    const CVar<bool> off("t.Off", false);
    const CVar<int> level("t.Level", -12, nullptr, 4);
    const CVar<std::string> text("t.Text", std::string("hola mundo"), "texto", 1);
    struct Case {
        const char* name;
        std::int32_t kind;
        const char* defaultText;
        const char* description;
        std::int32_t flags;
    };
    const Case cases[] = {
        {"t.On", 0, "true", "activa", 2},
        {"t.Off", 0, "false", "", 0},
        {"t.Level", 1, "-12", "", 4},
        {"t.Text", 3, "hola mundo", "texto", 1},
    };
    const auto& pending = detail::pendingCVars();
    ASSERT_EQ(pending.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(pending[i].name, cases[i].name);
        EXPECT_EQ(pending[i].kind, cases[i].kind);
        EXPECT_EQ(pending[i].defaultText, cases[i].defaultText);
        EXPECT_EQ(pending[i].description, cases[i].description);
        EXPECT_EQ(pending[i].flags, cases[i].flags);
    }
    EXPECT_STREQ(level.name(), "t.Level");
    EXPECT_EQ(level.defaultValue(), -12);
    detail::pendingCVars().clear();
}

} // namespace
} // namespace quorlan
