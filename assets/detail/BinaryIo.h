// Little-endian numbers, strings and blocks on standard streams for the cooked formats. The
// reader knows where its data ends, so a count from a damaged file is measured against the bytes
// that are really there before anything is allocated for it.
#pragma once

#include <bit>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::assets::detail {

// Records are written as they lie in memory.
static_assert(std::endian::native == std::endian::little, "cooked files are little-endian");

class BinaryReader {
public:
    // `end` is the stream position where the data ends; a negative one means the end of the
    // stream. When the stream cannot tell positions, nothing is measured.
    explicit BinaryReader(std::istream& in, std::streamoff end = -1) : in_(in) {
        if (end >= 0) {
            end_ = end;
            return;
        }
        const std::streampos here = in_.tellg();
        if (here == std::streampos(-1) || !in_.seekg(0, std::ios::end)) {
            in_.clear();
            return;
        }
        end_ = in_.tellg();
        in_.seekg(here);
    }

    std::istream& stream() { return in_; }

    // Bytes between the current position and the end; the largest u64 when unknown.
    std::uint64_t left() {
        if (end_ < 0) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        const std::streamoff at = in_.tellg();
        return at < 0 || at > end_ ? 0 : static_cast<std::uint64_t>(end_ - at);
    }

    // True when `count` records of at least `unit` bytes each can still follow.
    bool fits(std::uint64_t count, std::uint64_t unit) {
        return unit == 0 || count <= left() / unit;
    }

    bool bytes(void* data, std::uint64_t size) {
        return size == 0 || static_cast<bool>(in_.read(static_cast<char*>(data),
                                                       static_cast<std::streamsize>(size)));
    }

    template <typename T> bool value(T& out) { return bytes(&out, sizeof out); }

    // A u64 length and that many bytes, at most `maxLength` and never more than are left.
    bool text(std::string& out, std::uint64_t maxLength) {
        std::uint64_t length = 0;
        if (!value(length) || length > maxLength || !fits(length, 1)) {
            return false;
        }
        out.resize(static_cast<std::size_t>(length));
        return bytes(out.data(), length);
    }

    // A u64 count and that many records, read as one block.
    template <typename T> bool block(std::vector<T>& out) {
        std::uint64_t count = 0;
        if (!value(count) || !fits(count, sizeof(T))) {
            return false;
        }
        out.resize(static_cast<std::size_t>(count));
        return bytes(out.data(), count * sizeof(T));
    }

private:
    std::istream& in_;
    std::streamoff end_ = -1;
};

template <typename T> void writeValue(std::ostream& out, const T& value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void writeText(std::ostream& out, std::string_view text) {
    writeValue(out, static_cast<std::uint64_t>(text.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <typename T> void writeBlock(std::ostream& out, const std::vector<T>& items) {
    writeValue(out, static_cast<std::uint64_t>(items.size()));
    out.write(reinterpret_cast<const char*>(items.data()),
              static_cast<std::streamsize>(items.size() * sizeof(T)));
}

} // namespace quorlan::assets::detail
