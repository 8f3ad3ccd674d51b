// The project: a folder holding one ".qlproj" file and the fixed folders Assets, Library and
// ProjectSettings. The player reads it at start-up; editing tools create and write it. Also the
// JSON file routines the project file and the recent-projects list share.
#pragma once

#include "core/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan {

// The whole file as one strict JSON document (no comments, nothing after it); nothing when the
// file is missing, unreadable or malformed. Never throws.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path);

// Writes `document` indented by two blanks, keys in byte order, UTF-8 unescaped and one final
// line feed, through "<target>.tmp" renamed over the target. Throws std::runtime_error
// "No se pudo escribir <target>" when the temporary file fails, std::filesystem::filesystem_error
// "rename" when the move fails, and the JSON library's error for a text that is not UTF-8; the
// target is untouched in every case.
void writeFileAtomic(const std::filesystem::path& target, const nlohmann::json& document);

namespace project {

struct Project {
    std::string name; // UTF-8
    std::filesystem::path root;
    std::filesystem::path file;
    std::string engineVersion = "0.1";
    Uuid startupScene; // zero: none

    std::filesystem::path assetsDir() const { return root / "Assets"; }
    std::filesystem::path libraryDir() const { return root / "Library"; }
    std::filesystem::path settingsDir() const { return root / "ProjectSettings"; }

    // The name reduced to one file-name component: separators and control characters become
    // '_', and ".", ".." or an empty name become "_". What a project file says must never
    // choose where on disk something goes.
    std::string safeName() const;

    // Makes parent/name with Assets/Scenes, Library/Cache, ProjectSettings and "<name>.qlproj".
    // Throws std::runtime_error with a Spanish message (empty name, a name that is not one file
    // name, a folder that exists and is not empty, a folder that cannot be made), or what
    // write() throws.
    static Project create(const std::filesystem::path& parent, std::string_view name);

    // Writes the project file at `file` (see writeFileAtomic for what it throws).
    void write() const;

    // `path` names a project folder (its first "*.qlproj" entry is taken) or a project file.
    // Nothing for a folder without a project file, or, with a message on standard error, for a
    // file that is not a JSON object. A known key of the wrong JSON type throws the JSON
    // library's type error.
    static std::optional<Project> read(const std::filesystem::path& path);
};

// One file-name component made of `name` (see Project::safeName).
std::string safePathComponent(std::string_view name);

} // namespace project
} // namespace quorlan
