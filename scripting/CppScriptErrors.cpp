// Where every failure of a C++ script ends: a line on standard error and a record in the
// system's error list, pointing at the script's source when the text names a location.
#include "scripting/detail/CppScriptSystemImpl.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

namespace quorlan::scripting {

namespace {

struct Location {
    std::string_view file;
    std::string_view line;
};

bool hasSourceExtension(std::string_view name) {
    for (std::string_view ext : {".cpp", ".h", ".hpp", ".cc", ".cxx"}) {
        // At least one character must come before the dot.
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) {
            return true;
        }
    }
    return false;
}

// The first "(<file>.<ext>:<digits>)" in the text, the form in which the host writes the source
// position of each frame of a crash stack; <file> holds no "(", ")" or ":". Scanned by hand in
// one pass: a backtracking matcher recurses per character and a long message could overflow the
// stack.
std::optional<Location> findLocation(std::string_view text) {
    for (std::size_t open = text.find('('); open != std::string_view::npos;
         open = text.find('(', open + 1)) {
        const std::size_t colon = text.find_first_of("():", open + 1);
        if (colon == std::string_view::npos || text[colon] != ':') {
            continue;
        }
        const std::string_view file = text.substr(open + 1, colon - open - 1);
        std::size_t end = colon + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        if (!hasSourceExtension(file) || end == colon + 1 || end >= text.size() ||
            text[end] != ')') {
            continue;
        }
        return Location{file, text.substr(colon + 1, end - colon - 1)};
    }
    return std::nullopt;
}

// Depth first, entries of each folder in name order, so the same tree always gives the same
// answer. Folder links are not followed, so a link loop cannot trap the walk.
bool findFileNamed(const std::filesystem::path& dir, const std::string& name,
                   std::filesystem::path& found) {
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& entry : entries) {
        if (entry.is_regular_file(ec) &&
            entry.path().filename().u8string() == std::u8string(name.begin(), name.end())) {
            found = entry.path();
            return true;
        }
        if (entry.is_directory(ec) && !entry.is_symlink(ec) &&
            findFileNamed(entry.path(), name, found)) {
            return true;
        }
    }
    return false;
}

std::string toUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    std::string out(text.begin(), text.end());
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

} // namespace

void CppScriptSystem::Impl::reportError(std::string file, std::int32_t line, std::string text) {
    std::string lineText = "[C++] ";
    if (!file.empty()) {
        lineText += file;
        if (line > 0) {
            lineText += ":" + std::to_string(line);
        }
        lineText += ": ";
    }
    lineText += text;
    lineText += '\n';
    errors.push_back({std::move(file), line, std::move(text)});
    std::fputs(lineText.c_str(), stderr);
    std::fflush(stderr);
}

void CppScriptSystem::Impl::reportFailure(const std::string& label, const std::string& message) {
    std::string file;
    std::int32_t line = 0;
    if (const std::optional<Location> location = findLocation(message)) {
        std::int32_t value = 0;
        const char* first = location->line.data();
        const char* last = first + location->line.size();
        const auto [end, ec] = std::from_chars(first, last, value);
        // A number past the 32-bit range names no line.
        line = ec == std::errc() && end == last ? value : 0;

        file = std::string(location->file);
        std::filesystem::path found;
        if (!projectRoot.empty() && findFileNamed(projectRoot, file, found)) {
            std::error_code rootError;
            std::error_code fileError;
            const auto root = std::filesystem::canonical(projectRoot, rootError);
            const auto full = std::filesystem::canonical(found, fileError);
            if (!rootError && !fileError) {
                const std::string relative = toUtf8(full.lexically_relative(root));
                if (!relative.empty()) {
                    file = relative;
                }
            }
        }
    }
    reportError(std::move(file), line, label + ": " + message);
}

} // namespace quorlan::scripting
