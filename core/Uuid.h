// 128-bit identity of entities, scenes and assets, with its text form and the hash that every
// table keyed by it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlan {

struct Uuid {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    // Zero means "none".
    bool isNull() const { return high == 0 && low == 0; }
    explicit operator bool() const { return !isNull(); }
    friend bool operator==(const Uuid&, const Uuid&) = default;

    // "%08x-%04x-%04x-%04x-%012llx": 36 lower-case characters.
    std::string toString() const;
    // The parse of the text form; zero for anything else.
    static Uuid fromString(std::string_view text);
    // A fresh random version-4 value from the calling thread's generator.
    static Uuid generate();
};

struct UuidHash {
    std::size_t operator()(const Uuid& id) const noexcept {
        return static_cast<std::size_t>(id.high ^ (id.low * 0x0e3779b97f4a7c15ull));
    }
};

} // namespace quorlan
