// The save-game service: the saves folder and slot files, the ".meta" sidecar beside each slot,
// loading a slot's document, the background writer that stores queued files in order, and the
// state a save document is built from and applied with (the running scene, the baseline of
// saveable entities, loose values, play time and the call-backs of the script system).
// Everything but the writer thread runs on the main thread.
#pragma once

#include "core/Json.h"
#include "core/Math.h"
#include "ecs/Entity.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorlan::ecs {
class World;
}

namespace quorlan::gameplay {

// What saves need of the physics world: the velocities of an entity's body. The player hands
// its physics system in through an adapter; tests use a fake.
class SavePhysics {
public:
    virtual ~SavePhysics() = default;
    virtual bool hasBody(ecs::Entity entity) const = 0;
    virtual core::Vec3 velocity(ecs::Entity entity) const = 0;
    virtual core::Vec3 angularVelocity(ecs::Entity entity) const = 0;
    virtual void setVelocity(ecs::Entity entity, const core::Vec3& velocity) = 0;
    virtual void setAngularVelocity(ecs::Entity entity, const core::Vec3& velocity) = 0;
};

// One queued file write; moved into the queue and out of it.
struct SaveWriteRequest {
    std::filesystem::path path;
    std::string text;
    bool compressed = false;
};

struct SaveableEntry {
    ecs::Entity entity;
    std::string saveId;
};

// The metadata of one slot.
struct SaveSlotInfo {
    std::string slot;
    std::string label;
    std::string scene;
    std::string date;
    std::int64_t unixTime = 0;
    double playtime = 0;
    // All bits set when the slot file's size cannot be read.
    std::uint64_t size = ~std::uint64_t{0};
    std::filesystem::path path;
};

class SaveSystem {
public:
    using Json = core::json::Json;

    SaveSystem();
    // Returns only after every queued file is written.
    ~SaveSystem();
    SaveSystem(const SaveSystem&) = delete;
    SaveSystem& operator=(const SaveSystem&) = delete;

    // Call-backs the script system binds while Play runs; each may be empty.
    std::function<void(ecs::Entity)> destroyEntityHook;
    std::function<void(ecs::Entity)> spawnedEntityHook;
    // A loaded document waiting for its scene to start.
    std::optional<Json> pendingDocument;
    std::function<Json()> extraWriter;
    std::function<void(const Json&)> extraReader;
    bool compressSaves = false;
    // Not owned; null when there is no physics world.
    SavePhysics* physics = nullptr;
    std::function<Json(ecs::Entity)> scriptStateWriter;
    std::function<void(ecs::Entity, const Json&)> scriptStateReader;
    std::string sceneName;
    std::string sceneFile;
    // Save ids of the saveable entities the scene had when it started.
    std::set<std::string> sceneSaveIds;
    // Loose values set by scripts.
    Json values = Json::object();
    double playtime = 0;
    float autosaveInterval = 0;
    float autosaveElapsed = 0;
    std::string autosaveSlot = "autosave";
    // Seconds since 1970-01-01 UTC; replaceable so that tests choose the moment of a save.
    std::function<std::int64_t()> clock;

    // Waits for queued writes first, so no write lands in the old folder afterwards.
    void setFolder(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return folder_; }
    void setCompression(bool compressed) { compressSaves = compressed; }
    // Records the running scene and the save ids of its saveable entities; restarts the
    // autosave timer.
    void setCurrentScene(ecs::World& world, std::string name, std::string file);
    // Reads and parses the slot's document without applying it.
    bool load(std::string_view slot, Json& document, std::string* error = nullptr);
    std::filesystem::path slotPath(std::string_view slot) const;

    // Builds the document and queues the slot file and its sidecar. True means both writes are
    // queued; a later failure comes out of lastMessage().
    bool save(ecs::World& world, std::string_view slot, std::string_view label,
              std::string* error = nullptr);
    void setAutosave(float seconds, std::string_view slot);
    // Once per frame: advances the play time and saves into the autosave slot on time.
    void autosave(ecs::World& world, float step);

    bool exists(std::string_view slot) const;
    // Deletes the slot file and its sidecar after every queued write has landed.
    bool remove(std::string_view slot);
    std::optional<SaveSlotInfo> info(std::string_view slot);
    // Newest first.
    std::vector<SaveSlotInfo> list();

    // Brings the world into the state the document describes. A document that is not a save,
    // is too new or holds members of the wrong type is refused before anything changes.
    bool apply(ecs::World& world, const Json& document, std::string* error = nullptr);

    // Writer thread. queueWrite starts the thread on first use and throws std::system_error
    // when it cannot, with nothing queued.
    void queueWrite(SaveWriteRequest request);
    void waitForWrites();
    // The latest failure of the writer, handed out once.
    std::string lastMessage();
    bool isWriting() const { return pendingWrites_.load(std::memory_order_acquire) > 0; }

private:
    void writerThread();
    // False when the queue is empty and the service is stopping.
    bool writerStep();

    std::filesystem::path folder_;

    std::mutex writeMutex_;
    std::condition_variable workReady_;
    std::condition_variable writesDone_;
    // Guarded by writeMutex_.
    std::deque<SaveWriteRequest> writeQueue_;
    std::thread writer_;
    bool stopping_ = false;
    // Requests queued or being written. Changed only under writeMutex_ (so waitForWrites cannot
    // miss a wake-up); atomic so that isWriting may read it without the lock.
    std::atomic<std::int32_t> pendingWrites_{0};
    std::string lastFailure_;
};

// <data home>/Quorlan/Saves/<game>; `fallback` when there is no data home. Not created here.
std::filesystem::path savesFolder(std::string_view gameName, const std::filesystem::path& fallback);
// A file name that stays inside the saves folder and is valid on every system.
std::string sanitizeFileName(std::string_view name);
// Without leading and trailing blanks, tabs, line feeds, vertical tabs, form feeds and returns.
std::string trimSpaces(std::string_view text);
// The trimmed save_id of the entity's Saveable, else the entity's Uuid text.
std::string saveIdOf(ecs::Entity entity);
// Every entity with a Saveable, parents before children, roots in order; ids unique (a repeat
// falls back to the entity's Uuid text).
std::vector<SaveableEntry> collectSaveables(ecs::World& world);
// The slot metadata in `meta`; none when it is not an object or a key has the wrong type.
std::optional<SaveSlotInfo> parseSaveMeta(const core::json::Json& meta);

} // namespace quorlan::gameplay
