// The C++ scripts' share of the player's frame: the fixed steps, the update with its start,
// update and lateUpdate rounds, named messages and origin shifts.
#include "ecs/Entity.h"
#include "ecs/World.h"
#include "scripting/detail/CppScriptSystemImpl.h"

#include <chrono>
#include <fstream>

namespace quorlan::scripting {
namespace {

using Json = core::json::Json;

ecs::Entity entityOf(ecs::World* world, std::uint32_t id) {
    return ecs::Entity{static_cast<ecs::EntityId>(id), world};
}

// Private memory of a process as the kernel counts it (anonymous resident pages).
std::uint64_t privateBytesOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "RssAnon:") {
            std::uint64_t kilobytes = 0;
            in >> kilobytes;
            return kilobytes * 1024;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

} // namespace

void CppScriptSystem::fixedUpdate(ecs::World* world, float fixedStep, std::int32_t steps) {
    Impl& s = *impl_;
    if (steps <= 0 || !s.playing || world == nullptr) {
        return;
    }
    s.world = world;
    s.fixedDeltaTime = fixedStep;
    if (!s.syncInstances(*world)) {
        return;
    }
    const cppproto::EventArgs args = s.eventArgs(fixedStep);
    const std::vector<std::uint32_t> live = s.collectInstances();
    for (std::int32_t step = 0; step < steps && s.hostAlive(); ++step) {
        for (std::uint32_t entity : live) {
            const auto it = s.instances.find(entity);
            if (it == s.instances.end()) {
                continue;
            }
            if (!s.hostAlive()) {
                break;
            }
            const InstanceRecord& record = it->second;
            if (record.created && record.active && record.started &&
                s.excluded.count(entity) == 0) {
                s.queueEvent(entity, record, kEventFixedUpdate, args);
            }
        }
    }
    s.flushEvents();
}

void CppScriptSystem::update(ecs::World* world, float step) {
    Impl& s = *impl_;
    if (!s.playing || world == nullptr) {
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    s.world = world;
    s.callsThisFrame = 0;
    s.frameCallsBase = s.link.engineCallsServed();
    s.frameMessagesBase = s.link.requestsSent();
    s.time += step;
    ++s.frameCount;
    if (s.syncInstances(*world)) {
        s.deliverContacts();
        s.runCallbacks();
        std::vector<QueuedScriptMessage> netVars;
        netVars.swap(s.netVarQueue);
        for (const QueuedScriptMessage& change : netVars) {
            if (!entityOf(world, change.entity).valid()) {
                continue;
            }
            // A text that cannot be read or written costs this message only, never the frame.
            std::string payload;
            try {
                const std::optional<Json> value = core::json::parse(change.payloadJson);
                payload =
                    core::json::dump(Json{{"key", change.name}, {"value", value.value_or(Json())}});
            } catch (const std::exception& e) {
                s.reportError("", 0, "OnNetVar " + change.name + ": " + e.what());
                continue;
            }
            sendMessage(change.entity, "OnNetVar", payload);
        }
        std::vector<QueuedScriptMessage> events;
        events.swap(s.eventQueue);
        for (const QueuedScriptMessage& event : events) {
            if (entityOf(world, event.entity).valid()) {
                sendMessage(event.entity, event.name, event.payloadJson);
            }
        }
        const cppproto::EventArgs args = s.eventArgs(step);
        const std::vector<std::uint32_t> live = s.collectInstances();
        const std::uint64_t queuedBefore = s.eventsQueued;
        for (std::int32_t phase : {kEventStart, kEventUpdate, kEventLateUpdate}) {
            for (std::uint32_t entity : live) {
                const auto it = s.instances.find(entity);
                if (it == s.instances.end()) {
                    continue;
                }
                if (!s.hostAlive()) {
                    break;
                }
                InstanceRecord& record = it->second;
                if (!record.created || !record.active || s.excluded.count(entity) != 0) {
                    continue;
                }
                if (phase == kEventStart) {
                    if (record.started) {
                        continue;
                    }
                    record.started = true;
                } else if (!record.started) {
                    continue;
                }
                const InstanceRecord current = record;
                s.queueEvent(entity, current, phase, args);
            }
        }
        if (s.eventsQueued == queuedBefore && s.hostAlive()) {
            for (std::uint32_t entity : live) {
                const auto it = s.instances.find(entity);
                if (it != s.instances.end() && it->second.created &&
                    s.excluded.count(entity) == 0) {
                    const InstanceRecord current = it->second;
                    s.queueEvent(entity, current, kEventEndOfFrame, args);
                    break;
                }
            }
        }
        s.flushEvents();
    } else {
        s.contacts.clear();
        s.callbacks.clear();
    }
    s.destroyRequestedEntities(*world);
    s.updateMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

void CppScriptSystem::sendMessage(std::uint32_t target, const std::string& name,
                                  const std::string& payloadJson) {
    Impl& s = *impl_;
    if (!s.playing || name.empty() || !entityOf(s.world, target).valid()) {
        return;
    }
    const auto it = s.instances.find(target);
    if (it == s.instances.end() || !it->second.created || !s.hostAlive()) {
        return;
    }
    const InstanceRecord record = it->second;
    cppproto::Writer message;
    message.writeU32(record.id);
    message.writeStr(name);
    message.writeStr(payloadJson);
    std::string text;
    const std::int32_t result = s.request(static_cast<std::int32_t>(host::MessageKind::Message),
                                          message.bytes(), &text, nullptr);
    if (result != HostLink::kDone) {
        s.instanceFailed(target, record, name + "()", result, text);
    }
}

void CppScriptSystem::onOriginShift(float x, float y, float z) {
    Impl& s = *impl_;
    if (!s.playing || s.world == nullptr) {
        return;
    }
    const std::string payload = core::json::dump(
        Json{{"$v", {static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)}}});
    std::vector<std::uint32_t> ids;
    for (const auto& [entity, record] : s.instances) {
        ids.push_back(entity);
    }
    for (std::uint32_t entity : ids) {
        sendMessage(entity, "OnOriginShift", payload);
    }
}

void CppScriptSystem::entityRefJson(std::string& out, std::uint32_t entity) const {
    const bool valid = entityOf(impl_->world, entity).valid() &&
                       (entity & cppproto::kEntityIndexMask) != cppproto::kEntityIndexMask;
    out = "{\"$e\":" + std::to_string(valid ? std::uint64_t{entity} + 1 : 0) + "}";
}

void CppScriptSystem::clearErrors() {
    impl_->errors.clear();
}

CppScriptStats CppScriptSystem::stats() const {
    const Impl& s = *impl_;
    CppScriptStats out;
    out.alive = s.hostAlive();
    if (out.alive && !s.link.inProcess()) {
        out.hostPrivateBytes = privateBytesOf(s.link.hostPid());
    }
    out.instances = static_cast<std::uint32_t>(s.instances.size());
    out.excluded = static_cast<std::uint32_t>(s.excluded.size());
    out.restarts = s.restarts;
    out.reloads = s.reloads;
    out.hostCallsServed =
        s.link.engineCallsServed() - std::min(s.frameCallsBase, s.link.engineCallsServed());
    out.hostMessagesSent =
        s.link.requestsSent() - std::min(s.frameMessagesBase, s.link.requestsSent());
    out.callsThisFrame = s.callsThisFrame;
    out.updateMs = s.updateMs;
    return out;
}

} // namespace quorlan::scripting
