#include "scripting/ScriptSystem.h"

#include "core/CVarRegistry.h"
#include "ecs/World.h"
#include "physics/PhysicsSystem.h"
#include "scripting/NativeApis.h"
#include "scripting/detail/ScriptSystemImpl.h"
#include "tests/support/ScopedCVar.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

using Impl = ScriptSystem::Impl;

using quorlan::test::ScopedCVar;

struct LogLine {
    int level;
    std::string text;
};

// A script system whose registrar records what the frame calls, with a clock the test moves.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<LogLine> log;
    std::int64_t clockNs = 0;

    ScriptSystem::Registrar registrar() {
        return [this](Impl& impl) {
            impl.clock = [this] { return clockNs; };
            impl.logSink = [this](int level, const std::string& text) {
                log.push_back({level, text});
            };
            impl.addStartHook([this] { calls.push_back("start"); });
            impl.addStopHook(
                [this](bool running) { calls.push_back(running ? "stop(running)" : "stop"); });
            // Appended out of order on purpose: the phase, not the registration, decides.
            impl.addPhaseHook(ScriptPhase::LateUpdate, [this](float) { calls.push_back("late"); });
            impl.addPhaseHook(ScriptPhase::NetworkAndHttp,
                              [this](float) { calls.push_back("red"); });
            impl.addPhaseHook(ScriptPhase::Input, [this](float) { calls.push_back("entrada"); });
            impl.addPhaseHook(ScriptPhase::NetworkSend,
                              [this](float) { calls.push_back("envio"); });
            impl.addFixedUpdateHook([this](float dt) {
                calls.push_back("fixed " + std::to_string(static_cast<int>(dt * 1000)));
            });
            impl.addEntityDestroyedHook(
                [this](ecs::Entity e) { calls.push_back("destroyed " + e.name()); });
        };
    }
};

TEST(ScriptSystem, RegistersTheApiAreasInTheirFixedOrder) {
    std::vector<std::string> names;
    for (const native::NativeApiRegistration& r : native::nativeApiRegistrations()) {
        names.push_back(r.name);
    }
    const std::vector<std::string> expected = {"registerDebugApi",
                                               "registerCoreApi",
                                               "registerSceneStreamingApi",
                                               "registerConsole",
                                               "registerEntityApi",
                                               "registerCharacterApi",
                                               "registerInputApi",
                                               "registerNetworkApi",
                                               "registerHttpApi",
                                               "registerWebSocketApi",
                                               "registerEnvironmentApi",
                                               "registerGraphicsApi",
                                               "registerMeshApi",
                                               "registerEffectsApi",
                                               "registerWorldApi",
                                               "registerGameplayApi",
                                               "registerDataPackApi",
                                               "registerSteamApi",
                                               "registerTestApi",
                                               "registerVisualScriptRuntime",
                                               "registerAiApi",
                                               "registerVideoApi"};
    EXPECT_EQ(names, expected);
}

TEST(ScriptSystem, StartUpdateStopRunThePhasesInOrder) {
    Recorder rec;
    ScriptSystem scripts(rec.registrar());
    ecs::World world;

    scripts.update(&world, 0.1f);
    scripts.fixedUpdate(&world, 0.02f, 2);
    EXPECT_TRUE(rec.calls.empty()) << "nothing runs before start";

    scripts.start(world);
    EXPECT_TRUE(scripts.isRunning());
    scripts.fixedUpdate(&world, 0.02f, 2);
    scripts.fixedUpdate(&world, 0.02f, 0);
    scripts.fixedUpdate(&world, 0.02f, -1);
    scripts.update(&world, 0.016f);
    scripts.stop();
    EXPECT_FALSE(scripts.isRunning());
    scripts.update(&world, 0.016f);

    const std::vector<std::string> expected = {"stop",     "start", "fixed 20",
                                               "fixed 20", "red",   "entrada",
                                               "late",     "envio", "stop(running)"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_FLOAT_EQ(scripts.impl().time, 0.016f);
    EXPECT_EQ(scripts.impl().frameCount, 1u);
}

TEST(ScriptSystem, StartTwiceStopsFirstAndKeepsOnePhysicsListener) {
    Recorder rec;
    physics::PhysicsSystem physics;
    ScriptSystem scripts(rec.registrar());
    scripts.setPhysics(&physics);
    ecs::World world;

    scripts.start(world);
    scripts.start(world);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"stop", "start", "stop(running)", "start"}));

    physics.emitEvent(physics::PhysicsEvent{});
    EXPECT_EQ(scripts.impl().incomingPhysicsEvents.size(), 1u);
    // The frame hands them over and a new frame starts empty.
    scripts.update(&world, 0.01f);
    EXPECT_EQ(scripts.impl().physicsEvents.size(), 1u);
    EXPECT_TRUE(scripts.impl().incomingPhysicsEvents.empty());
    scripts.update(&world, 0.01f);
    EXPECT_TRUE(scripts.impl().physicsEvents.empty());

    scripts.stop();
    physics.emitEvent(physics::PhysicsEvent{});
    EXPECT_TRUE(scripts.impl().incomingPhysicsEvents.empty());
}

TEST(ScriptSystem, AThrowingStopHookIsLoggedAndTheOthersStillRun) {
    Recorder rec;
    bool secondRan = false;
    {
        ScriptSystem scripts([&](Impl& impl) {
            rec.registrar()(impl);
            impl.addStopHook([](bool) { throw std::runtime_error("socket colgado"); });
            impl.addStopHook([&](bool) { secondRan = true; });
        });
        ecs::World world;
        scripts.start(world);
        secondRan = false;
        scripts.stop();
        EXPECT_TRUE(secondRan);
        EXPECT_FALSE(scripts.isRunning());
        secondRan = false;
    } // the destructor's stop must not end the process
    EXPECT_TRUE(secondRan);
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.back().level, 2);
    EXPECT_EQ(rec.log.back().text, "Error al parar los scripts: socket colgado");
}

TEST(ScriptSystem, SlowScriptsAreReportedOncePerPlay) {
    ScopedCVar budget("scripts.BudgetMs", "2");
    Recorder rec;
    ScriptSystem scripts([&](Impl& impl) {
        rec.registrar()(impl);
        impl.addPhaseHook(ScriptPhase::Events, [&](float) { rec.clockNs += 1'730'000; });
        impl.addPhaseHook(ScriptPhase::Ai, [&](float) { rec.clockNs += 900'000; });
        impl.addEntityDestroyedHook([&](ecs::Entity) { rec.clockNs += 80'000; });
    });
    ecs::World world;
    scripts.start(world);
    scripts.destroyEntity(world.createEntity("lento"));
    scripts.update(&world, 0.016f);
    scripts.update(&world, 0.016f);
    std::vector<std::string> warnings;
    for (const LogLine& line : rec.log) {
        if (line.level == 1) {
            warnings.push_back(line.text);
        }
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Los scripts van lentos: 2.71 ms en un frame (scripts.BudgetMs = 2.00). "
                           "La fase que mas tardo: Eventos (1.73 ms).");

    scripts.start(world);
    scripts.update(&world, 0.016f);
    EXPECT_EQ(std::count_if(rec.log.begin(), rec.log.end(),
                            [](const LogLine& l) { return l.level == 1; }),
              2);
}

TEST(ScriptSystem, AFrameSlowOnlyInTheFlushNamesTheFirstPhase) {
    ScopedCVar budget("scripts.BudgetMs", "2");
    Recorder rec;
    ScriptSystem scripts([&](Impl& impl) {
        rec.registrar()(impl);
        impl.addEntityDestroyedHook([&](ecs::Entity) { rec.clockNs += 5'000'000; });
    });
    ecs::World world;
    scripts.start(world);
    scripts.destroyEntity(world.createEntity("x"));
    scripts.update(&world, 0.016f);
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.back().text,
              "Los scripts van lentos: 5.00 ms en un frame (scripts.BudgetMs = 2.00). La fase que "
              "mas tardo: Red y HTTP (0.00 ms).");
}

TEST(ScriptSystem, ABudgetOfZeroNeverWarns) {
    ScopedCVar budget("scripts.BudgetMs", "0");
    Recorder rec;
    ScriptSystem scripts([&](Impl& impl) {
        rec.registrar()(impl);
        impl.addPhaseHook(ScriptPhase::Gameplay, [&](float) { rec.clockNs += 50'000'000; });
    });
    ecs::World world;
    scripts.start(world);
    scripts.update(&world, 0.016f);
    EXPECT_TRUE(rec.log.empty());
}

// The flush announces an entity, then its subtree depth first, the last child first, and
// destroys each queued root once.
TEST(ScriptSystem, TheFlushAnnouncesSubtreesOnceAndDestroysThem) {
    Recorder rec;
    std::vector<std::string> cppDestroyed;
    ScriptSystem scripts(rec.registrar());
    scripts.setCppEntityDestroyedHook([&](ecs::Entity e) { cppDestroyed.push_back(e.name()); });
    ecs::World world;
    ecs::Entity parent = world.createEntity("padre");
    ecs::Entity a = world.createEntity("a", parent);
    world.createEntity("b", parent);
    world.createEntity("a1", a);
    ecs::Entity other = world.createEntity("otro");

    scripts.start(world);
    rec.calls.clear();
    scripts.destroyEntity(a);
    scripts.destroyEntity(parent);
    scripts.destroyEntity(parent);
    scripts.destroyEntity(ecs::Entity{});
    scripts.update(&world, 0.01f);

    const std::vector<std::string> expected = {
        "red",          "entrada",         "late",       "envio", "destroyed a",
        "destroyed a1", "destroyed padre", "destroyed b"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(cppDestroyed, (std::vector<std::string>{"a", "a1", "padre", "b"}));
    EXPECT_FALSE(parent.valid());
    EXPECT_TRUE(other.valid());
}

// Hooks may destroy or queue during the flush: every step looks again at what is alive, and what
// a hook queues waits for the next flush.
TEST(ScriptSystem, AHookMayDestroyOrQueueDuringTheFlush) {
    std::vector<std::string> announced;
    ecs::World world;
    ecs::Entity parent = world.createEntity("padre");
    ecs::Entity child = world.createEntity("hijo", parent);
    ecs::Entity later = world.createEntity("despues");
    ScriptSystem* self = nullptr;
    ScriptSystem scripts([&](Impl& impl) {
        impl.addEntityDestroyedHook([&](ecs::Entity e) {
            announced.push_back(e.name());
            if (e == parent) {
                world.destroyEntity(child); // gone before its turn
                self->destroyEntity(later); // queued for the next flush
            }
        });
    });
    self = &scripts;
    scripts.start(world);
    scripts.destroyEntity(parent);
    scripts.update(&world, 0.01f);
    EXPECT_EQ(announced, (std::vector<std::string>{"padre"}));
    EXPECT_FALSE(parent.valid());
    EXPECT_TRUE(later.valid());

    scripts.update(&world, 0.01f);
    EXPECT_EQ(announced, (std::vector<std::string>{"padre", "despues"}));
    EXPECT_FALSE(later.valid());
}

TEST(ScriptSystem, StopDropsQueuedDestructions) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    ecs::World world;
    ecs::Entity e = world.createEntity("queda");
    scripts.start(world);
    scripts.destroyEntity(e);
    scripts.stop();
    scripts.start(world);
    scripts.update(&world, 0.01f);
    EXPECT_TRUE(e.valid());
}

TEST(ScriptSystem, OriginShiftsReachTheirHooksRunningOrNot) {
    std::vector<float> shifts;
    ScriptSystem scripts([&](Impl& impl) {
        impl.addOriginShiftHook([&](const core::Vec3& s) { shifts.push_back(s.x); });
    });
    scripts.onOriginShift({5, 0, 0});
    EXPECT_EQ(shifts, (std::vector<float>{5}));
}

TEST(ScriptSystem, QuitRequestsAreTakenOnce) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    scripts.impl().quitRequested = true;
    EXPECT_TRUE(scripts.takeQuitRequest());
    EXPECT_FALSE(scripts.takeQuitRequest());
}

TEST(ScriptSystem, PendingScenesAreTakenOnce) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    scripts.impl().pendingScenePath = "/juego/Intro.qlscene";
    EXPECT_EQ(scripts.takePendingScene(), "/juego/Intro.qlscene");
    EXPECT_TRUE(scripts.takePendingScene().empty());
}

TEST(ScriptSystem, SetInputActionsKeepsTheActiveContextsOnlyWhileRunning) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    input::InputActions& actions = scripts.inputActions();
    ecs::World world;
    scripts.start(world);
    ASSERT_TRUE(actions.addMappingContext("Vuelo"));
    const std::vector<std::string> before = actions.mappingContexts();
    scripts.setInputActions(actions.projectSet());
    EXPECT_EQ(actions.mappingContexts(), before);
}

} // namespace
} // namespace quorlan::scripting
