// The recent-projects list of the project hub: one "hub.json" per user, read whole, changed in
// memory and written back whole by each operation. Nothing is kept between calls.
#pragma once

#include "assets/Project.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorlan::project {

struct RecentProject {
    std::string name; // UTF-8
    std::filesystem::path file;
    std::int64_t lastOpened = 0; // seconds since 1970-01-01 UTC
};

struct Hub {
    // <user data>/Quorlan/hub.json
    static std::filesystem::path hubFile();

    // The entries in file order; a missing, malformed or wrongly shaped file reads as empty.
    // A "name" that is not a text or a "last_opened" that is not a number throws the JSON
    // library's type error.
    static std::vector<RecentProject> readRecent();
    // The entries, latest first.
    static std::vector<RecentProject> recentProjects();
    // Puts the project at the front with the time `now` (the system clock by default), drops
    // other entries for the same file, keeps at most 20.
    static void addRecent(const Project& project);
    static void addRecent(const Project& project, std::int64_t now);
    static void removeRecent(const std::filesystem::path& projectFile);
    // Never throws for a failed write: it prints "[Hub] <error>" on standard error.
    static void writeRecent(const std::vector<RecentProject>& entries);

    static constexpr std::size_t kMaxRecent = 20;
};

// Whether two paths name one file: each resolved through the file system as far as it exists,
// '/' and '\' counting as the same separator, letters compared with case.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace quorlan::project
