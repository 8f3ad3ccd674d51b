// The bookkeeping of the staging ring: ranges handed out in order from one run that wraps once
// past the end back to 0, and given back only from the oldest. Pure arithmetic, no lock.
#pragma once

#include <cstdint>
#include <deque>

namespace quorlan::gfx::detail {

class RingSpace {
public:
    explicit RingSpace(std::uint64_t capacity) : capacity_(capacity) {}

    struct Range {
        std::uint64_t id = 0;
        std::uint64_t offset = 0;
    };
    // A range of `size` bytes at a multiple of `alignment` (any alignment, not only powers of
    // two); false when the ring cannot hold it now. A failure consumes no identifier.
    bool allocate(std::uint64_t size, std::uint64_t alignment, Range& out);
    // Flags a range free and reclaims the leading free ones; an identifier not live is ignored.
    void release(std::uint64_t id);

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t nextId() const { return nextId_; }
    std::size_t liveRanges() const { return slots_.size(); }

private:
    struct Slot {
        std::uint64_t id;
        std::uint64_t begin;
        std::uint64_t end;
        bool released;
    };
    std::uint64_t capacity_;
    std::deque<Slot> slots_; // allocation order, oldest first
    std::uint64_t nextId_ = 1;
};

} // namespace quorlan::gfx::detail
