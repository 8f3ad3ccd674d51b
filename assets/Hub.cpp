#include "assets/Hub.h"

#include "assets/AssetPaths.h"
#include "core/Folders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

namespace quorlan::project {

namespace fs = std::filesystem;

fs::path Hub::hubFile() {
    return core::engineDataDir("") / "hub.json";
}

std::vector<RecentProject> Hub::readRecent() {
    std::vector<RecentProject> entries;
    std::optional<nlohmann::json> document = readJsonFile(hubFile());
    if (!document || !document->is_object()) {
        return entries;
    }
    auto recent = document->find("recent");
    if (recent == document->end() || !recent->is_array()) {
        return entries;
    }
    for (const nlohmann::json& element : *recent) {
        if (!element.is_object()) {
            continue;
        }
        auto file = element.find("file");
        if (file == element.end() || !file->is_string()) {
            continue;
        }
        RecentProject entry;
        entry.file = assets::pathFromUtf8(file->get<std::string>());
        entry.name = element.value("name", entry.file.stem().string());
        auto last = element.find("last_opened");
        if (last != element.end()) {
            if (last->is_number_float()) {
                // Checked before narrowing: a hand-made time out of range saturates.
                const double seconds = last->get<double>();
                if (seconds != seconds) {
                    entry.lastOpened = 0;
                } else if (seconds >= 9223372036854775807.0) {
                    entry.lastOpened = INT64_MAX;
                } else if (seconds <= -9223372036854775808.0) {
                    entry.lastOpened = INT64_MIN;
                } else {
                    entry.lastOpened = static_cast<std::int64_t>(seconds);
                }
            } else if (last->is_number_unsigned()) {
                const auto seconds = last->get<std::uint64_t>();
                entry.lastOpened = seconds > static_cast<std::uint64_t>(INT64_MAX)
                                       ? INT64_MAX
                                       : static_cast<std::int64_t>(seconds);
            } else {
                entry.lastOpened = last->get<std::int64_t>(); // type error for a non-number
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<RecentProject> Hub::recentProjects() {
    std::vector<RecentProject> entries = readRecent();
    std::sort(entries.begin(), entries.end(), [](const RecentProject& a, const RecentProject& b) {
        return a.lastOpened > b.lastOpened;
    });
    return entries;
}

void Hub::addRecent(const Project& project) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    addRecent(project, static_cast<std::int64_t>(now));
}

void Hub::addRecent(const Project& project, std::int64_t now) {
    std::vector<RecentProject> entries = readRecent();
    std::erase_if(entries,
                  [&](const RecentProject& entry) { return sameFile(entry.file, project.file); });
    entries.insert(entries.begin(), RecentProject{project.name, project.file, now});
    if (entries.size() > kMaxRecent) {
        entries.resize(kMaxRecent);
    }
    writeRecent(entries);
}

void Hub::removeRecent(const fs::path& projectFile) {
    std::vector<RecentProject> entries = readRecent();
    std::erase_if(entries,
                  [&](const RecentProject& entry) { return sameFile(entry.file, projectFile); });
    writeRecent(entries);
}

void Hub::writeRecent(const std::vector<RecentProject>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const RecentProject& entry : entries) {
        list.push_back({{"name", entry.name},
                        {"file", entry.file.string()},
                        {"last_opened", entry.lastOpened}});
    }
    const fs::path file = hubFile();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    try {
        writeFileAtomic(file, nlohmann::json{{"recent", std::move(list)}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[Hub] %s\n", e.what());
        std::fflush(stderr);
    }
}

namespace {

fs::path resolved(const fs::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    std::error_code ec;
    fs::path result = fs::weakly_canonical(fs::path(text), ec);
    return ec ? fs::path() : result;
}

} // namespace

bool sameFile(const fs::path& a, const fs::path& b) {
    return resolved(a) == resolved(b);
}

} // namespace quorlan::project
