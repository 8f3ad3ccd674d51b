#include "scripting/TestApi.h"

#include "ecs/World.h"
#include "scripting/NativeApis.h"
#include "scripting/ScriptSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

using api::Value;

struct LogLine {
    int level;
    std::string text;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

// The test API over a running script system, its log captured.
struct TestRig {
    std::vector<LogLine> log;
    ecs::World world;
    ScriptSystem scripts{[](ScriptSystem::Impl& impl) { native::registerTestApi(impl); }};

    TestRig() {
        scripts.setLogSink([this](int level, const std::string& text) {
            log.push_back({level, text});
        });
        scripts.start(world);
    }

    Value call(const std::string& name, std::vector<Value> args = {}) {
        return scripts.api().callFunction(name, args, Value::nil());
    }
};

TEST(TestApi, AScriptedRunPollsAsExactJson) {
    TestRig rig;
    rig.call("Test.begin", {Value("caso A"), Value("Pruebas/a.cpp")});
    rig.scripts.update(&rig.world, 0.25f);
    EXPECT_EQ(rig.call("Test.check", {Value(true)}).toString(), "true");
    EXPECT_EQ(
        rig.call("Test.check", {Value(false), Value("dist"), Value(2.5), Value(true)}).toString(),
        "false");
    rig.call("Test.log", {Value("nota")});
    rig.call("Test.begin", {Value("caso B")});
    rig.call("Test.check", {Value(0)});
    rig.call("Test.done");
    rig.call("Test.done");

    EXPECT_EQ(
        rig.scripts.testStatus(0.5),
        R"({"assertions":3.0,"cases":[{"assertions":2.0,"failure":"dist 2.5 true","failures":1.0,)"
        R"("file":"Pruebas/a.cpp","messages":["dist 2.5 true","nota"],"name":"caso A",)"
        R"("passed":false,"seconds":0.25},{"assertions":1.0,"failure":"","failures":0.0,)"
        R"("messages":[],"name":"caso B","passed":true,"seconds":0.0}],"elapsed":0.5,)"
        R"("failed":1.0,"log":["caso A: dist 2.5 true","caso A: nota"],)"
        R"("message":"caso A: dist 2.5 true","passed":1.0,"state":"failed"})");
    const std::vector<LogLine> expected = {
        {1, "[Test] caso A: dist 2.5 true"}, {0, "[Test] nota"}, {0, "[Test] 1 bien, 1 mal"}};
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(rig.scripts.testCommand("status", ""),
              R"({"assertions":3.0,"failures":1.0,"log":["caso A: dist 2.5 true","caso A: nota"],)"
              R"("message":"caso A: dist 2.5 true","result":"failed"})");
    EXPECT_EQ(rig.scripts.testCommand("__quorlan_test___quorlan_scene_done", ""), "true");
    EXPECT_EQ(rig.scripts.testCommand("__quorlan_scene___quorlan_test_done", ""), "");
}

TEST(TestApi, ChecksOutsideACaseOpenOneAndOnlyFalseOrNilFail) {
    TestRig rig;
    struct Case {
        const char* name;
        std::vector<Value> args;
        bool held;
    };
    const Case cases[] = {
        {"zero", {Value(0)}, true}, {"empty text", {Value("")}, true},
        {"nil", {Value()}, false},  {"false", {Value(false)}, false},
        {"no argument", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.call("Test.check", c.args).toString(), c.held ? "true" : "false");
    }
    const Value results = rig.call("Test.results");
    ASSERT_EQ(results.get("cases").size(), 1u);
    const Value& only = results.get("cases").at(0);
    EXPECT_EQ(only.get("name").toString(), "(sin caso)");
    EXPECT_EQ(only.get("failures").toString(), "3");
    EXPECT_EQ(only.get("failure").toString(), "comprobacion fallida");
    EXPECT_TRUE(only.get("file").isNil());
    EXPECT_EQ(rig.call("Test.finish").toString(), "false");
    EXPECT_TRUE(rig.call("Test.finish").isNil()) << "no case runs any more";
}

TEST(TestApi, DoneWithoutCasesPassesAndAbortFails) {
    TestRig rig;
    rig.call("Test.log"); // no case: only the log line
    rig.call("Test.done");
    EXPECT_EQ(rig.log, (std::vector<LogLine>{{0, "[Test] "}, {0, "[Test] 0 bien, 0 mal"}}));
    EXPECT_EQ(rig.scripts.testStatus(0),
              R"({"assertions":0.0,"cases":[],"elapsed":0.0,"failed":0.0,"log":[],"message":"",)"
              R"("passed":0.0,"state":"passed"})");
    rig.scripts.testCommand("abort", "");
    EXPECT_NE(rig.scripts.testStatus(0).find(R"("message":"cancelada")"), std::string::npos);
    EXPECT_EQ(rig.scripts.testCommand("begin", ""), "ok");
    EXPECT_NE(rig.scripts.testStatus(0).find(R"("state":"running")"), std::string::npos);
}

TEST(TestApi, RunChoosesAClassOrAnExistingFile) {
    test::TempDir project;
    project.write("Pruebas/a.cpp", "");
    TestRig rig;
    rig.scripts.setProjectRoot(project.path());
    std::string error;
    struct Case {
        const char* target;
        bool ok;
        const char* cls;
        const char* file;
    };
    const Case cases[] = {
        {"MisPruebas", true, "MisPruebas", ""},
        {"carpeta/.oculto", true, "carpeta/.oculto", ""},
        {"..", true, "..", ""},
        {"Pruebas/a.cpp", true, "..", "Pruebas/a.cpp"},
        {"Pruebas/a.cpp:12", false, "..", "Pruebas/a.cpp"},
        {"Pruebas/b.cpp", false, "..", "Pruebas/a.cpp"},
        {"", true, "..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(rig.scripts.runTest(c.target, &error), c.ok);
        EXPECT_EQ(rig.scripts.testCommand("class", ""), c.cls);
        EXPECT_EQ(rig.scripts.testCommand("file", ""), c.file);
    }
    EXPECT_EQ(error, "no existe Pruebas/b.cpp");
    // A new Play brings the defaults back.
    rig.scripts.start(rig.world);
    EXPECT_EQ(rig.scripts.testCommand("class", ""), "QuorlanTests");
    rig.scripts.stop();
    EXPECT_FALSE(rig.scripts.runTest("X", &error));
    EXPECT_EQ(error, "no hay Play");
}

} // namespace
} // namespace quorlan::scripting
