#include "scripting/ScriptSystem.h"

#include "ecs/World.h"
#include "scripting/CppScript.h"
#include "scripting/detail/ScriptSystemImpl.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

struct Heard {
    std::string target;
    std::string name;
    std::string data; // the value's text form, or the C++ hook's JSON
};

// A script system whose message hook and C++ event hook record what reaches them.
struct EventRig {
    std::vector<Heard> messages;
    std::vector<Heard> cpp;
    ScriptSystem scripts{[this](ScriptSystem::Impl& impl) {
        impl.addMessageHook([this](ecs::Entity e, const std::string& name, const api::Value& v) {
            messages.push_back({e.name(), name, v.toString()});
        });
    }};
    ecs::World world;

    EventRig() {
        scripts.setCppEventHook(
            [this](ecs::Entity e, const std::string& name, const std::string& json) {
                cpp.push_back({e.name(), name, json});
            });
        scripts.start(world);
    }
};

TEST(ScriptEvents, EventsReachTheMessageHooksAndTheCppRuntime) {
    EventRig rig;
    ecs::Entity button = rig.world.createEntity("boton");
    ecs::Entity dead = rig.world.createEntity("muerto");
    rig.world.destroyEntity(dead);

    rig.scripts.emitNumber(button, "OnValueChanged", 1.5f);
    rig.scripts.emitText(button, "OnSubmit", "hola \xFF");
    rig.scripts.emitBool(button, "OnToggle", true);
    rig.scripts.emitEntity(button, "OnSelect", dead);
    rig.scripts.impl().dispatchEvent(button, "OnMove", api::Value(core::Vec3{1, 2, 3}));
    rig.scripts.emitNumber(dead, "OnClick", 1); // dropped silently

    const std::vector<std::string> names = {"OnValueChanged", "OnSubmit", "OnToggle", "OnSelect",
                                            "OnMove"};
    ASSERT_EQ(rig.messages.size(), names.size());
    ASSERT_EQ(rig.cpp.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rig.messages[i].target, "boton");
        EXPECT_EQ(rig.messages[i].name, names[i]);
        EXPECT_EQ(rig.cpp[i].name, names[i]);
    }
    EXPECT_EQ(rig.messages[3].data, "Entity(nil)") << "an entity value, not nil";
    EXPECT_EQ(rig.cpp[0].data, "1.5");
    EXPECT_EQ(rig.cpp[1].data, "\"hola \xEF\xBF\xBD\"") << "invalid UTF-8 replaced";
    EXPECT_EQ(rig.cpp[2].data, "true");
    EXPECT_EQ(rig.cpp[4].data, "{\"$v\":[1.0,2.0,3.0]}");
}

TEST(ScriptEvents, WithoutForwardingOnlyTheMessageHooksHear) {
    EventRig rig;
    rig.scripts.setForwardEventsToCpp(false);
    rig.scripts.emitNumber(rig.world.createEntity("e"), "OnClick", 1);
    EXPECT_EQ(rig.messages.size(), 1u);
    EXPECT_TRUE(rig.cpp.empty());
}

TEST(ScriptEvents, AHookThatDestroysTheTargetEndsTheDelivery) {
    std::vector<std::string> heard;
    ecs::World world;
    ScriptSystem scripts([&](ScriptSystem::Impl& impl) {
        impl.addMessageHook([&](ecs::Entity e, const std::string&, const api::Value&) {
            heard.push_back("primero");
            world.destroyEntity(e);
        });
        impl.addMessageHook([&](ecs::Entity, const std::string&, const api::Value&) {
            heard.push_back("segundo");
        });
    });
    scripts.setCppEventHook(
        [&](ecs::Entity, const std::string&, const std::string&) { heard.push_back("c++"); });
    scripts.start(world);
    scripts.emitBool(world.createEntity("e"), "OnClick", true);
    EXPECT_EQ(heard, std::vector<std::string>{"primero"});
}

TEST(ScriptEvents, ReloadAndAssetHooks) {
    std::vector<std::string> calls;
    ScriptSystem scripts([&](ScriptSystem::Impl& impl) {
        impl.addCppReloadedHook([&] { calls.push_back("recargado"); });
        impl.addAssetReloadHook([&](const std::string& p) {
            calls.push_back("primero " + p);
            return p == "a.qlfsm";
        });
        impl.addAssetReloadHook([&](const std::string& p) {
            calls.push_back("segundo " + p);
            return true;
        });
    });
    scripts.notifyCppReloaded();
    scripts.onAssetFileChanged("a.qlfsm"); // not running: nobody asked
    ecs::World world;
    scripts.start(world);
    scripts.onAssetFileChanged("a.qlfsm");
    scripts.onAssetFileChanged("b.qlbt");
    EXPECT_EQ(calls, (std::vector<std::string>{"recargado", "primero a.qlfsm", "primero b.qlbt",
                                               "segundo b.qlbt"}));
}

// A failed load reaches every entity with a script, last stored first, with the loader's error;
// progress goes to the entity that asked alone.
TEST(ScriptEvents, SceneLoadNotificationsBecomeEvents) {
    struct Heard {
        std::string target, name;
        api::Value data;
    };
    std::vector<Heard> heard;
    ecs::World world;
    ScriptSystem scripts([&](ScriptSystem::Impl& impl) {
        impl.addMessageHook([&](ecs::Entity e, const std::string& name, const api::Value& v) {
            heard.push_back({e.name(), name, v});
        });
    });
    // Reads run at once, so the test needs no waiting.
    scripts.impl().sceneLoader = std::make_shared<ecs::AsyncSceneLoader>(
        ecs::SteadyClock{}, [](std::function<void()> job) { job(); });
    ecs::Entity first = world.createEntity("primero");
    ecs::Entity second = world.createEntity("segundo");
    ecs::Entity asker = world.createEntity("pregunta");
    world.registry().emplace<CppScript>(first.id);
    world.registry().emplace<CppScript>(second.id);
    scripts.start(world);

    test::TempDir dir;
    scripts.sceneLoader()->load(dir / "Mazmorra.qlscene", ecs::SceneLoadMode::Additive, asker.id);
    testing::internal::CaptureStderr();
    scripts.updateSceneLoads(world, {});
    testing::internal::GetCapturedStderr();

    std::vector<std::string> order;
    for (const Heard& h : heard) {
        order.push_back(h.target + " " + h.name);
    }
    std::vector<std::string> failures(order.end() - 2, order.end());
    EXPECT_EQ(failures,
              (std::vector<std::string>{"segundo OnSceneLoadFailed", "primero OnSceneLoadFailed"}));
    for (std::size_t i = 0; i + 2 < order.size(); ++i) {
        EXPECT_EQ(order[i], "pregunta OnSceneLoadProgress");
    }
    const api::Value& data = heard.back().data;
    EXPECT_EQ(data.get("scene").toString(), "Mazmorra");
    EXPECT_EQ(data.get("mode").toString(), "additive");
    EXPECT_FALSE(data.get("error").toString().empty());
    EXPECT_EQ(data.objectItems().front().first, "id");
}

TEST(ScriptEvents, TheActiveSceneReachesTheLoader) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    scripts.setActiveScene("Intro");
    EXPECT_EQ(scripts.impl().activeSceneName, "Intro");
    EXPECT_EQ(scripts.sceneLoader()->loadedScenes(), std::vector<std::string>{"Intro"});
}

} // namespace
} // namespace quorlan::scripting
