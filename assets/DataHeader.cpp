#include "assets/DataHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <istream>

namespace quorlan::assets {
namespace {

constexpr std::array<char, 8> kMagic = {'Q', 'L', 'D', 'A', 'T', 'A', '\0', '\x01'};

template <typename T> bool readLe(std::istream& in, T& value) {
    unsigned char bytes[sizeof(T)];
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        return false;
    }
    value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        value = static_cast<T>((value << 8) | bytes[i]);
    }
    return true;
}

bool readText(std::istream& in, std::string& text) {
    std::uint64_t length = 0;
    if (!readLe(in, length) || length > kMaxDataText) {
        return false;
    }
    // Grow as the bytes arrive so that a damaged length in a short file costs no large buffer.
    constexpr std::size_t kStep = 1 << 20;
    text.clear();
    while (text.size() < length) {
        std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(kStep, length - text.size()));
        std::size_t at = text.size();
        text.resize(at + step);
        if (!in.read(text.data() + at, static_cast<std::streamsize>(step))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool readDataHeader(std::istream& in, DataHeader& header) {
    std::array<char, 8> magic{};
    std::uint32_t version = 0;
    if (!in.read(magic.data(), magic.size()) || magic != kMagic || !readLe(in, version) ||
        version != 1) {
        return false;
    }
    return readLe(in, header.kind) && readLe(in, header.uuid.high) && readLe(in, header.uuid.low) &&
           readText(in, header.name) && readText(in, header.sourcePath) &&
           readText(in, header.settings) && readLe(in, header.payloadSize);
}

std::optional<DataHeader> readDataHeaderFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    DataHeader header;
    if (!in || !readDataHeader(in, header)) {
        return std::nullopt;
    }
    return header;
}

} // namespace quorlan::assets
