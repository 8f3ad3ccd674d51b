// Writes a file so that its final name only ever shows a complete file: the bytes go to a
// temporary file made with mkstemp in the target's folder, are synced, and the temporary file is
// renamed over the target. Any failure removes the temporary file and leaves the target as it was.
#pragma once

#include <cstddef>
#include <filesystem>

namespace quorlan::gfx::detail {

class AtomicFile {
public:
    // Opens the temporary file; `ok()` tells whether that worked. The parent folder must exist.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return fd_ >= 0 && !failed_; }
    // Appends bytes; a failure sticks and makes `commit` fail.
    void write(const void* data, std::size_t size);
    // Syncs, closes and renames over the target; true only when the target now holds the bytes.
    bool commit();

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool failed_ = false;
};

// One-shot form: the whole file at once.
bool writeFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size);

} // namespace quorlan::gfx::detail
