// Byte layout of packs shared by the writer, the index reader and extraction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan::assets::detail {

constexpr std::uint64_t kPackHeaderSize = 20;
constexpr std::uint32_t kPackVersion = 1;
constexpr std::size_t kMaxEntryName = 4096;
// A zstd block decodes to at most 128 KiB and takes at least 4 bytes (an RLE block), so no frame
// holds more than 32768 times its own size.
constexpr std::uint64_t kMaxZstdRatio = 32768;

inline void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

inline std::uint64_t getLe(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count; i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The entry's place below an extraction folder: its components joined with '/'. Two names with
// the same key would be written to one file. Nothing for a name that is not valid.
std::optional<std::string> entryKey(std::string_view name);

} // namespace quorlan::assets::detail
