#include "ecs/SaveSystem.h"

#include "core/CrashHandler.h"
#include "core/Folders.h"
#include "ecs/SaveFile.h"
#include "ecs/Saveable.h"
#include "ecs/World.h"

#include <chrono>
#include <unordered_set>
#include <utility>

namespace quorlan::gameplay {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string trimSpaces(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string sanitizeFileName(std::string_view name) {
    std::string out = trimSpaces(name);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
            c == '|' || c == '?' || c == '*') {
            c = '_';
        }
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    return out.empty() ? "slot" : out;
}

std::filesystem::path savesFolder(std::string_view gameName,
                                  const std::filesystem::path& fallback) {
    std::filesystem::path base = core::engineDataDir("Saves");
    if (base.empty()) {
        return fallback;
    }
    return base / sanitizeFileName(gameName);
}

std::string saveIdOf(ecs::Entity entity) {
    if (!entity.valid()) {
        return {};
    }
    if (const Saveable* s = entity.world->registry().tryGet<Saveable>(entity.id)) {
        std::string id = trimSpaces(s->save_id);
        if (!id.empty()) {
            return id;
        }
    }
    return entity.uuid().toString();
}

std::vector<SaveableEntry> collectSaveables(ecs::World& world) {
    std::vector<SaveableEntry> result;
    std::unordered_set<std::string> taken;
    const std::vector<ecs::EntityId>& roots = world.roots();
    std::vector<ecs::EntityId> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        ecs::Entity entity{stack.back(), &world};
        stack.pop_back();
        if (!entity.valid()) {
            continue;
        }
        if (world.registry().has<Saveable>(entity.id)) {
            std::string id = saveIdOf(entity);
            if (!taken.insert(id).second) {
                id = entity.uuid().toString();
                taken.insert(id);
            }
            result.push_back({entity, std::move(id)});
        }
        const std::vector<ecs::EntityId>& children = entity.children();
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return result;
}

SaveSystem::SaveSystem() : clock(systemSeconds) {}

SaveSystem::~SaveSystem() {
    {
        std::lock_guard lock(writeMutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    // The writer returns only once the queue is empty, so everything queued is still written.
    if (writer_.joinable()) {
        writer_.join();
    }
}

void SaveSystem::setFolder(const std::filesystem::path& folder) {
    waitForWrites();
    folder_ = folder;
}

void SaveSystem::setCurrentScene(ecs::World& world, std::string name, std::string file) {
    sceneName = std::move(name);
    sceneFile = std::move(file);
    sceneSaveIds.clear();
    for (SaveableEntry& entry : collectSaveables(world)) {
        sceneSaveIds.insert(std::move(entry.saveId));
    }
    autosaveElapsed = 0;
}

std::filesystem::path SaveSystem::slotPath(std::string_view slot) const {
    return folder_ / (sanitizeFileName(slot) + ".qlsave");
}

bool SaveSystem::load(std::string_view slot, Json& document, std::string* error) {
    std::string text;
    if (!readSaveFile(slotPath(slot), text, error)) {
        return false;
    }
    std::optional<Json> parsed = core::json::parse(text);
    if (!parsed) {
        if (error != nullptr) {
            *error = "la partida esta danada (JSON no valido)";
        }
        return false;
    }
    document = std::move(*parsed);
    return true;
}

void SaveSystem::queueWrite(SaveWriteRequest request) {
    std::lock_guard lock(writeMutex_);
    if (!writer_.joinable()) {
        // Throws std::system_error when no thread can be started; nothing is queued then.
        writer_ = std::thread([this] { writerThread(); });
    }
    pendingWrites_.fetch_add(1, std::memory_order_release);
    writeQueue_.push_back(std::move(request));
    workReady_.notify_one();
}

void SaveSystem::waitForWrites() {
    std::unique_lock lock(writeMutex_);
    writesDone_.wait(lock, [this] { return pendingWrites_.load(std::memory_order_relaxed) == 0; });
}

std::string SaveSystem::lastMessage() {
    std::lock_guard lock(writeMutex_);
    return std::exchange(lastFailure_, std::string());
}

void SaveSystem::writerThread() {
    crash::installThreadStack();
    while (writerStep()) {
    }
}

bool SaveSystem::writerStep() {
    SaveWriteRequest request;
    {
        std::unique_lock lock(writeMutex_);
        workReady_.wait(lock, [this] { return !writeQueue_.empty() || stopping_; });
        if (writeQueue_.empty()) {
            return false;
        }
        request = std::move(writeQueue_.front());
        writeQueue_.pop_front();
    }
    std::string error;
    bool ok = false;
    try {
        ok = writeSaveFile(request.path, request.text, request.compressed, &error);
    } catch (const std::exception&) {
        // Nothing may leave the thread; the request counts as failed like any other.
        error = "no se pudo escribir la partida";
    }
    {
        std::lock_guard lock(writeMutex_);
        if (!ok) {
            lastFailure_ = request.path.filename().string() + ": " + error;
        }
        pendingWrites_.fetch_sub(1, std::memory_order_release);
    }
    writesDone_.notify_all();
    return true;
}

} // namespace quorlan::gameplay
