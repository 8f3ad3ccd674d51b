// Save game files: the JSON text of a save document, stored plain or inside the "QLSV" container
// (a 16-byte header and one zstd frame). The reader accepts both forms without being told which.
// Files are replaced atomically, so a reader sees the previous complete file or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorlan::gameplay {

// "QLSV", version (u32), text size (u64), all little-endian; the zstd frame follows.
constexpr std::uint64_t kSaveHeaderSize = 16;
constexpr std::uint32_t kSaveVersion = 1;
constexpr int kSaveCompressionLevel = 9;
// Largest text a container may declare; keeps a damaged header from asking for any allocation.
constexpr std::uint64_t kMaxSaveTextSize = std::uint64_t{1} << 29;

// Writes `text` to `path` through "<path>.tmp" (synced, then renamed over the target), creating
// missing parent folders. False with the reason in `error` (left alone on success); the previous
// target is never deleted, and after a failed rename the complete new content stays in the ".tmp".
bool writeSaveFile(const std::filesystem::path& path, std::string_view text, bool compressed,
                   std::string* error = nullptr);

// The JSON text of either form; it is not checked to be JSON. A file too large to hold any save
// is refused before it is read.
bool readSaveFile(const std::filesystem::path& path, std::string& text,
                  std::string* error = nullptr);

// The container bytes of `text`; false (with the zstd error) when compression fails.
bool encodeSaveContainer(std::string_view text, std::string& bytes, std::string* error = nullptr);

// The text held by a save file's bytes: the container's decompressed text, or the bytes
// themselves when they are not a container. `text` is emptied on a decompression failure and
// untouched on a header refusal.
bool decodeSaveFile(std::string_view bytes, std::string& text, std::string* error = nullptr);

} // namespace quorlan::gameplay
