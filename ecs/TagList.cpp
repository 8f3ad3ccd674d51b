#include "ecs/TagList.h"

#include "core/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace quorlan::ecs {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string>& processList() {
    static std::vector<std::string> list = TagList::defaults();
    return list;
}

} // namespace

const std::vector<std::string>& TagList::defaults() {
    static const std::vector<std::string> tags{
        "Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
    return tags;
}

bool TagList::isDefault(const std::string& name) {
    return contains(defaults(), name);
}

std::vector<std::string> TagList::merge(const std::vector<std::string>& tags) {
    std::vector<std::string> result = defaults();
    for (const std::string& tag : tags) {
        if (!tag.empty() && !contains(result, tag)) {
            result.push_back(tag);
        }
    }
    return result;
}

const std::vector<std::string>& TagList::all() {
    return processList();
}

void TagList::setProjectTags(const std::vector<std::string>& tags) {
    processList() = merge(tags);
}

bool TagList::add(const std::string& name) {
    std::vector<std::string>& list = processList();
    if (name.empty() || contains(list, name)) {
        return false;
    }
    list.push_back(name);
    return true;
}

bool TagList::load(const std::filesystem::path& path, std::vector<std::string>& tags) {
    auto doc = core::json::parseFile(path);
    if (!doc) {
        return false;
    }
    std::vector<std::string> found;
    if (const core::json::Json* array = core::json::getArray(*doc, "tags")) {
        for (const core::json::Json& element : *array) {
            if (element.is_string()) {
                found.push_back(element.get<std::string>());
            }
        }
    }
    tags = merge(found);
    return true;
}

bool TagList::save(const std::filesystem::path& path, const std::vector<std::string>& tags) {
    core::json::Json doc = core::json::Json::object();
    doc["tags"] = merge(tags);
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << core::json::dump(doc, 2);
    out.close();
    return !out.fail();
}

} // namespace quorlan::ecs
