// The frame of the scripts: the eight update phases with the slow-frame warning, the fixed steps,
// the hand-over of physics events, the origin shift and the deferred destruction of entities,
// which keeps entities alive until the frame's scripts are done with them.
#include "core/CVar.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <cstdio>

namespace quorlan::scripting {

namespace scriptvars {
extern cvar::CVar<float> budgetMs;
}

const char* phaseName(std::size_t phase) {
    static constexpr const char* kNames[kScriptPhaseCount] = {
        "Red y HTTP",     "Gameplay", "Entrada",    "Eventos",
        "Visual Scripts", "IA",       "LateUpdate", "Envio de red"};
    return phase < kScriptPhaseCount ? kNames[phase] : "?";
}

void ScriptSystem::Impl::requestDestroy(ecs::Entity target) {
    if (target.valid()) {
        destroyQueue.push_back(ecs::toBits(target.id));
    }
}

void ScriptSystem::Impl::flushDestroyedEntities() {
    // Destructions asked for during the flush (by the hooks below) wait for the next one.
    std::vector<std::uint32_t> queue;
    queue.swap(destroyQueue);
    std::vector<ecs::Entity> stack;
    for (std::uint32_t packed : queue) {
        // Looked up again for every step: a hook may have destroyed anything.
        if (world == nullptr || !entity(packed).valid()) {
            continue;
        }
        stack.clear();
        stack.push_back(entity(packed));
        while (!stack.empty()) {
            const ecs::Entity current = stack.back();
            stack.pop_back();
            for (std::size_t i = 0; i < entityDestroyedHooks.size(); ++i) {
                entityDestroyedHooks[i](current);
            }
            if (cppEntityDestroyedHook && current.valid()) {
                cppEntityDestroyedHook(current);
            }
            if (current.valid()) {
                // A copy: pushing children must not hold a reference into the world.
                const std::vector<ecs::EntityId> children = current.children();
                for (ecs::EntityId child : children) {
                    stack.push_back(ecs::Entity{child, world});
                }
            }
        }
        // The hooks may have removed the world or the entity in the meantime.
        if (world != nullptr) {
            if (ecs::Entity root = entity(packed); root.valid()) {
                world->destroyEntity(root);
            }
        }
    }
}

void ScriptSystem::update(ecs::World* world, float dt) {
    Impl& impl = *impl_;
    if (!impl.running) {
        return;
    }
    impl.world = world;
    impl.time += dt;
    impl.deltaTime = dt;
    impl.frameCount += 1;
    impl.physicsEvents.clear();
    impl.physicsEvents.swap(impl.incomingPhysicsEvents);

    const std::int64_t frameStart = impl.now();
    double slowestMs = 0;
    std::size_t slowest = 0;
    for (std::size_t phase = 0; phase < kScriptPhaseCount; ++phase) {
        std::vector<Impl::Hook>& hooks = impl.phases[phase];
        if (hooks.empty()) {
            continue;
        }
        const std::int64_t phaseStart = impl.now();
        // By index: a hook may append to its own list only through a registration, never here,
        // but the index keeps a reallocation harmless all the same.
        for (std::size_t i = 0; i < hooks.size(); ++i) {
            hooks[i](dt);
        }
        const double phaseMs = static_cast<double>(impl.now() - phaseStart) / 1e6;
        if (phaseMs > slowestMs) {
            slowestMs = phaseMs;
            slowest = phase;
        }
    }
    impl.flushDestroyedEntities();
    const double totalMs = static_cast<double>(impl.now() - frameStart) / 1e6;

    const double budget = scriptvars::budgetMs.value();
    if (budget > 0 && totalMs > budget && !impl.budgetWarned) {
        impl.budgetWarned = true;
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Los scripts van lentos: %.2f ms en un frame (scripts.BudgetMs = %.2f). La "
                      "fase que mas tardo: %s (%.2f ms).",
                      totalMs, budget, phaseName(slowest), slowestMs);
        impl.log(kLogWarning, text);
    }
}

void ScriptSystem::fixedUpdate(ecs::World* world, float fixedDt, int steps) {
    Impl& impl = *impl_;
    if (steps < 1 || !impl.running) {
        return;
    }
    impl.world = world;
    impl.fixedDeltaTime = fixedDt;
    for (int step = 0; step < steps; ++step) {
        for (std::size_t i = 0; i < impl.fixedUpdateHooks.size(); ++i) {
            impl.fixedUpdateHooks[i](fixedDt);
        }
    }
}

void ScriptSystem::onOriginShift(const core::Vec3& shift) {
    for (std::size_t i = 0; i < impl_->originShiftHooks.size(); ++i) {
        impl_->originShiftHooks[i](shift);
    }
}

void ScriptSystem::destroyEntity(ecs::Entity entity) {
    impl_->requestDestroy(entity);
}

} // namespace quorlan::scripting
