// Entity events to every script runtime (message hooks, and the C++ runtime as JSON text), the
// other hooks towards the C++ runtime, and the scene loads that scripts ask for.
#include "ecs/World.h"
#include "scripting/CppScript.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorlan::scripting {

void ScriptSystem::Impl::dispatchEvent(ecs::Entity target, const std::string& name,
                                       const api::Value& data) {
    // A hook may destroy the target (or the scene): each step looks again.
    for (std::size_t i = 0; i < messageHooks.size(); ++i) {
        if (!target.valid()) {
            return;
        }
        messageHooks[i](target, name, data);
    }
    if (cppEventHook && forwardEventsToCpp && target.valid()) {
        const std::string json =
            api.toJson(data, 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        cppEventHook(target, name, json);
    }
}

void ScriptSystem::emitEntity(ecs::Entity target, const std::string& name, ecs::Entity argument) {
    const std::uint32_t id = argument.valid() ? ecs::toBits(argument.id) : 0xFFFFFFFFu;
    impl_->dispatchEvent(target, name, api::Value::makeEntity(id));
}

void ScriptSystem::emitNumber(ecs::Entity target, const std::string& name, float value) {
    impl_->dispatchEvent(target, name, api::Value(value));
}

void ScriptSystem::emitText(ecs::Entity target, const std::string& name, const std::string& value) {
    impl_->dispatchEvent(target, name, api::Value(value));
}

void ScriptSystem::emitBool(ecs::Entity target, const std::string& name, bool value) {
    impl_->dispatchEvent(target, name, api::Value(value));
}

void ScriptSystem::notifyCppReloaded() {
    for (std::size_t i = 0; i < impl_->cppReloadedHooks.size(); ++i) {
        impl_->cppReloadedHooks[i]();
    }
}

void ScriptSystem::onAssetFileChanged(const std::string& path) {
    if (!impl_->running) {
        return;
    }
    for (std::size_t i = 0; i < impl_->assetReloadHooks.size(); ++i) {
        if (impl_->assetReloadHooks[i](path)) {
            return;
        }
    }
}

std::filesystem::path ScriptSystem::takePendingScene() {
    return std::exchange(impl_->pendingScenePath, {});
}

void ScriptSystem::setActiveScene(const std::string& name) {
    impl_->activeSceneName = name;
    impl_->sceneLoader->setActiveScene(name);
}

namespace {

// Entities with a script runtime: those with a CppScript, from the last stored to the first.
std::vector<ecs::EntityId> sceneEventReceivers(ecs::World& world) {
    std::vector<ecs::EntityId> receivers;
    world.registry().view<CppScript>().each([&](ecs::EntityId id, CppScript&) {
        if (std::find(receivers.begin(), receivers.end(), id) == receivers.end()) {
            receivers.push_back(id);
        }
    });
    return receivers;
}

api::Value sceneEventValue(const ecs::AsyncSceneLoader::Notification& note) {
    api::Value value = api::Value::makeObject();
    value.set("id", api::Value(note.id));
    value.set("scene", api::Value(note.scene));
    value.set("mode",
              api::Value(note.mode == ecs::SceneLoadMode::Additive ? "additive" : "single"));
    value.set("progress", api::Value(note.progress));
    if (!note.error.empty()) {
        value.set("error", api::Value(note.error));
    }
    return value;
}

} // namespace

void ScriptSystem::updateSceneLoads(ecs::World& world, ecs::AsyncSceneLoader::Host host) {
    Impl& impl = *impl_;
    if (!host.destroyEntity) {
        host.destroyEntity = [&impl](ecs::Entity entity) { impl.requestDestroy(entity); };
    }
    if (!host.afterDestroy) {
        host.afterDestroy = [&impl, &world] {
            if (impl.world == nullptr) {
                impl.world = &world;
            }
            impl.flushDestroyedEntities();
        };
    }
    impl.sceneLoader->update(world, host, -1);
    std::vector<ecs::AsyncSceneLoader::Notification> notes = impl.sceneLoader->takeNotifications();
    std::optional<std::vector<ecs::EntityId>> receivers;
    for (const ecs::AsyncSceneLoader::Notification& note : notes) {
        const api::Value value = sceneEventValue(note);
        if (note.kind == ecs::AsyncSceneLoader::NotificationKind::Progress) {
            if (!ecs::isNoEntity(note.notify)) {
                ecs::Entity target{note.notify, &world};
                if (target.valid()) {
                    impl.dispatchEvent(target, "OnSceneLoadProgress", value);
                }
            }
            continue;
        }
        const char* name = "OnSceneActivated";
        if (note.kind == ecs::AsyncSceneLoader::NotificationKind::Unloaded) {
            name = "OnSceneUnloaded";
        } else if (note.kind == ecs::AsyncSceneLoader::NotificationKind::Failed) {
            name = "OnSceneLoadFailed";
        }
        if (!receivers) {
            receivers = sceneEventReceivers(world);
        }
        for (ecs::EntityId id : *receivers) {
            ecs::Entity target{id, &world};
            if (target.valid()) {
                impl.dispatchEvent(target, name, value);
            }
        }
        // An activation brings new entities: the next event asks again.
        if (note.kind == ecs::AsyncSceneLoader::NotificationKind::Activated) {
            receivers.reset();
        }
    }
}

} // namespace quorlan::scripting
