#include "core/Uuid.h"

#include <cstdio>
#include <random>

namespace quorlan {

std::string Uuid::toString() const {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return std::string(text, 36);
}

Uuid Uuid::fromString(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return {};
    }
    std::uint64_t halves[2] = {0, 0};
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            continue;
        }
        char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return {};
        }
        std::uint64_t& half = halves[digits / 16];
        half = (half << 4) | d;
        ++digits;
    }
    return Uuid{halves[0], halves[1]};
}

Uuid Uuid::generate() {
    thread_local std::mt19937_64 engine = [] {
        std::random_device source;
        std::uint64_t first = source();
        std::uint64_t second = source();
        return std::mt19937_64((second << 32) | first);
    }();
    std::uint64_t d1 = engine();
    std::uint64_t d2 = engine();
    return Uuid{(d1 & 0xFFFFFFFFFFFF0FFFull) | 0x4000ull,
                (d2 & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull};
}

} // namespace quorlan
