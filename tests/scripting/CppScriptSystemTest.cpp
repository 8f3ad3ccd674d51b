// The C++ script system object: its settings, start and stop without a module, the hooks it hands
// to other systems, and its error reports.
#include "scripting/CppScriptSystem.h"

#include "core/CVarRegistry.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/World.h"
#include "scripting/CppScriptCVars.h"
#include "scripting/detail/CppScriptSystemImpl.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

TEST(CppScriptSystem, TwoSystemsRegisterTheComponentOnce) {
    CppScriptSystem first;
    CppScriptSystem second;
    const auto& components = ecs::ComponentRegistry::instance().components();
    EXPECT_EQ(std::count_if(components.begin(), components.end(),
                            [](const ecs::ComponentInfo& i) { return i.name == "CppScript"; }),
              1);
}

TEST(CppScriptSystem, DeclaresItsTenSavedVariables) {
    struct Case {
        const char* name;
        std::string defaultText;
        bool ranged;
        double min;
        double max;
    };
    const Case cases[] = {
        {"script.cpp.TimeoutMs", "2000", true, 20, 600000},
        {"script.cpp.MemoryLimitMB", "1024", true, 32, 65536},
        {"script.cpp.Optimize", "true", false, 0, 0},
        {"script.cpp.Compiler", "", false, 0, 0},
        {"script.cpp.Enabled", "true", false, 0, 0},
        {"script.cpp.HotReloadKeepState", "true", false, 0, 0},
        {"script.cpp.BatchCalls", "true", false, 0, 0},
        {"script.cpp.MaxRestarts", "20", true, 0, 1000},
        {"script.cpp.SkipEmptyEvents", "true", false, 0, 0},
        {"script.cpp.InProcess", "true", false, 0, 0},
    };
    CppScriptSystem system;
    for (const Case& c : cases) {
        const cvar::CVarBase* var = cvar::CVarRegistry::instance().find(c.name);
        ASSERT_NE(var, nullptr) << c.name;
        EXPECT_EQ(var->defaultText(), c.defaultText) << c.name;
        EXPECT_EQ(var->flags(), cvar::CVarFlag::Saved) << c.name;
        EXPECT_EQ(var->hasRange(), c.ranged) << c.name;
        if (c.ranged) {
            EXPECT_EQ(var->min(), c.min) << c.name;
            EXPECT_EQ(var->max(), c.max) << c.name;
        }
        EXPECT_FALSE(var->description().empty()) << c.name;
    }
}

TEST(CppScriptSystem, ConstructionDefaults) {
    CppScriptSystem system;
    const CppScriptSystem::Impl& s = system.impl();
    EXPECT_TRUE(system.modulePath().empty());
    EXPECT_FALSE(s.modulePathFixed);
    EXPECT_EQ(s.hostExe.filename(), "QuorlanScriptHost");
    EXPECT_EQ(s.sdkDir.filename(), "sdk");
    EXPECT_EQ(s.hostExe.parent_path(), s.sdkDir.parent_path());
    EXPECT_EQ(s.nextInstanceId, 1u);
    EXPECT_FLOAT_EQ(s.fixedDeltaTime, 1.0f / 60.0f);
    EXPECT_TRUE(s.batchingAllowed);
    EXPECT_FALSE(s.playing);
    EXPECT_GE(s.memoryLimitListener, 1);
    EXPECT_FALSE(system.isInProcess());
}

TEST(CppScriptSystem, SettersStoreWhatThePlayerGives) {
    CppScriptSystem system;
    system.setProjectRoot("/p/Assets");
    system.setModulePath("/p/scripts/game_scripts.so");
    system.setAllowInProcess(true);
    system.setAssetPathResolver([](const Uuid&) { return std::string("Models/a.glb"); });
    const CppScriptSystem::Impl& s = system.impl();
    EXPECT_EQ(s.projectRoot, "/p/Assets");
    EXPECT_EQ(system.modulePath(), "/p/scripts/game_scripts.so");
    EXPECT_TRUE(s.modulePathFixed);
    EXPECT_TRUE(s.allowInProcess);
    EXPECT_EQ(s.assetPath(Uuid{}), "Models/a.glb");
}

TEST(CppScriptSystem, StopWithoutStartLeavesItStopped) {
    CppScriptSystem system;
    system.stop();
    EXPECT_FALSE(system.impl().playing);
}

TEST(CppScriptSystem, StartAndStopWithNothingLoaded) {
    ecs::World world;
    CppScriptSystem system;
    CppScriptSystem::Impl& s = system.impl();
    s.excluded.insert(4);
    s.restarts = 3;
    s.loadFailed = true;
    s.time = 2.5f;
    s.frameCount = 9;
    s.nextInstanceId = 7;
    s.eventQueue.push_back({"1", "golpe", 4});
    InstanceRecord record;
    record.id = 1;
    record.created = record.started = record.active = true;
    s.instances[4] = record;

    system.start(&world);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.world, &world);
    EXPECT_TRUE(s.excluded.empty());
    EXPECT_TRUE(s.instances.empty());
    EXPECT_EQ(s.restarts, 0);
    EXPECT_FALSE(s.loadFailed);
    EXPECT_EQ(s.time, 0.0f);
    EXPECT_EQ(s.frameCount, 0u);
    EXPECT_EQ(s.nextInstanceId, 7u) << "instance ids keep counting";
    EXPECT_EQ(s.eventQueue.size(), 1u) << "queues wait for the next update";

    s.callbacks.push_back({1, "[]"});
    s.batchingAllowed = false;
    system.stop();
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.callbacks.empty());
    EXPECT_TRUE(s.batchingAllowed);
    EXPECT_TRUE(system.errors().empty());
}

TEST(CppScriptSystem, DisabledScriptsDoNotPlay) {
    ecs::World world;
    CppScriptSystem system;
    cppvars::enabled.set(false);
    system.start(&world);
    cppvars::enabled.set(true);
    EXPECT_FALSE(system.impl().playing);
}

TEST(CppScriptSystem, HooksQueueWorkAndDieWithTheSystem) {
    std::function<void(std::uint64_t, const std::string&)> callback;
    std::function<void(std::uint32_t, const std::string&, const std::string&)> netVar;
    std::function<void(std::uint32_t, const std::string&, const std::string&)> event;
    {
        CppScriptSystem system;
        callback = system.impl().callbackHook();
        netVar = system.impl().netVarHook();
        event = system.impl().eventHook();
        callback(5, "[1]");
        netVar(3, "vida", "10");
        event(3, "golpe", "{}");
        const CppScriptSystem::Impl& s = system.impl();
        ASSERT_EQ(s.callbacks.size(), 1u);
        EXPECT_EQ(s.callbacks[0].id, 5u);
        EXPECT_EQ(s.callbacks[0].argumentsJson, "[1]");
        ASSERT_EQ(s.netVarQueue.size(), 1u);
        EXPECT_EQ(s.netVarQueue[0].name, "vida");
        EXPECT_EQ(s.netVarQueue[0].payloadJson, "10");
        EXPECT_EQ(s.netVarQueue[0].entity, 3u);
        ASSERT_EQ(s.eventQueue.size(), 1u);
        EXPECT_EQ(s.eventQueue[0].name, "golpe");
    }
    // The system is gone: the hooks must not touch its freed state.
    callback(6, "[]");
    netVar(1, "k", "v");
    event(1, "e", "null");
}

TEST(CppScriptSystem, MemoryLimitChangesReachNoHostWhenNoneRuns) {
    CppScriptSystem system;
    EXPECT_TRUE(cppvars::memoryLimitMB.setFromText("16"));
    EXPECT_EQ(cppvars::memoryLimitMB.value(), 32);
    cppvars::memoryLimitMB.reset();
}

// ---- error reports ----

struct Report {
    std::vector<CppScriptError> errors;
    std::string written;
};

Report reportFailure(const std::filesystem::path& root, const std::string& message) {
    CppScriptSystem system;
    system.setProjectRoot(root);
    testing::internal::CaptureStderr();
    system.impl().reportFailure("Torreta (Canon) en update", message);
    Report r;
    r.written = testing::internal::GetCapturedStderr();
    r.errors = system.errors();
    return r;
}

TEST(CppScriptErrors, LocationsPointIntoTheProject) {
    test::TempDir project;
    project.write("Scripts/Foo.cpp", "");
    project.write("A/Dup.h", "");
    project.write("B/Dup.h", "");
    project.write("Deep/er/Bar.hpp", "");
    struct Case {
        const char* name;
        std::string message;
        std::string file;
        int line;
        std::string written;
    };
    const std::string label = "Torreta (Canon) en update: ";
    const Case cases[] = {
        {"found in the project", "fallo (Foo.cpp:12)", "Scripts/Foo.cpp", 12,
         "[C++] Scripts/Foo.cpp:12: " + label + "fallo (Foo.cpp:12)\n"},
        {"only the first location counts", "x (Bar.hpp:3) y (Foo.cpp:4)", "Deep/er/Bar.hpp", 3,
         "[C++] Deep/er/Bar.hpp:3: " + label + "x (Bar.hpp:3) y (Foo.cpp:4)\n"},
        {"line past 32 bits: file without line", "(Foo.cpp:99999999999)", "Scripts/Foo.cpp", 0,
         "[C++] Scripts/Foo.cpp: " + label + "(Foo.cpp:99999999999)\n"},
        {"the first file met by the walk wins", "(Dup.h:1)", "A/Dup.h", 1,
         "[C++] A/Dup.h:1: " + label + "(Dup.h:1)\n"},
        {"folders in front: kept as written", "(src/Foo.cpp:5)", "src/Foo.cpp", 5,
         "[C++] src/Foo.cpp:5: " + label + "(src/Foo.cpp:5)\n"},
        {"not in the project: kept as written", "(Nada.cc:2)", "Nada.cc", 2,
         "[C++] Nada.cc:2: " + label + "(Nada.cc:2)\n"},
        {"a drive letter does not match", "(C:\\x\\Foo.cpp:5)", "", 0,
         "[C++] " + label + "(C:\\x\\Foo.cpp:5)\n"},
        {"no location", "excepcion: boom", "", 0, "[C++] " + label + "excepcion: boom\n"},
        {"unknown extension", "(Foo.txt:5)", "", 0, "[C++] " + label + "(Foo.txt:5)\n"},
        {"no digits", "(Foo.cpp:)", "", 0, "[C++] " + label + "(Foo.cpp:)\n"},
        {"a later opening parenthesis can match", "((Foo.cpp:7)", "Scripts/Foo.cpp", 7,
         "[C++] Scripts/Foo.cpp:7: " + label + "((Foo.cpp:7)\n"},
    };
    for (const Case& c : cases) {
        const Report r = reportFailure(project.path(), c.message);
        ASSERT_EQ(r.errors.size(), 1u) << c.name;
        EXPECT_EQ(r.errors[0].file, c.file) << c.name;
        EXPECT_EQ(r.errors[0].line, c.line) << c.name;
        EXPECT_EQ(r.errors[0].text, label + c.message) << c.name;
        EXPECT_EQ(r.written, c.written) << c.name;
    }
}

TEST(CppScriptErrors, MissingProjectFolderKeepsTheFileAsWritten) {
    const Report r = reportFailure("/no/such/folder", "(Foo.cpp:1)");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].file, "Foo.cpp");
}

TEST(CppScriptErrors, HugeMessageIsScannedWithoutTrouble) {
    // A script's error text may be megabytes long; the scan must neither recurse nor stall.
    std::string message(4 << 20, 'a');
    message += "(Foo.cpp:8)";
    const Report r = reportFailure("", message);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].file, "Foo.cpp");
    EXPECT_EQ(r.errors[0].line, 8);
}

TEST(CppScriptErrors, ReportErrorWithoutLocation) {
    CppScriptSystem system;
    testing::internal::CaptureStderr();
    system.impl().reportError("", 0, "no hay DLL de scripts de C++ compilada");
    system.impl().reportError("Scripts/A.cpp", 0, "t");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[C++] no hay DLL de scripts de C++ compilada\n[C++] Scripts/A.cpp: t\n");
    EXPECT_EQ(system.errors().size(), 2u);
}

} // namespace
} // namespace quorlan::scripting
