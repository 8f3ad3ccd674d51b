// The slot side of the save service: writing a slot and its sidecar, the autosave timer, and the
// queries over the slots on disk (exists, remove, info, list).
#include "ecs/SaveDocument.h"
#include "ecs/SaveFile.h"
#include "ecs/SaveSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace quorlan::gameplay {

namespace {

using core::json::Json;

std::filesystem::path sidecarPath(const std::filesystem::path& slotFile) {
    std::filesystem::path meta = slotFile;
    meta += ".meta";
    return meta;
}

// A member that is absent, or of the expected type.
bool stringOrAbsent(const Json& object, const char* key) {
    const Json* member = core::json::find(object, key);
    return member == nullptr || member->is_string();
}

} // namespace

std::optional<SaveSlotInfo> parseSaveMeta(const Json& meta) {
    if (!meta.is_object()) {
        return std::nullopt;
    }
    for (const char* key : {"slot", "label", "scene", "date"}) {
        if (!stringOrAbsent(meta, key)) {
            return std::nullopt;
        }
    }
    SaveSlotInfo info;
    if (const Json* time = core::json::find(meta, "unix_time")) {
        // Whole seconds; a fraction is cut off, a value no 64-bit time can hold is refused.
        if (!time->is_number()) {
            return std::nullopt;
        }
        if (time->is_number_float()) {
            const double seconds = time->get<double>();
            if (!(seconds > -9.2e18 && seconds < 9.2e18)) {
                return std::nullopt;
            }
            info.unixTime = static_cast<std::int64_t>(seconds);
        } else if (time->is_number_unsigned() &&
                   time->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        } else {
            info.unixTime = time->get<std::int64_t>();
        }
    }
    if (const Json* played = core::json::find(meta, "playtime")) {
        if (!played->is_number()) {
            return std::nullopt;
        }
        info.playtime = played->get<double>();
    }
    info.slot = core::json::getString(meta, "slot");
    info.label = core::json::getString(meta, "label");
    info.scene = core::json::getString(meta, "scene");
    info.date = core::json::find(meta, "date") != nullptr ? core::json::getString(meta, "date")
                                                          : formatSaveDate(info.unixTime);
    return info;
}

bool SaveSystem::save(ecs::World& world, std::string_view slot, std::string_view label,
                      std::string* error) {
    if (folder_.empty()) {
        if (error != nullptr) {
            *error = "no hay carpeta de partidas";
        }
        return false;
    }
    Json document = buildSaveJson(*this, world);
    document["slot"] = std::string(slot);
    document["label"] = std::string(label);
    Json meta = Json::object();
    meta["slot"] = std::string(slot);
    meta["label"] = std::string(label);
    meta["scene"] = document["scene"];
    meta["unix_time"] = document["unix_time"];
    meta["date"] = document["date"];
    meta["playtime"] = document["playtime"];
    const std::filesystem::path path = slotPath(slot);
    queueWrite({path, core::json::dump(document), compressSaves});
    queueWrite({sidecarPath(path), core::json::dump(meta, 2), false});
    return true;
}

void SaveSystem::setAutosave(float seconds, std::string_view slot) {
    autosaveInterval = seconds > 0 ? seconds : 0;
    autosaveElapsed = 0;
    if (!slot.empty()) {
        autosaveSlot = std::string(slot);
    }
}

void SaveSystem::autosave(ecs::World& world, float step) {
    playtime += step;
    if (!(autosaveInterval > 0) || folder_.empty()) {
        return;
    }
    autosaveElapsed += step;
    if (autosaveElapsed < autosaveInterval) {
        return;
    }
    autosaveElapsed = 0;
    std::string error;
    if (!save(world, autosaveSlot, "Autoguardado", &error)) {
        std::fprintf(stderr, "[Save] Autoguardado: %s\n", error.c_str());
    }
}

bool SaveSystem::exists(std::string_view slot) const {
    if (folder_.empty()) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(slotPath(slot), ec);
}

bool SaveSystem::remove(std::string_view slot) {
    // A queued write of this slot must not bring it back afterwards.
    waitForWrites();
    const std::filesystem::path path = slotPath(slot);
    ::unlink(sidecarPath(path).c_str());
    return ::unlink(path.c_str()) == 0;
}

std::optional<SaveSlotInfo> SaveSystem::info(std::string_view slot) {
    const std::filesystem::path path = slotPath(slot);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::optional<SaveSlotInfo> record;
    // Sidecars are as untrusted as the saves: one too large to be ours is not read.
    const std::filesystem::path meta = sidecarPath(path);
    const std::uintmax_t metaSize = std::filesystem::file_size(meta, ec);
    if (!ec && metaSize <= kMaxSaveTextSize) {
        if (std::optional<Json> parsed = core::json::parseFile(meta)) {
            // A sidecar with a wrongly typed key counts as missing: the document still answers.
            record = parseSaveMeta(*parsed);
        }
    }
    if (!record) {
        Json document;
        if (!load(slot, document)) {
            return std::nullopt;
        }
        record = parseSaveMeta(document);
        if (!record) {
            return std::nullopt;
        }
    }
    if (record->slot.empty()) {
        record->slot = std::string(slot);
    }
    record->path = path;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    record->size = ec ? ~std::uint64_t{0} : static_cast<std::uint64_t>(size);
    return record;
}

std::vector<SaveSlotInfo> SaveSystem::list() {
    std::vector<SaveSlotInfo> result;
    std::error_code ec;
    if (folder_.empty() || !std::filesystem::is_directory(folder_, ec)) {
        return result;
    }
    std::filesystem::directory_iterator it(folder_, ec);
    const std::filesystem::directory_iterator end;
    // A folder that fails part-way keeps what was gathered.
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".qlsave") {
            continue;
        }
        if (std::optional<SaveSlotInfo> record = info(file.stem().string())) {
            result.push_back(std::move(*record));
        }
    }
    std::stable_sort(
        result.begin(), result.end(),
        [](const SaveSlotInfo& a, const SaveSlotInfo& b) { return a.unixTime > b.unixTime; });
    return result;
}

} // namespace quorlan::gameplay
