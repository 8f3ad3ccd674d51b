// What the player knows of the script classes of the game module: each class with its source file
// and its inspector properties in declaration order. The process-wide list is filled from the
// module's schema file and read by the C++ script component.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::scripting {

struct CppPropertyInfo {
    std::string name;
    std::string label;   // empty: the name is shown
    std::string tooltip; // empty: none
    std::string header;  // not empty: opens a group starting with this property
    // "int", "float", "bool", "string", "file", "vec2", "vec3", "color", "enum", "entity",
    // "asset" or "list".
    std::string kind;
    std::string element; // the element kind of a "list"
    // What an "entity" must have (shown in the tooltip); the asset kind of an "asset" as decimal.
    std::string type;
    bool has_range = false;
    double min = 0;
    double max = 0;
    std::vector<std::string> options; // value names of an "enum"
    // JSON text of the default value; "null" when there is none.
    std::string defaultJson = "null";
};

struct CppClassInfo {
    std::string className;
    std::string file;
    std::vector<CppPropertyInfo> properties;
};

// Replaced only by the schema file reader; read without a lock.
extern std::vector<CppClassInfo> cppClasses;

// The first class of `cppClasses` with exactly that name, or null.
const CppClassInfo* findCppClass(std::string_view name);

// The process-wide class list (`cppClasses`).
std::vector<CppClassInfo>& cppClassList();
// Every class whose file is `file` with ASCII letters compared without case, in list order.
std::vector<const CppClassInfo*> findCppClassesByFile(std::string_view file);

// Reads a class description document (the module's, or schema.json): classes and properties
// without a name are dropped, missing keys take their defaults, and a text that is not a JSON
// array gives no classes. Files below `assetsDir` become relative to it; "/" separators.
std::vector<CppClassInfo> parseSchema(std::string_view text,
                                      const std::filesystem::path& assetsDir = {});

} // namespace quorlan::scripting
