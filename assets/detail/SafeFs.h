// File operations below a base folder that never follow a link on the way down: what a pack or a
// journal names can only ever touch files inside that folder, whatever links lie in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::assets::detail {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    // Closes now; false when close reported an error (a write that did not reach the disk).
    bool reset();

private:
    int fd_ = -1;
};

// The components of a relative name, both '/' and '\' separating them, with empty and "."
// components dropped. Nothing for an absolute name, a drive or server prefix, or a ".." component.
std::optional<std::vector<std::string>> splitRelative(std::string_view name);

// The components joined with '/'.
std::string joinParts(const std::vector<std::string>& parts);

// Writes the file through <file>.tmp, flushed to disk and renamed over it, so a reader sees the
// old or the new content, never a part. False (and no .tmp left) on any failure.
bool writeFileAtomic(const std::filesystem::path& file, std::string_view bytes);

// How writing a file that matters went, for callers that say which step failed.
enum class SyncedWrite { Done, NotCreated, NotWritten };

// Creates (truncating; a link at the name is refused) and writes `file`, synced to disk.
SyncedWrite writeSyncedFile(const std::filesystem::path& file, std::string_view bytes);

// Makes a rename into the folder of `file` reach the disk; best effort.
void syncFolderOf(const std::filesystem::path& file);

// Opens a folder the caller chose (links followed: the caller's own choice).
UniqueFd openFolder(const std::filesystem::path& folder);

// Opens the folders `parts[0..count)` below `base`, one at a time and never through a link,
// creating missing ones when `create` is set.
UniqueFd openSubfolder(int base, const std::vector<std::string>& parts, std::size_t count,
                       bool create);

// Creates (truncating) a file in `dir`; a link there is refused, not followed. With `exclusive`
// an existing item is refused too.
UniqueFd createFile(int dir, const std::string& name, bool exclusive);

// Reads up to `size` bytes at `offset`; returns the count read (short at the end of the file),
// or -1 on an error.
long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// The components of `file` below `base` (compared lexically), or nothing when it does not lie
// below it.
std::optional<std::vector<std::string>> partsBelow(const std::filesystem::path& file,
                                                   const std::filesystem::path& base);

// Copies the regular file `from` (in `fromDir`, never through a link) to a new file `to` in
// `toDir`, created exclusively; a partial copy is removed. errno tells why it failed.
bool copyExclusive(int fromDir, const std::string& from, int toDir, const std::string& to);

// Moves `from` (in `fromDir`) to `to` (in `toDir`) unless something exists at `to`; across file
// systems the bytes are copied into a new file that is created exclusively, and `copied` (when
// given) is set; the source then stays. errno tells why it failed (EEXIST: the target is taken).
bool moveNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to,
                   bool* copied = nullptr);

} // namespace quorlan::assets::detail
