// The player's table of script instances: one per entity with an enabled CppScript component,
// created, fed with events (one by one or in batches) and destroyed through the module; every
// failure ends in instanceFailed or eventFailed.
#include "core/Uuid.h"
#include "ecs/Components.h"
#include "ecs/Entity.h"
#include "ecs/World.h"
#include "scripting/CppScript.h"
#include "scripting/CppScriptCVars.h"
#include "scripting/detail/CppScriptSystemImpl.h"

#include <algorithm>
#include <cstring>

namespace quorlan::scripting {
namespace {

using cppproto::Reader;
using cppproto::Writer;
using host::MessageKind;
using Json = core::json::Json;

constexpr std::size_t kBatchLimit = 16384;
constexpr std::size_t kEventRecordBytes = 80;
constexpr const char* kRestartNote = "  -> los scripts se reinician";

constexpr std::int32_t kindOf(MessageKind kind) {
    return static_cast<std::int32_t>(kind);
}

ecs::Entity entityOf(ecs::World* world, std::uint32_t id) {
    return ecs::Entity{static_cast<ecs::EntityId>(id), world};
}

bool masked(const InstanceRecord& record, std::int32_t event) {
    return event >= 0 && event <= kEventDisable && (record.eventMask & (1u << event)) == 0;
}

void writeEvent(Writer& out, std::uint32_t instanceId, std::int32_t event,
                const cppproto::EventArgs& args) {
    out.writeU32(instanceId);
    out.writeI32(event);
    out.writeBytes(&args, sizeof(args));
}

} // namespace

const char* scriptEventName(std::int32_t event) {
    static const char* const kNames[] = {
        "awake()",           "start()",          "update()",           "fixedUpdate()",
        "lateUpdate()",      "onDestroy()",      "onCollisionEnter()", "onCollisionStay()",
        "onCollisionExit()", "onTriggerEnter()", "onTriggerStay()",    "onTriggerExit()",
        "onEnable()",        "onDisable()",      "Time (fin de frame)"};
    return event >= 0 && event <= kEventEndOfFrame ? kNames[event] : "?";
}

cppproto::EventArgs CppScriptSystem::Impl::eventArgs(float deltaTime) const {
    cppproto::EventArgs args{};
    args.deltaTime = deltaTime;
    args.time = time;
    args.fixedDeltaTime = fixedDeltaTime;
    args.frameCount = frameCount;
    return args;
}

std::string CppScriptSystem::Impl::entityName(std::uint32_t entity) const {
    const ecs::Entity handle = entityOf(world, entity);
    return handle.valid() ? handle.name() : "?";
}

// ---- failures ----

void CppScriptSystem::Impl::moduleLost(const std::string& label, const std::string& text) {
    reportFailure(label, text + kRestartNote);
    unloadModule();
    ++restarts;
}

void CppScriptSystem::Impl::instanceFailed(std::uint32_t entity, const InstanceRecord& record,
                                           const std::string& operation, std::int32_t result,
                                           const std::string& text) {
    excluded.insert(entity);
    const std::string label = record.className + " (" + entityName(entity) + ") en " + operation;
    if (result == HostLink::kNotRunning || result == HostLink::kTimedOut) {
        const std::string lead =
            result == HostLink::kNotRunning ? "el proceso de scripts cayo: " : "";
        reportFailure(label,
                      lead + text + "  -> script desactivado; los demas scripts se reinician");
        unloadModule();
        ++restarts;
        return;
    }
    reportFailure(label, text + "  -> script desactivado hasta el siguiente Play");
    const auto it = instances.find(entity);
    if (it == instances.end()) {
        return;
    }
    if (hostAlive() && it->second.created) {
        Writer destroy;
        destroy.writeU32(it->second.id);
        request(kindOf(MessageKind::Destroy), destroy.bytes(), nullptr, nullptr);
    }
    // The destroy message may have changed the table.
    const auto again = instances.find(entity);
    if (again != instances.end()) {
        again->second.created = false;
        again->second.active = false;
    }
}

void CppScriptSystem::Impl::eventFailed(const PendingEvent& event, std::int32_t result,
                                        const std::string& text) {
    const std::string name = scriptEventName(event.event);
    const auto it = instances.find(event.entity);
    if (it != instances.end() && it->second.id == static_cast<std::uint32_t>(event.instanceId) &&
        excluded.count(event.entity) == 0) {
        const InstanceRecord record = it->second;
        instanceFailed(event.entity, record, name, result, text);
        return;
    }
    if (result == HostLink::kScriptFailed || result == HostLink::kRefused) {
        reportError("", 0, name + ": " + text);
        return;
    }
    moduleLost("un evento " + name, text);
}

// ---- synchronisation ----

bool CppScriptSystem::Impl::syncInstances(ecs::World& frameWorld) {
    world = &frameWorld;
    // Prune records whose entity, component or class went away.
    std::vector<std::uint32_t> drop;
    for (const auto& [entity, record] : instances) {
        const ecs::Entity handle = entityOf(world, entity);
        const CppScript* component =
            handle.valid() ? world->registry().tryGet<CppScript>(handle.id) : nullptr;
        if (component == nullptr || component->class_name != record.className ||
            excluded.count(entity) != 0) {
            drop.push_back(entity);
        }
    }
    for (std::uint32_t entity : drop) {
        destroyInstance(entity);
        reloadStates.erase(entity);
        instances.erase(entity);
    }

    // Scan the components: records for active ones, and who wants to be active.
    bool anyActive = false;
    world->registry().view<CppScript>().each([&](ecs::EntityId id, CppScript& component) {
        const auto entity = static_cast<std::uint32_t>(id);
        if (component.class_name.empty() || excluded.count(entity) != 0) {
            return;
        }
        const bool active = component.enabled && entityOf(world, entity).activeInHierarchy();
        auto it = instances.find(entity);
        if (it == instances.end()) {
            if (!active) {
                return;
            }
            InstanceRecord record;
            record.id = nextInstanceId++;
            record.className = component.class_name;
            it = instances.emplace(entity, std::move(record)).first;
        }
        it->second.wantActive = active;
        anyActive = anyActive || active;
    });

    if (!hostAlive()) {
        if (!anyActive || loadFailed || restarts > cppvars::maxRestarts.value()) {
            return false;
        }
        if (!loadModule()) {
            return false;
        }
    }

    // Create the wanted instances.
    std::vector<std::uint32_t> toCreate;
    for (const auto& [entity, record] : instances) {
        if (!record.created && record.wantActive) {
            toCreate.push_back(entity);
        }
    }
    for (std::uint32_t entity : toCreate) {
        auto it = instances.find(entity);
        if (it == instances.end() || !hostAlive()) {
            break;
        }
        const ecs::Entity handle = entityOf(world, entity);
        const CppScript* component =
            handle.valid() ? world->registry().tryGet<CppScript>(handle.id) : nullptr;
        Json properties = Json::object();
        if (component != nullptr) {
            for (const auto& [name, text] : component->values) {
                std::optional<Json> parsed = core::json::parse(text);
                properties[name] = parsed ? remapUuids(*parsed) : Json(text);
            }
        }
        InstanceRecord& record = it->second;
        record.eventMask = 0xFFFFFFFFu;
        if (cppvars::skipEmptyEvents.value()) {
            const auto found = std::find(classNames.begin(), classNames.end(), record.className);
            const std::size_t at = static_cast<std::size_t>(found - classNames.begin());
            if (found != classNames.end() && at < link.classEventMasks().size()) {
                record.eventMask = link.classEventMasks()[at];
            }
        }
        Writer create;
        create.writeU32(record.id);
        create.writeStr(record.className);
        create.writeU64(cppproto::entityToWire(entity));
        create.writeStr(core::json::dump(properties));
        const InstanceRecord snapshot = record;
        std::string text;
        const std::int32_t result =
            request(kindOf(MessageKind::Create), create.bytes(), &text, nullptr);
        if (result != HostLink::kDone) {
            if (result == HostLink::kRefused) {
                if (classNames.empty()) {
                    text += " (la DLL no tiene clases)";
                } else {
                    text += " (hay: ";
                    for (std::size_t i = 0; i < classNames.size(); ++i) {
                        text += (i > 0 ? ", " : "") + classNames[i];
                    }
                    text += ")";
                }
            }
            instanceFailed(entity, snapshot, "crear", result, text);
            continue;
        }
        it = instances.find(entity);
        if (it == instances.end()) {
            continue;
        }
        it->second.created = true;
        const auto saved = reloadStates.find(entity);
        if (saved != reloadStates.end()) {
            const ReloadState state = saved->second;
            reloadStates.erase(saved);
            Writer restore;
            restore.writeU32(it->second.id);
            restore.writeStr(state.state);
            const InstanceRecord current = it->second;
            const std::int32_t restored =
                request(kindOf(MessageKind::Restore), restore.bytes(), &text, nullptr);
            if (restored == HostLink::kDone) {
                if (auto again = instances.find(entity); again != instances.end()) {
                    again->second.started = state.started;
                    again->second.active = state.active;
                }
            } else {
                instanceFailed(entity, current, "onAfterReload()", restored, text);
            }
        } else {
            const InstanceRecord current = it->second;
            sendEvent(entity, current, kEventAwake, eventArgs(0));
        }
    }

    // Deliver changes of activity.
    std::vector<std::uint32_t> toToggle;
    for (const auto& [entity, record] : instances) {
        if (record.created && record.wantActive != record.active) {
            toToggle.push_back(entity);
        }
    }
    for (std::uint32_t entity : toToggle) {
        auto it = instances.find(entity);
        if (it == instances.end() || !hostAlive()) {
            break;
        }
        if (excluded.count(entity) != 0 || !it->second.created ||
            it->second.wantActive == it->second.active) {
            continue;
        }
        it->second.active = it->second.wantActive;
        const InstanceRecord current = it->second;
        sendEvent(entity, current, current.active ? kEventEnable : kEventDisable, eventArgs(0));
    }
    return hostAlive();
}

const std::vector<std::uint32_t>& CppScriptSystem::Impl::collectInstances() {
    liveIds.clear();
    for (const auto& [entity, record] : instances) {
        if (record.created && excluded.count(entity) == 0) {
            liveIds.push_back(entity);
        }
    }
    return liveIds;
}

// ---- events ----

void CppScriptSystem::Impl::queueEvent(std::uint32_t entity, const InstanceRecord& record,
                                       std::int32_t event, const cppproto::EventArgs& args) {
    if (masked(record, event)) {
        return;
    }
    ++eventsQueued;
    if (cppvars::batchCalls.value() && batchingAllowed) {
        if (pending.empty()) {
            batch.clear();
            batch.resize(4, 0);
        }
        pending.push_back({entity, static_cast<std::int32_t>(record.id), event});
        const std::size_t at = batch.size();
        batch.resize(at + kEventRecordBytes);
        std::memcpy(batch.data() + at, &record.id, 4);
        std::memcpy(batch.data() + at + 4, &event, 4);
        std::memcpy(batch.data() + at + 8, &args, sizeof(args));
        if (pending.size() >= kBatchLimit) {
            flushEvents();
        }
        return;
    }
    const auto it = instances.find(entity);
    if (it != instances.end() && it->second.created) {
        const InstanceRecord current = it->second;
        sendEvent(entity, current, event, args);
    }
}

bool CppScriptSystem::Impl::sendEvent(std::uint32_t entity, const InstanceRecord& record,
                                      std::int32_t event, const cppproto::EventArgs& args) {
    if (masked(record, event)) {
        return true;
    }
    Writer message;
    writeEvent(message, record.id, event, args);
    const InstanceRecord copy = record;
    std::string text;
    const std::int32_t result =
        request(kindOf(MessageKind::Event), message.bytes(), &text, nullptr);
    if (result != HostLink::kDone) {
        instanceFailed(entity, copy, scriptEventName(event), result, text);
        return false;
    }
    return true;
}

void CppScriptSystem::Impl::flushEvents() {
    if (pending.empty()) {
        return;
    }
    const auto count = static_cast<std::uint32_t>(pending.size());
    std::memcpy(batch.data(), &count, 4);
    // Both are taken out first: a failure below may unload the module and clear them.
    std::vector<PendingEvent> sent;
    sent.swap(pending);
    std::vector<std::uint8_t> payload;
    payload.swap(batch);
    std::string text;
    const std::int32_t result =
        request(kindOf(MessageKind::EventBatch), payload, &text, &batchReply);
    if (result == HostLink::kDone) {
        Reader in(batchReply.data(), batchReply.size());
        const std::uint32_t failures = in.readU32();
        std::vector<std::pair<PendingEvent, std::pair<std::int32_t, std::string>>> failed;
        for (std::uint32_t i = 0; i < failures; ++i) {
            const std::uint32_t index = in.readU32();
            const std::uint32_t kind = in.readU32();
            std::string why = in.readStr();
            if (!in.ok || index >= sent.size()) {
                break;
            }
            if (why.empty()) {
                why = "fallo (sin detalle: demasiados fallos en el lote)";
            }
            failed.push_back(
                {sent[index], {kind == 3 ? HostLink::kRefused : HostLink::kScriptFailed, why}});
        }
        for (const auto& [event, failure] : failed) {
            eventFailed(event, failure.first, failure.second);
        }
    } else if (result == HostLink::kNotRunning || result == HostLink::kTimedOut) {
        const std::int32_t k = link.batchProgress();
        if (k > 0 && static_cast<std::size_t>(k) <= sent.size()) {
            eventFailed(sent[static_cast<std::size_t>(k) - 1], result, text);
        } else {
            moduleLost("un lote de eventos", text);
        }
    } else {
        // Refused as a whole: from now on each event travels alone.
        batchingAllowed = false;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (!hostAlive()) {
                break;
            }
            const PendingEvent& event = sent[i];
            const auto it = instances.find(event.entity);
            if (it == instances.end() ||
                it->second.id != static_cast<std::uint32_t>(event.instanceId) ||
                !it->second.created || excluded.count(event.entity) != 0) {
                continue;
            }
            cppproto::EventArgs args{};
            std::memcpy(static_cast<void*>(&args), payload.data() + 4 + i * kEventRecordBytes + 8,
                        sizeof(args));
            const InstanceRecord current = it->second;
            sendEvent(event.entity, current, event.event, args);
        }
    }
    // Keep the buffers for the next batch unless a failure above started one meanwhile.
    if (pending.empty()) {
        batch.swap(payload);
    }
}

void CppScriptSystem::Impl::deliverContacts() {
    std::vector<CppContact> taken;
    taken.swap(contacts);
    for (const CppContact& contact : taken) {
        if (contact.kind < 0 || contact.kind > 5) {
            continue;
        }
        const std::int32_t event = kEventCollisionEnter + contact.kind;
        for (int side = 0; side < 2; ++side) {
            const std::uint32_t receiver = side == 0 ? contact.first : contact.second;
            const std::uint32_t other = side == 0 ? contact.second : contact.first;
            const float sign = side == 0 ? 1.0f : -1.0f;
            const auto it = instances.find(receiver);
            if (it == instances.end() || !it->second.created || !it->second.started ||
                !it->second.active || excluded.count(receiver) != 0 || !hostAlive()) {
                continue;
            }
            cppproto::EventArgs args = eventArgs(0);
            args.other = cppproto::entityToWire(other);
            args.point = contact.point;
            args.normal = {contact.normal.x * sign, contact.normal.y * sign,
                           contact.normal.z * sign};
            args.relativeVelocity = {contact.relativeVelocity.x * sign,
                                     contact.relativeVelocity.y * sign,
                                     contact.relativeVelocity.z * sign};
            const InstanceRecord current = it->second;
            queueEvent(receiver, current, event, args);
        }
    }
    flushEvents();
}

void CppScriptSystem::Impl::runCallbacks() {
    std::vector<QueuedCallback> taken;
    taken.swap(callbacks);
    const std::uint64_t current = link.linkNumber() & 0x7FFFFFFFu;
    for (const QueuedCallback& call : taken) {
        if ((call.id >> 32) != current || !hostAlive()) {
            continue;
        }
        Writer message;
        message.writeU64(call.id);
        message.writeStr(call.argumentsJson);
        std::string text;
        const std::int32_t result =
            request(kindOf(MessageKind::Callback), message.bytes(), &text, nullptr);
        if (result == HostLink::kScriptFailed) {
            reportError("", 0, "callback: " + text);
        } else if (result == HostLink::kNotRunning || result == HostLink::kTimedOut) {
            moduleLost("un callback", text);
            return;
        }
    }
}

// ---- ends of instances ----

void CppScriptSystem::Impl::destroyInstance(std::uint32_t entity) {
    auto it = instances.find(entity);
    if (it == instances.end() || !it->second.created || !hostAlive() ||
        excluded.count(entity) != 0) {
        return;
    }
    if (it->second.active) {
        it->second.active = false;
        const InstanceRecord current = it->second;
        sendEvent(entity, current, kEventDisable, eventArgs(0));
        it = instances.find(entity);
        if (it == instances.end() || !it->second.created || !hostAlive()) {
            return;
        }
    }
    const InstanceRecord current = it->second;
    sendEvent(entity, current, kEventDestroy, eventArgs(0));
    it = instances.find(entity);
    if (it != instances.end() && it->second.created && hostAlive()) {
        Writer destroy;
        destroy.writeU32(it->second.id);
        request(kindOf(MessageKind::Destroy), destroy.bytes(), nullptr, nullptr);
        if (auto again = instances.find(entity); again != instances.end()) {
            again->second.created = false;
        }
    }
}

void CppScriptSystem::Impl::onEntityDestroyed(std::uint32_t entity) {
    if (instances.count(entity) == 0) {
        return;
    }
    if (playing) {
        destroyInstance(entity);
    }
    instances.erase(entity);
    reloadStates.erase(entity);
}

void CppScriptSystem::Impl::destroyRequestedEntities(ecs::World& frameWorld) {
    world = &frameWorld;
    std::vector<std::uint32_t> taken;
    taken.swap(destroyRequests);
    for (std::uint32_t requested : taken) {
        if (!entityOf(world, requested).valid()) {
            continue;
        }
        std::vector<std::uint32_t> stack{requested};
        while (!stack.empty()) {
            const std::uint32_t entity = stack.back();
            stack.pop_back();
            onEntityDestroyed(entity);
            const ecs::Entity handle = entityOf(world, entity);
            if (handle.valid()) {
                for (ecs::EntityId child : handle.children()) {
                    stack.push_back(static_cast<std::uint32_t>(child));
                }
            }
        }
        const ecs::Entity handle = entityOf(world, requested);
        if (handle.valid()) {
            world->destroyEntity(handle);
        }
    }
}

// ---- property values ----

Json CppScriptSystem::Impl::remapUuids(const Json& value) const {
    if (value.is_object()) {
        const auto entity = value.find("$uuid");
        if (entity != value.end() && entity->is_string()) {
            std::uint64_t wire = 0;
            if (world != nullptr) {
                const Uuid uuid = Uuid::fromString(entity->get<std::string>());
                const ecs::Entity found = uuid.isNull() ? ecs::Entity{} : world->findByUuid(uuid);
                if (found.valid()) {
                    wire = cppproto::entityToWire(static_cast<std::uint32_t>(found.id));
                }
            }
            return Json{{"$e", wire}};
        }
        const auto asset = value.find("uuid");
        if (asset != value.end() && asset->is_string() && value.size() <= 2) {
            std::string path;
            if (assetPath) {
                path = assetPath(Uuid::fromString(asset->get<std::string>()));
            }
            return Json{{"uuid", *asset}, {"path", path}};
        }
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out[it.key()] = remapUuids(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) {
            out.push_back(remapUuids(element));
        }
        return out;
    }
    return value;
}

bool CppScriptSystem::Impl::failRunningTests(const std::string&) {
    // No test runner reaches the C++ scripts yet, so no run can be unfinished.
    return false;
}

} // namespace quorlan::scripting
