// Packs assembled byte by byte, for the tests that need packs the writer would never make.
#pragma once

#include <zstd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorlan::test {

// One zstd frame of `data`; without its end when `complete` is false (the data is all there,
// but the frame's last block and checksum are missing).
inline std::string zstdFrame(const std::string& data, bool complete = true) {
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(ctx, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    while (ZSTD_compressStream2(ctx, &o, &in, complete ? ZSTD_e_end : ZSTD_e_flush) != 0) {
    }
    ZSTD_freeCCtx(ctx);
    out.resize(o.pos);
    return out;
}

struct RawEntry {
    std::string name;
    std::string stored; // the bytes placed in the data area
    // Index fields; the defaults describe `stored` where it was placed.
    std::int64_t offset = -1;
    std::int64_t storedSize = -1;
    std::uint64_t uncompressedSize = 0;
};

inline void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A pack of the entries; `indexOffset` < 0 means where the index really starts.
inline std::string rawPack(const std::vector<RawEntry>& entries, std::int64_t indexOffset = -1,
                           std::uint32_t version = 1) {
    std::string data;
    std::vector<std::uint64_t> offsets;
    for (const RawEntry& e : entries) {
        offsets.push_back(20 + data.size());
        data += e.stored;
    }
    std::string pack = "QLPK";
    putLe(pack, version, 4);
    putLe(pack, entries.size(), 4);
    putLe(pack, indexOffset < 0 ? 20 + data.size() : static_cast<std::uint64_t>(indexOffset), 8);
    pack += data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        putLe(pack, e.name.size(), 2);
        pack += e.name;
        putLe(pack, e.offset < 0 ? offsets[i] : static_cast<std::uint64_t>(e.offset), 8);
        putLe(pack, e.storedSize < 0 ? e.stored.size() : static_cast<std::uint64_t>(e.storedSize),
              8);
        putLe(pack, e.uncompressedSize, 8);
    }
    return pack;
}

// An entry holding `content` as a proper frame.
inline RawEntry rawFile(std::string name, const std::string& content) {
    RawEntry e;
    e.name = std::move(name);
    e.stored = zstdFrame(content);
    e.uncompressedSize = content.size();
    return e;
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace quorlan::test
