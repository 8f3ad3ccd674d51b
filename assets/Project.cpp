#include "assets/Project.h"

#include "assets/AssetPaths.h"
#include "core/Json.h"
#include "core/TextFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace quorlan {

namespace fs = std::filesystem;

std::optional<nlohmann::json> readJsonFile(const fs::path& path) {
    // A folder opens as a stream on Linux; it is not a file.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return std::nullopt;
    }
    return core::json::parseFile(path);
}

void writeFileAtomic(const fs::path& target, const nlohmann::json& document) {
    // Strict: a text that is not UTF-8 throws here, before anything touches the disk.
    std::string bytes = document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    bytes.push_back('\n');
    core::AtomicWriteFailure failure;
    if (core::writeFileAtomically(target, bytes, &failure)) {
        return;
    }
    if (failure.step == core::AtomicWriteFailure::Rename) {
        fs::path temporary = target;
        temporary += ".tmp";
        throw fs::filesystem_error("rename", temporary, target,
                                   std::error_code(failure.code, std::system_category()));
    }
    throw std::runtime_error("No se pudo escribir " + assets::genericUtf8Path(target));
}

namespace project {

std::string safePathComponent(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            c = '_';
        }
    }
    if (out.empty() || out == "." || out == "..") {
        return "_";
    }
    return out;
}

std::string Project::safeName() const {
    return safePathComponent(name);
}

namespace {

// An existing root whose content cannot be read counts as not empty: nothing is made over it.
bool rootTaken(const fs::path& root) {
    std::error_code ec;
    if (!fs::exists(root, ec) || ec) {
        return false;
    }
    bool empty = fs::is_empty(root, ec);
    return ec || !empty;
}

void makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throw std::runtime_error("No se pudo crear " + assets::genericUtf8Path(folder) + ": " +
                                 ec.message());
    }
}

} // namespace

Project Project::create(const fs::path& parent, std::string_view name) {
    if (name.empty()) {
        throw std::runtime_error("El proyecto necesita un nombre.");
    }
    if (safePathComponent(name) != name) {
        throw std::runtime_error("El nombre del proyecto no puede ser una carpeta: " +
                                 safePathComponent(name));
    }
    const fs::path root = parent / assets::pathFromUtf8(name);
    if (rootTaken(root)) {
        throw std::runtime_error("La carpeta " + assets::genericUtf8Path(root) +
                                 " ya existe y no esta vacia.");
    }
    Project project;
    project.name = std::string(name);
    project.root = root;
    project.file = root / assets::pathFromUtf8(project.name + ".qlproj");
    makeFolder(root / "Assets" / "Scenes");
    makeFolder(root / "Library" / "Cache");
    makeFolder(root / "ProjectSettings");
    project.write();
    std::printf("[Proyecto] Creado %s en %s\n", project.name.c_str(),
                assets::genericUtf8Path(root).c_str());
    std::fflush(stdout);
    return project;
}

void Project::write() const {
    nlohmann::json document = nlohmann::json::object();
    document["name"] = name;
    document["engine_version"] = engineVersion;
    document["startup_scene"] = startupScene.isNull() ? std::string() : startupScene.toString();
    document["format"] = 1;
    writeFileAtomic(file, document);
}

std::optional<Project> Project::read(const fs::path& path) {
    fs::path file = path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        file.clear();
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".qlproj") {
                file = it->path();
                break;
            }
        }
        if (file.empty()) {
            return std::nullopt;
        }
    }
    std::optional<nlohmann::json> document = readJsonFile(file);
    if (!document || !document->is_object()) {
        std::fprintf(stderr, "[Proyecto] %s no es un proyecto valido\n",
                     assets::genericUtf8Path(file).c_str());
        std::fflush(stderr);
        return std::nullopt;
    }
    Project project;
    project.file = fs::absolute(file, ec);
    if (ec) {
        project.file = file;
    }
    project.root = project.file.parent_path();
    // value() throws the library's type error for a key of the wrong type: the start-up reports
    // such a file as a start-up error instead of guessing.
    project.name = document->value("name", project.file.stem().string());
    project.engineVersion = document->value("engine_version", std::string("0.1"));
    project.startupScene = Uuid::fromString(document->value("startup_scene", std::string()));
    for (const fs::path& folder : {project.root / "Assets", project.root / "Library" / "Cache",
                                   project.root / "ProjectSettings"}) {
        fs::create_directories(folder, ec);
    }
    return project;
}

} // namespace project
} // namespace quorlan
