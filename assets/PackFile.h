// Packs (.qlpack): many files in one, each compressed on its own into one zstd frame, followed
// by an index of names, positions and sizes. The exported game ships its assets as one pack, and
// data packs are packs whose first entry is a manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::assets {

// One input of the writer.
struct PackSource {
    std::filesystem::path source;
    std::string name; // the entry name, UTF-8
    int level = 0;    // the zstd level for this entry; 0 or less: the write call's level
};

// One index record.
struct PackIndexEntry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t storedSize = 0;
    std::uint64_t uncompressedSize = 0;

    friend bool operator==(const PackIndexEntry&, const PackIndexEntry&) = default;
};

// Told the bytes done so far and the entry under way; returning false cancels. Called only on the
// thread that called the operation. An empty one is never called.
using PackProgress = std::function<bool(std::uint64_t bytesDone, const std::string& name)>;

// The largest file an entry may claim to hold, and the largest one `extract` keeps in memory.
constexpr std::uint64_t kMaxPackEntryBytes = std::uint64_t{64} << 30;
constexpr std::uint64_t kMaxPackEntryInMemory = std::uint64_t{256} << 20;

class PackFile {
public:
    // Writes the sources, in order, into a new pack that replaces `packPath` only once it is
    // complete. Failures leave `packPath` as it was.
    static bool write(const std::filesystem::path& packPath, const std::vector<PackSource>& sources,
                      int level, const PackProgress& progress, std::string* error = nullptr);

    // Reads and checks the header and index of the pack that begins at byte `start` of `file`;
    // `length` 0 means up to the end of the file.
    static bool readIndex(const std::filesystem::path& file, std::vector<PackIndexEntry>& index,
                          std::string* error = nullptr, std::uint64_t start = 0,
                          std::uint64_t length = 0);

    // Relative, 1 to 4096 bytes, no drive or server prefix, no ".." component; '/' and '\' both
    // separate components.
    static bool isValidEntryName(std::string_view name);

    // 16 hex digits that change whenever the pack's size or index changes; empty when the index
    // cannot be read.
    static std::string identity(const std::filesystem::path& packPath);

    // Decompresses the entry named exactly `name` into `bytes`.
    static bool extract(const std::filesystem::path& packPath, std::string_view name,
                        std::string& bytes, std::string* error = nullptr);

    // Decompresses every entry into destDir / name on up to 8 threads, largest first. Returns when
    // every worker has ended. Entries only ever land inside `destDir`.
    static bool extractAll(const std::filesystem::path& packPath,
                           const std::filesystem::path& destDir, const PackProgress& progress,
                           std::string* error = nullptr, std::uint64_t start = 0,
                           std::uint64_t length = 0);
};

} // namespace quorlan::assets
