// Writing data packs and reading their manifest back.
#include "assets/AssetPaths.h"
#include "assets/DataPack.h"
#include "assets/Dependencies.h"
#include "assets/detail/TempFiles.h"
#include "assets/detail/Text.h"
#include "core/Json.h"
#include "core/RawWrite.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <system_error>

namespace quorlan::assets {

namespace fs = std::filesystem;
using core::json::Json;

namespace {

constexpr const char* kManifestEntry = "datapack.json";
constexpr const char* kFormat = "quorlan-datapack";

std::string utcNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The file's path relative to the Assets folder as packs list it.
std::string relativeToAssets(const fs::path& file, const fs::path& assets) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(file, ec);
    if (ec) {
        canonical = file;
    }
    return genericUtf8Path(canonical.lexically_relative(assets));
}

bool readString(const Json& doc, const char* key, std::string& out, const char* fallback) {
    const Json* value = core::json::find(doc, key);
    if (!value) {
        out = fallback;
        return true;
    }
    if (!value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

bool readStrings(const Json& doc, const char* key, std::vector<std::string>& out) {
    const Json* value = core::json::find(doc, key);
    if (!value) {
        out.clear();
        return true;
    }
    if (!value->is_array()) {
        return false;
    }
    std::vector<std::string> list;
    for (const Json& item : *value) {
        if (!item.is_string()) {
            return false;
        }
        list.push_back(item.get<std::string>());
    }
    out = std::move(list);
    return true;
}

} // namespace

bool DataPack::exportPack(const fs::path& packPath, const std::string& name,
                          const std::vector<fs::path>& roots, const DependencySet& dependencies,
                          const fs::path& assetsFolder, const std::string& engine, int level,
                          const PackProgress& progress, std::string* error,
                          DataPackManifest* manifestOut) {
    std::error_code ec;
    fs::path assets = fs::weakly_canonical(assetsFolder, ec);
    if (ec) {
        assets = assetsFolder;
    }
    DataPackManifest manifest;
    manifest.name = name;
    manifest.engine = engine;
    manifest.created = utcNow();
    manifest.bytes = dependencies.totalBytes;
    std::vector<PackSource> sources;
    sources.push_back(PackSource{{}, kManifestEntry, 0});
    for (const fs::path& file : dependencies.files) {
        std::string relative = relativeToAssets(file, assets);
        manifest.files.push_back(relative);
        sources.push_back(PackSource{file, "Assets/" + relative, 0});
    }
    for (const fs::path& root : roots) {
        std::string relative = relativeToAssets(root, assets);
        if (detail::asciiLower(root.extension().string()) == ".qlprefab") {
            manifest.objects.push_back(relative);
        } else {
            manifest.scenes.push_back(relative);
        }
    }
    Json doc = Json::object();
    doc["format"] = kFormat;
    doc["format_version"] = 1;
    doc["name"] = manifest.name;
    doc["version"] = manifest.version;
    doc["engine"] = manifest.engine;
    doc["created"] = manifest.created;
    doc["scenes"] = manifest.scenes;
    doc["objects"] = manifest.objects;
    doc["files"] = manifest.files;
    doc["bytes"] = manifest.bytes;
    const std::string text = core::json::dump(doc, 2);

    fs::path manifestFile;
    detail::UniqueFd fd = detail::makeTempFile("quorlan_datapack_", ".json", manifestFile);
    bool manifestWritten = fd && core::writeAll(fd.get(), text);
    manifestWritten = fd.reset() && manifestWritten;
    if (!manifestWritten) {
        if (!manifestFile.empty()) {
            fs::remove(manifestFile, ec);
        }
        detail::setError(error, "No se pudo escribir el manifiesto");
        return false;
    }
    sources.front().source = manifestFile;
    if (packPath.has_parent_path()) {
        fs::create_directories(packPath.parent_path(), ec);
    }
    bool written = PackFile::write(packPath, sources, level, progress, error);
    fs::remove(manifestFile, ec);
    if (written && manifestOut) {
        *manifestOut = manifest;
    }
    return written;
}

bool DataPack::readManifest(const fs::path& packPath, DataPackManifest& manifest,
                            std::string* error) {
    std::string bytes;
    if (!PackFile::extract(packPath, kManifestEntry, bytes, error)) {
        return false;
    }
    std::optional<Json> doc = core::json::parse(bytes);
    const Json* format = doc ? core::json::find(*doc, "format") : nullptr;
    bool valid = format && format->is_string() && format->get<std::string>() == kFormat;
    if (valid) {
        valid = readString(*doc, "name", manifest.name, "") &&
                readString(*doc, "version", manifest.version, "1.0") &&
                readString(*doc, "engine", manifest.engine, "") &&
                readString(*doc, "created", manifest.created, "") &&
                readStrings(*doc, "scenes", manifest.scenes) &&
                readStrings(*doc, "objects", manifest.objects) &&
                readStrings(*doc, "files", manifest.files);
    }
    if (valid) {
        const Json* count = core::json::find(*doc, "bytes");
        if (!count) {
            manifest.bytes = 0;
        } else if (count->is_number_unsigned()) {
            manifest.bytes = count->get<std::uint64_t>();
        } else {
            valid = false;
        }
    }
    if (!valid) {
        detail::setError(error, "No es un DataPack de Quorlan");
        return false;
    }
    return true;
}

} // namespace quorlan::assets
