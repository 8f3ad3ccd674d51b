// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace quorlan::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes `text` to `name` inside the folder, creating parent folders; returns the full path.
    std::filesystem::path write(const std::string& name, const std::string& text) const;
    // The whole content of a file, or an empty text when it cannot be read.
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

// The folder of checked-in fixtures, tests/fixtures/<area>.
std::filesystem::path fixturePath(const std::string& area);

} // namespace quorlan::test
