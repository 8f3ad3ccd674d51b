#include "assets/AssetRegistry.h"

#include "assets/AssetPaths.h"
#include "assets/BuiltinModels.h"
#include "assets/CookedData.h"
#include "assets/detail/Text.h"
#include "assets/detail/Walk.h"
#include "core/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quorlan::assets {

namespace fs = std::filesystem;

namespace {

struct JsonKind {
    const char* extension;
    AssetKind kind;
    bool firstLineOnly;
    const char* label;
};

constexpr JsonKind kJsonKinds[] = {
    {".qlscene", AssetKind::Scene, false, "Escena sin UUID o con JSON danado"},
    {".qlanimator", AssetKind::Animator, false, "Animacion sin UUID o danada"},
    {".qlanim", AssetKind::Animation, true, "Animacion sin UUID o danada"},
    {".qlmat", AssetKind::Material, false, "Material sin UUID o danado"},
    {".qlprefab", AssetKind::Prefab, false, "Prefab sin UUID o danado"},
    {".qlrt", AssetKind::RenderTexture, false, "Render Texture sin UUID o danado"},
    {".qlfsm", AssetKind::StateMachine, false, "Maquina de estados sin UUID o danada"},
    {".qlbt", AssetKind::BehaviorTree, false, "Behavior Tree sin UUID o danado"},
    {".qldialog", AssetKind::Dialogue, false, "Dialogo sin UUID o danado"},
    {".qlmmdb", AssetKind::MotionMatchingDatabase, false,
     "Base de Motion Matching sin UUID o danada"},
    {".qlvfx", AssetKind::Vfx, false, "Efecto VFX sin UUID o danado"},
    {".qlfracture", AssetKind::Fracture, true, "Fractura sin UUID o danada"},
};

Uuid readJsonUuid(const fs::path& file, bool firstLineOnly) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text;
    if (firstLineOnly) {
        std::getline(in, text);
    } else {
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    std::optional<core::json::Json> doc = core::json::parse(text);
    const core::json::Json* uuid = doc ? core::json::find(*doc, "uuid") : nullptr;
    if (!uuid || !uuid->is_string()) {
        return {};
    }
    return Uuid::fromString(uuid->get_ref<const std::string&>());
}

AssetEntry entryFor(const fs::path& file, const Uuid& id, std::int32_t kind) {
    AssetEntry entry;
    entry.uuid = id;
    entry.kind = kind;
    entry.name = file.stem().string();
    entry.path = file;
    return entry;
}

} // namespace

std::uint64_t fileModifiedTime(const fs::path& file) {
    std::error_code ec;
    fs::file_time_type time = fs::last_write_time(file, ec);
    if (ec) {
        return kUnknownTime;
    }
    return static_cast<std::uint64_t>(time.time_since_epoch().count());
}

std::optional<AssetEntry> describeAssetFile(const fs::path& file) {
    const std::string extension = detail::asciiLower(file.extension().string());
    if (extension == ".qldata") {
        std::optional<DataHeader> header = readDataHeaderFile(file);
        // A zero Uuid means "none": such a container cannot be catalogued.
        if (!header || header->uuid.isNull()) {
            detail::printLine(stderr, "[Assets] " + file.filename().string() +
                                          " no es un .qldata valido (o es de otra version): se "
                                          "ignora");
            return std::nullopt;
        }
        AssetEntry entry = entryFor(file, header->uuid, static_cast<std::int32_t>(header->kind));
        entry.sourcePath = pathFromUtf8(header->sourcePath);
        return entry;
    }
    for (const JsonKind& row : kJsonKinds) {
        if (extension != row.extension) {
            continue;
        }
        Uuid id = readJsonUuid(file, row.firstLineOnly);
        if (id.isNull()) {
            detail::printLine(stderr, std::string("[Assets] ") + row.label + ": " +
                                          file.filename().string());
            return std::nullopt;
        }
        return entryFor(file, id, static_cast<std::int32_t>(row.kind));
    }
    return std::nullopt;
}

void AssetRegistry::setRoot(const fs::path& folder) {
    root_ = folder;
    std::error_code ec;
    fs::create_directories(root_, ec);
    rebuild();
}

void AssetRegistry::rebuild() {
    entries_.clear();
    indexByUuid_.clear();
    modifiedTimes_.clear();
    for (const AssetEntry& builtin : builtinModelEntries()) {
        indexByUuid_.emplace(builtin.uuid, entries_.size());
        entries_.push_back(builtin);
    }
    if (root_.empty()) {
        return;
    }
    std::size_t duplicates = 0;
    detail::walkSorted(root_, [&](const fs::path& item) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::status(item, ec))) {
            return;
        }
        std::optional<AssetEntry> entry = describeAssetFile(item);
        if (!entry) {
            return;
        }
        std::uint64_t size = fs::file_size(item, ec);
        entry->sizeBytes = ec ? kUnknownSize : size;
        auto held = indexByUuid_.find(entry->uuid);
        if (held != indexByUuid_.end()) {
            detail::printLine(stderr, "[Assets] AVISO: " + item.string() +
                                          " tiene el mismo UUID que " +
                                          entries_[held->second].path.string() +
                                          " (copia manual?). Se ignora; reimportalo para darle "
                                          "uno nuevo.");
            ++duplicates;
            return;
        }
        modifiedTimes_[entry->uuid] = fileModifiedTime(item);
        indexByUuid_.emplace(entry->uuid, entries_.size());
        entries_.push_back(std::move(*entry));
    });
    if (duplicates != 0) {
        detail::printLine(stderr,
                          "[Assets] " + std::to_string(duplicates) + " assets con UUID repetido");
    }
}

std::optional<AssetEntry> AssetRegistry::find(const Uuid& id) const {
    auto found = indexByUuid_.find(id);
    if (found == indexByUuid_.end()) {
        return std::nullopt;
    }
    return entries_[found->second];
}

std::vector<AssetEntry> AssetRegistry::entriesInFolder(const fs::path& folder) const {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(folder, ec);
    std::vector<AssetEntry> result;
    for (const AssetEntry& entry : entries_) {
        if (entry.path.empty()) {
            continue;
        }
        std::error_code entryEc;
        if (fs::weakly_canonical(entry.path.parent_path(), entryEc) == target && !entryEc) {
            result.push_back(entry);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const AssetEntry& a, const AssetEntry& b) {
        return detail::asciiLower(a.name) < detail::asciiLower(b.name);
    });
    return result;
}

void AssetRegistry::clear() {
    root_.clear();
    entries_.clear();
    indexByUuid_.clear();
    modifiedTimes_.clear();
}

void AssetRegistry::reindex() {
    indexByUuid_.clear();
    indexByUuid_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        indexByUuid_.emplace(entries_[i].uuid, i);
    }
}

} // namespace quorlan::assets
