// The header of cooked .qldata containers: what identifies the asset before its body. Indexing a
// project reads only this.
#pragma once

#include "core/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace quorlan::assets {

struct DataHeader {
    std::uint32_t kind = 0; // 1 model, 2 sky
    Uuid uuid;
    std::string name;
    std::string sourcePath; // UTF-8, the file the container was imported from
    std::string settings;   // the import settings as compact JSON
    std::uint64_t payloadSize = 0;
};

// Longest text a header may hold; a longer one fails the read.
constexpr std::uint64_t kMaxDataText = 0x4000000;

// Reads and checks a header at the stream's position. False for a wrong magic or version, a text
// that is too long, or a stream that ends early; never throws and prints nothing.
bool readDataHeader(std::istream& in, DataHeader& header);

// Opens the file and reads its header; nothing when it cannot be opened or read.
std::optional<DataHeader> readDataHeaderFile(const std::filesystem::path& file);

} // namespace quorlan::assets
