// The private state of CppScriptSystem, shared by every part of the C++ script runtime: the
// object's settings and wiring, the link to the module, the instance table, the queues that other
// systems fill between frames and the error list. Everything here runs on the player's main
// thread except the build worker, which touches only the build fields.
#pragma once

#include "core/Json.h"
#include "scripting/CppClassInfo.h"
#include "scripting/CppScriptSystem.h"
#include "scripting/HostLink.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorlan::scripting {

// A script-system event or network variable change waiting for the next update.
struct QueuedScriptMessage {
    std::string payloadJson;
    std::string name; // the event name, or the variable's key
    std::uint32_t entity = 0;
};

// A call of a C++ script callback waiting for the next update.
struct QueuedCallback {
    std::uint64_t id = 0;
    std::string argumentsJson;
};

// One event in the batch being built.
struct PendingEvent {
    std::uint32_t entity = 0;
    std::int32_t instanceId = 0;
    std::int32_t event = 0;
};

// The module's script instance of one entity.
struct InstanceRecord {
    std::uint32_t id = 0;                  // the module instance id
    std::string className;                 // the component's class when the record was made
    bool created = false;                  // the module holds the instance
    bool started = false;                  // its start event went out
    bool wantActive = false;               // component enabled and entity active in hierarchy
    bool active = false;                   // its onEnable went out
    std::uint32_t eventMask = 0xFFFFFFFFu; // bit e: the class handles event e
};

// What a hot reload keeps of one instance until it is created again.
struct ReloadState {
    std::string state = "{}";
    bool started = false;
    bool active = false;
};

// A physics contact waiting for the next update; kinds 0 to 5 are collision enter, stay, exit
// and trigger enter, stay, exit. Nothing fills the queue until the physics world reports
// contacts to the C++ scripts.
struct CppContact {
    std::int32_t kind = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    cppproto::Float3 point;
    cppproto::Float3 normal;
    cppproto::Float3 relativeVelocity;
};

// Event numbers of script instances.
enum ScriptEvent : std::int32_t {
    kEventAwake = 0,
    kEventStart = 1,
    kEventUpdate = 2,
    kEventFixedUpdate = 3,
    kEventLateUpdate = 4,
    kEventDestroy = 5,
    kEventCollisionEnter = 6,
    kEventEnable = 12,
    kEventDisable = 13,
    kEventEndOfFrame = 14,
};

// The name of an event in reports ("?" for numbers outside 0 to 14).
const char* scriptEventName(std::int32_t event);

struct CppScriptSystem::Impl {
    std::filesystem::path projectRoot;
    std::filesystem::path buildDir;
    std::filesystem::path sdkDir;
    std::filesystem::path hostExe;
    std::filesystem::path modulePath;
    bool modulePathFixed = false;
    bool allowInProcess = false;
    const platform::InputState* input = nullptr;
    std::function<std::string(const Uuid&)> assetPath;
    std::vector<CppScriptError> errors;
    std::vector<std::string> classNames;
    std::thread buildThread;
    // Set from the start of a build until its result is stored; read by the main thread.
    std::atomic<bool> building{false};
    std::mutex buildMutex; // guards the build result
    HostLink link;
    ecs::World* world = nullptr;
    bool playing = false;
    std::unordered_map<std::uint32_t, InstanceRecord> instances;
    std::vector<QueuedScriptMessage> netVarQueue;
    std::vector<QueuedScriptMessage> eventQueue;
    std::unordered_set<std::uint32_t> excluded;
    std::vector<std::uint32_t> destroyRequests;
    std::vector<QueuedCallback> callbacks;
    std::uint32_t nextInstanceId = 1;
    std::int32_t restarts = 0;
    std::int32_t reloads = 0;
    bool coroutineWarned = false;
    bool loadFailed = false;
    std::uint64_t callsThisFrame = 0;
    double updateMs = 0;
    float time = 0;
    std::uint64_t frameCount = 0;
    float fixedDeltaTime = 1.0f / 60.0f;
    int memoryLimitListener = -1;
    std::vector<PendingEvent> pending;
    std::vector<std::uint8_t> batch;
    std::vector<std::uint8_t> batchReply;
    bool batchingAllowed = true;
    std::uint64_t eventsQueued = 0;
    std::vector<std::uint32_t> liveIds;
    std::vector<std::uint32_t> pendingCreate;
    std::unordered_map<std::uint32_t, ReloadState> reloadStates;
    std::vector<CppContact> contacts;
    // Serves the module's engine calls; empty answers every call with an empty reply.
    EngineCallHandler engineCalls;
    // The link's counters when the frame began, so stats show one frame's worth.
    std::uint64_t frameCallsBase = 0;
    std::uint64_t frameMessagesBase = 0;
    // Hooks installed in other systems hold it weakly and do nothing once it has expired.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // True while the link serves requests (a host process, or the module in this process).
    bool hostAlive() const;
    // One message over the link with the default time-out, engine calls served by handler().
    std::int32_t request(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                         std::string* replyText, std::vector<std::uint8_t>* replyExtra);
    // The engine-call handler bound to this system; empty until engine calls are served, which
    // answers every call with an empty reply.
    EngineCallHandler handler();
    // Closes the link and forgets what the module held; the next frame creates it all anew.
    void unloadModule();
    // Brings the module up: in this process when allowed and script.cpp.InProcess is on, else
    // in a new QuorlanScriptHost. Fills classNames; a failure is reported and sets loadFailed.
    bool loadModule();

    // ---- instances and events ----
    // Brings the instance table in line with the world's CppScript components and the module up
    // when needed; true when the link runs afterwards.
    bool syncInstances(ecs::World& frameWorld);
    // Entity ids of created, not excluded records; callers look each record up again.
    const std::vector<std::uint32_t>& collectInstances();
    cppproto::EventArgs eventArgs(float deltaTime) const;
    void queueEvent(std::uint32_t entity, const InstanceRecord& record, std::int32_t event,
                    const cppproto::EventArgs& args);
    void flushEvents();
    bool sendEvent(std::uint32_t entity, const InstanceRecord& record, std::int32_t event,
                   const cppproto::EventArgs& args);
    void deliverContacts();
    void runCallbacks();
    void destroyRequestedEntities(ecs::World& frameWorld);
    void destroyInstance(std::uint32_t entity);
    void onEntityDestroyed(std::uint32_t entity);
    core::json::Json remapUuids(const core::json::Json& value) const;
    std::string entityName(std::uint32_t entity) const;
    // The failure of one instance's message (results 1 to 4), and of one event of a batch.
    void instanceFailed(std::uint32_t entity, const InstanceRecord& record,
                        const std::string& operation, std::int32_t result, const std::string& text);
    void eventFailed(const PendingEvent& event, std::int32_t result, const std::string& text);
    // The module was lost: reported under `label`, unloaded, counted as a restart.
    void moduleLost(const std::string& label, const std::string& text);
    // Fails an unfinished run of script tests; false when there is none (no test runner yet).
    bool failRunningTests(const std::string& reason);

    // ---- class descriptions ----
    // Asks a private host on `module` for its classes; runs on the build thread.
    bool describe(const std::filesystem::path& module, std::vector<CppClassInfo>& classes,
                  std::string& error) const;
    void writeSchemaFile(const std::vector<CppClassInfo>& classes) const;

    // Appends a report and writes it on standard error.
    void reportError(std::string file, std::int32_t line, std::string text);
    // Reports label + ": " + message, with the first source location the message names.
    void reportFailure(const std::string& label, const std::string& message);

    // Hooks for the script system: each queues its work for the next update, and does nothing
    // once this state is gone.
    std::function<void(std::uint64_t, const std::string&)> callbackHook();
    std::function<void(std::uint32_t, const std::string&, const std::string&)> netVarHook();
    std::function<void(std::uint32_t, const std::string&, const std::string&)> eventHook();
};

} // namespace quorlan::scripting
