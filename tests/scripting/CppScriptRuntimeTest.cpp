// The C++ script runtime over a module built from the SDK (two versions of it): instances,
// events, failures, restarts, hot reload and class descriptions, in process and in the host.
#include "scripting/CppScript.h"
#include "scripting/CppScriptCVars.h"
#include "scripting/CppScriptSystem.h"
#include "scripting/detail/CppScriptSystemImpl.h"
#include "tests/scripting/CleanProcess.h"
#include "tests/support/TempDir.h"

#include "ecs/Entity.h"
#include "ecs/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// Restores a console variable when the test ends.
template <class T> class Setting {
public:
    Setting(cvar::CVar<T>& variable, const char* text) : variable_(variable) {
        EXPECT_TRUE(variable_.setFromText(text));
    }
    ~Setting() { variable_.reset(); }

private:
    cvar::CVar<T>& variable_;
};

struct Runtime {
    // Generous, so a loaded machine never passes for a looping script.
    Setting<int> timeout{cppvars::timeoutMs, "60000"};
    ecs::World world;
    CppScriptSystem system;
    std::vector<std::string> log;

    explicit Runtime(bool inProcess, const char* module = QUORLAN_RUNTIME_V1) {
        system.setModulePath(module);
        system.setHostExecutable(QUORLAN_SCRIPT_HOST);
        system.setAllowInProcess(inProcess);
        system.impl().engineCalls = [this](cppproto::Rpc opcode, cppproto::Reader& in,
                                           cppproto::Writer&) {
            if (opcode == cppproto::Rpc::Log) {
                in.readI32();
                log.push_back(in.readStr());
            }
        };
        system.start(&world);
    }
    ~Runtime() { system.stop(); }

    std::uint32_t add(const std::string& name, const std::string& className,
                      std::vector<std::pair<std::string, std::string>> values = {}) {
        const ecs::Entity entity = world.createEntity(name);
        CppScript script;
        script.class_name = className;
        script.values = std::move(values);
        world.registry().emplace<CppScript>(entity.id, std::move(script));
        return static_cast<std::uint32_t>(entity.id);
    }
    ecs::Entity handle(std::uint32_t id) {
        return ecs::Entity{static_cast<ecs::EntityId>(id), &world};
    }
    void frame(int fixedSteps = 0) {
        system.fixedUpdate(&world, kStep, fixedSteps);
        system.update(&world, kStep);
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // The log lines that begin with `prefix`.
    std::vector<std::string> linesOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : log) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    std::string counter(std::uint32_t entity) const {
        return "Counter#" + std::to_string(std::uint64_t{entity} + 1);
    }
    const InstanceRecord* record(std::uint32_t entity) {
        const auto it = system.impl().instances.find(entity);
        return it == system.impl().instances.end() ? nullptr : &it->second;
    }
};

class Modes : public testing::TestWithParam<bool> {};

TEST_P(Modes, NewInstanceGetsItsEventsInOrder) {
    test::inModuleProcess(GetParam(), [&] {
        Runtime r(GetParam());
        const std::uint32_t a = r.add("a", "Counter");
        r.frame(1);
        r.frame(1);
        const std::string c = r.counter(a);
        EXPECT_EQ(r.linesOf(c), (std::vector<std::string>{c + " awake", c + " onEnable",
                                                          c + " start", c + " update v1 1",
                                                          c + " lateUpdate", c + " fixedUpdate",
                                                          c + " update v1 2", c + " lateUpdate"}));
        EXPECT_EQ(r.system.isInProcess(), GetParam());
        EXPECT_TRUE(r.system.errors().empty());
    });
}

TEST_P(Modes, DeactivationAndDestructionSendTheirEvents) {
    test::inModuleProcess(GetParam(), [&] {
        Runtime r(GetParam());
        const std::uint32_t a = r.add("a", "Counter");
        r.frame();
        r.take();
        r.handle(a).setActive(false);
        r.frame();
        r.handle(a).setActive(true);
        r.frame();
        const std::string c = r.counter(a);
        EXPECT_EQ(r.linesOf(c), (std::vector<std::string>{c + " onDisable", c + " onEnable",
                                                          c + " update v1 2", c + " lateUpdate"}));
        r.take();
        r.system.impl().destroyRequests.push_back(a);
        r.frame();
        EXPECT_EQ(r.linesOf(c), (std::vector<std::string>{c + " update v1 3", c + " lateUpdate",
                                                          c + " onDisable", c + " onDestroy"}));
        EXPECT_FALSE(r.handle(a).valid());
        EXPECT_EQ(r.record(a), nullptr);
    });
}

TEST_P(Modes, ThrowerIsSwitchedOffUntilTheNextPlay) {
    test::inModuleProcess(GetParam(), [&] {
        Runtime r(GetParam());
        const std::uint32_t a = r.add("a", "Counter");
        const std::uint32_t t = r.add("lanzador", "Thrower");
        testing::internal::CaptureStderr();
        r.frame();
        r.frame();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(r.system.errors().size(), 1u);
        EXPECT_EQ(r.system.errors()[0].text,
                  "Thrower (lanzador) en update(): excepcion: Thrower no puede mas  -> script "
                  "desactivado hasta el siguiente Play");
        EXPECT_EQ(r.system.impl().excluded.count(t), 1u);
        EXPECT_EQ(r.linesOf(r.counter(a)).size(), 7u); // the other script goes on
        EXPECT_EQ(r.system.stats().restarts, 0);
    });
}

TEST_P(Modes, UnknownClassListsTheModulesClasses) {
    test::inModuleProcess(GetParam(), [&] {
        Runtime r(GetParam());
        r.add("x", "Nadie");
        testing::internal::CaptureStderr();
        r.frame();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(r.system.errors().size(), 1u);
        EXPECT_EQ(r.system.errors()[0].text,
                  "Nadie (x) en crear: no hay ninguna clase Nadie (QUORLAN_SCRIPT) (hay: Counter, "
                  "Thrower, Crasher, Looper, Hog, Keeper, NoEvents, Empty)  -> script desactivado "
                  "hasta el "
                  "siguiente Play");
    });
}

TEST_P(Modes, ClassWithoutEventsOnlyGetsTheEndOfFrame) {
    test::inModuleProcess(GetParam(), [&] {
        Runtime r(GetParam());
        const std::uint32_t n = r.add("n", "NoEvents");
        r.frame(2);
        r.frame(2);
        const InstanceRecord* record = r.record(n);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->created);
        EXPECT_EQ(record->eventMask, 0u);
        // Two frames: two end-of-frame events, nothing else.
        EXPECT_EQ(r.system.impl().eventsQueued, 2u);
    });
}

TEST_P(Modes, HotReloadKeepsPropertiesAndStateWithoutASecondAwake) {
    test::inModuleProcess(GetParam(), [&] {
        Runtime r(GetParam());
        const std::uint32_t a = r.add("a", "Counter", {{"step", "5"}});
        r.add("k", "Keeper", {{"label", "\"mio\""}});
        r.frame();
        r.frame();
        const std::string c = r.counter(a);
        EXPECT_EQ(r.linesOf(c + " update"),
                  (std::vector<std::string>{c + " update v1 5", c + " update v1 10"}));
        r.take();
        r.system.setModulePath(QUORLAN_RUNTIME_V2);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        r.system.hotReload();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[C++] Scripts recargados en caliente (2 con su estado)\n");
        testing::internal::GetCapturedStderr();
        r.frame();
        EXPECT_EQ(r.linesOf(c), (std::vector<std::string>{c + " restored 10 step 5",
                                                          c + " update v2 15", c + " lateUpdate"}));
        EXPECT_EQ(r.linesOf("Keeper"),
                  (std::vector<std::string>{"Keeper v2 restored guardado mio label mio"}));
        EXPECT_EQ(r.system.stats().reloads, 1);
    });
}

INSTANTIATE_TEST_SUITE_P(CppScriptRuntime, Modes, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InProcess" : "Host"; });

TEST(CppScriptRuntime, HostLossRecreatesTheOthersUnderTheirOldIds) {
    Runtime r(false);
    const std::uint32_t a = r.add("a", "Counter");
    const std::uint32_t x = r.add("bomba", "Crasher");
    testing::internal::CaptureStderr();
    r.frame();
    const std::uint32_t idBefore = r.record(a)->id;
    r.frame();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.system.errors().size(), 1u);
    EXPECT_EQ(r.system.errors()[0].text,
              "Crasher (bomba) en update(): el proceso de scripts cayo: abort() durante un "
              "evento [codigo 0x00000003]  -> script desactivado; los demas scripts se "
              "reinician");
    EXPECT_EQ(r.system.stats().restarts, 1);
    EXPECT_EQ(r.system.impl().excluded.count(x), 1u);
    EXPECT_EQ(r.record(a)->id, idBefore);
    const std::string c = r.counter(a);
    EXPECT_EQ(r.linesOf(c).back(), c + " lateUpdate");
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), c + " awake"), 2);
    EXPECT_TRUE(r.system.stats().alive);
}

TEST(CppScriptRuntime, WithoutRestartsScriptingEndsAtTheFirstLoss) {
    Setting<int> restarts(cppvars::maxRestarts, "0");
    Runtime r(false);
    r.add("a", "Counter");
    r.add("bomba", "Crasher");
    testing::internal::CaptureStderr();
    r.frame();
    r.frame();
    r.frame();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.system.stats().alive);
    EXPECT_EQ(r.system.stats().restarts, 1);
}

TEST(CppScriptRuntime, LooperTimesOut) {
    Runtime r(false);
    r.add("bucle", "Looper");
    r.system.fixedUpdate(&r.world, kStep, 1); // created, not started yet
    ASSERT_TRUE(r.system.stats().alive);
    Setting<int> timeout(cppvars::timeoutMs, "50");
    testing::internal::CaptureStderr();
    r.system.update(&r.world, kStep);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.system.errors().size(), 1u);
    EXPECT_EQ(r.system.errors()[0].text,
              "Looper (bucle) en update(): tardo mas de 50 ms (bucle infinito?): se corto "
              "(script.cpp.TimeoutMs)  -> script desactivado; los demas scripts se reinician");
    EXPECT_EQ(r.system.stats().restarts, 1);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(CppScriptRuntime, HogHitsTheMemoryLimit) {
    Setting<int> memory(cppvars::memoryLimitMB, "64");
    Runtime r(false);
    r.add("glotón", "Hog");
    testing::internal::CaptureStderr();
    r.frame();
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.system.errors().empty());
    EXPECT_NE(r.system.errors()[0].text.find("(sin memoria: sube script.cpp.MemoryLimitMB)"),
              std::string::npos)
        << r.system.errors()[0].text;
}
#endif

TEST(CppScriptRuntime, BatchesHoldAtMost16384Events) {
    Runtime r(false);
    CppScriptSystem::Impl& s = r.system.impl();
    const std::uint32_t a = r.add("a", "Counter");
    r.frame();
    const std::uint64_t sentBefore = s.link.requestsSent();
    const InstanceRecord record = *r.record(a);
    const cppproto::EventArgs args = s.eventArgs(kStep);
    r.take();
    for (int i = 0; i < 16385; ++i) {
        s.queueEvent(a, record, kEventUpdate, args);
    }
    EXPECT_EQ(s.link.requestsSent() - sentBefore, 1u); // the first 16384 went at once
    s.flushEvents();
    EXPECT_EQ(s.link.requestsSent() - sentBefore, 2u);
    EXPECT_EQ(r.linesOf(r.counter(a) + " update").size(), 16385u);
}

TEST(CppScriptRuntime, HostKilledDuringAnEventBlamesThatEventsInstance) {
    Runtime r(false);
    CppScriptSystem::Impl& s = r.system.impl();
    const std::uint32_t a = r.add("a", "Counter");
    const std::uint32_t b = r.add("b", "Counter");
    r.frame();
    // The second event of the batch kills the host from inside its engine call.
    int updates = 0;
    s.engineCalls = [&](cppproto::Rpc, cppproto::Reader&, cppproto::Writer&) {
        if (++updates == 2) {
            test::killChildAndWait(s.link.hostPid());
        }
    };
    const cppproto::EventArgs args = s.eventArgs(kStep);
    const InstanceRecord first = *r.record(a);
    const InstanceRecord second = *r.record(b);
    s.queueEvent(a, first, kEventUpdate, args);
    s.queueEvent(b, second, kEventUpdate, args);
    s.queueEvent(a, first, kEventUpdate, args);
    testing::internal::CaptureStderr();
    s.flushEvents();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.excluded.count(b), 1u);
    EXPECT_EQ(s.excluded.count(a), 0u);
    ASSERT_EQ(r.system.errors().size(), 1u);
    EXPECT_EQ(r.system.errors()[0].text.rfind("Counter (b) en update(): el proceso de scripts "
                                              "cayo: el proceso de scripts se cerro",
                                              0),
              0u)
        << r.system.errors()[0].text;
}

TEST(CppScriptRuntime, CallbacksOfAnEarlierModuleAreDropped) {
    Runtime r(false);
    CppScriptSystem::Impl& s = r.system.impl();
    r.add("a", "Counter");
    r.frame();
    const std::uint64_t link = s.link.linkNumber() & 0x7FFFFFFFu;
    s.callbacks.push_back({((link + 1) << 32) | 1, "[]"});
    s.callbacks.push_back({(link << 32) | 7, "[]"});
    const std::uint64_t sentBefore = s.link.requestsSent();
    r.system.update(&r.world, kStep);
    // The frame's batch and the current module's callback; the old one sends nothing.
    EXPECT_EQ(s.link.requestsSent() - sentBefore, 2u);
    EXPECT_TRUE(s.callbacks.empty());
}

TEST(CppScriptRuntime, NetworkVariablesReachTheirScriptEvenWithABadText) {
    Runtime r(false);
    const std::uint32_t a = r.add("a", "Counter");
    r.frame();
    r.take();
    r.system.impl().netVarQueue.push_back({"{no es json", "vida", a});
    r.system.impl().netVarQueue.push_back({"3", "vida", 999}); // no such entity: dropped
    r.system.update(&r.world, kStep);
    EXPECT_EQ(r.linesOf(r.counter(a) + " message"),
              (std::vector<std::string>{r.counter(a) +
                                        " message OnNetVar {\"key\":\"vida\",\"value\":null}"}));
}

TEST(CppScriptRuntime, ModulesOfAnotherKindAreReportedOnce) {
    for (const char* module : {QUORLAN_HOST_FIXTURE_ABI3, QUORLAN_HOST_FIXTURE_NO_CALL}) {
        Runtime r(false, module);
        r.add("a", "Counter");
        testing::internal::CaptureStderr();
        r.frame();
        r.frame();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(r.system.errors().size(), 1u) << module;
        EXPECT_EQ(r.system.errors()[0].text.rfind("no se pudo cargar la DLL de scripts: ", 0), 0u);
        EXPECT_TRUE(r.system.impl().loadFailed);
    }
}

TEST(CppScriptRuntime, DescribeHostWritesTheSchemaFile) {
    test::TempDir dir;
    CppScriptSystem system;
    CppScriptSystem::Impl& s = system.impl();
    s.hostExe = QUORLAN_SCRIPT_HOST;
    s.buildDir = dir.path() / "build";
    std::vector<CppClassInfo> classes;
    std::string error;
    ASSERT_TRUE(s.describe(QUORLAN_RUNTIME_V1, classes, error)) << error;
    ASSERT_EQ(classes.size(), 8u);
    EXPECT_EQ(classes[0].className, "Counter");
    ASSERT_EQ(classes[0].properties.size(), 1u);
    EXPECT_EQ(classes[0].properties[0].name, "step");
    EXPECT_EQ(classes[0].properties[0].defaultJson, "1");
    s.writeSchemaFile(classes);
    std::ifstream in(dir.path() / "build" / "schema.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(parseSchema(text.str()).size(), 8u);
    EXPECT_EQ(text.str().rfind("[\n {\n  \"class\": \"Counter\",\n", 0), 0u) << text.str();
    EXPECT_NE(text.str().back(), '\n');

    EXPECT_FALSE(s.describe(QUORLAN_HOST_FIXTURE_ABI3, classes, error));
    EXPECT_EQ(error.rfind("no se pudo cargar la DLL de scripts: ", 0), 0u);
}

TEST(CppScriptRuntime, SchemaOfOneClassWithoutProperties) {
    test::TempDir dir;
    CppScriptSystem system;
    system.impl().buildDir = dir.path();
    system.impl().writeSchemaFile({CppClassInfo{"Solo", "Scripts/Solo.cpp", {}}});
    std::ifstream in(dir.path() / "schema.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[\n {\n  \"class\": \"Solo\",\n  \"file\": \"Scripts/Solo.cpp\",\n  "
                          "\"properties\": []\n }\n]");
}

TEST(CppScriptRuntime, SchemaReaderTakesDefaultsAndDropsNamelessEntries) {
    const auto classes = parseSchema(
        R"([{"class":"A","file":"C:\\x\\A.cpp","properties":[{"name":"v","kind":"enum",)"
        R"("options":["uno",2,true],"has_range":true,"min":1,"max":3,"default":"t"},{"kind":"int"}]},)"
        R"({"file":"sin_nombre.cpp"},{"class":"B","properties":{"z":{"name":"z"}}}])");
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].file, "C:/x/A.cpp");
    ASSERT_EQ(classes[0].properties.size(), 1u);
    const CppPropertyInfo& p = classes[0].properties[0];
    EXPECT_EQ(p.options, (std::vector<std::string>{"uno", "2", "true"}));
    EXPECT_TRUE(p.has_range);
    EXPECT_EQ(p.max, 3.0);
    EXPECT_EQ(p.defaultJson, "\"t\"");
    ASSERT_EQ(classes[1].properties.size(), 1u);
    EXPECT_EQ(classes[1].properties[0].defaultJson, "null");
    EXPECT_TRUE(parseSchema("{}").empty());
    EXPECT_TRUE(parseSchema("no es json").empty());
}

TEST(CppScriptRuntime, PropertyReferencesAreRemapped) {
    ecs::World world;
    CppScriptSystem system;
    CppScriptSystem::Impl& s = system.impl();
    s.world = &world;
    const ecs::Entity target = world.createEntity("t");
    s.assetPath = [](const Uuid& uuid) { return "Assets/" + uuid.toString(); };
    using Json = core::json::Json;
    const Json in =
        Json::parse(R"({"a":{"$uuid":")" + target.uuid().toString() +
                    R"("},"b":{"$uuid":"mal"},"c":{"uuid":"00000000-0000-0000-0000-000000000001"},)"
                    R"("d":{"uuid":"x","path":"p","mas":1},"e":[{"$uuid":"mal"}]})");
    const Json out = s.remapUuids(in);
    EXPECT_EQ(out["a"], (Json{{"$e", static_cast<std::uint32_t>(target.id) + 1}}));
    EXPECT_EQ(out["b"], (Json{{"$e", 0}}));
    EXPECT_EQ(out["c"]["path"], "Assets/00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(out["d"], in["d"]);
    EXPECT_EQ(out["e"][0], (Json{{"$e", 0}}));
}

} // namespace
} // namespace quorlan::scripting
