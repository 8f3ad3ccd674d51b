// The tags a project declares (Tags.json), after the seven built-in ones. Tools offer this list
// when a tag is chosen; setting or comparing an entity's tag never consults it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::ecs {

class TagList {
public:
    static const std::vector<std::string>& defaults();
    static bool isDefault(const std::string& name);
    // The defaults, then each given tag not empty and not already present, first occurrence kept.
    static std::vector<std::string> merge(const std::vector<std::string>& tags);

    // The process-wide list; changed only at start-up on the main thread and by tools.
    static const std::vector<std::string>& all();
    static void setProjectTags(const std::vector<std::string>& tags);
    // False for an empty name or one already in the list.
    static bool add(const std::string& name);

    // Reads a tags file into `tags` (merged with the defaults). A file that cannot be opened or
    // parsed gives false and leaves `tags` untouched; a well-formed file of another shape gives
    // the defaults alone.
    static bool load(const std::filesystem::path& path, std::vector<std::string>& tags);
    // Writes the merged list, creating missing parent folders.
    static bool save(const std::filesystem::path& path, const std::vector<std::string>& tags);
};

} // namespace quorlan::ecs
