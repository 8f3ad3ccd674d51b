// Free-range bookkeeping of one GPU memory block: aligned first-fit over the free ranges, with
// neighbours merged on release. Pure arithmetic; the allocator holds one per block.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace quorlan::gfx::detail {

class RangeAllocator {
public:
    explicit RangeAllocator(std::uint64_t size);

    // Offset of a free range of `size` bytes aligned to `alignment` (a power of two), or none.
    std::optional<std::uint64_t> allocate(std::uint64_t size, std::uint64_t alignment);
    // Returns a range given by allocate.
    void release(std::uint64_t offset, std::uint64_t size);

    std::uint64_t size() const { return size_; }
    std::uint64_t freeBytes() const { return freeBytes_; }
    bool empty() const { return freeBytes_ == size_; }
    std::size_t freeRangeCount() const { return free_.size(); }

private:
    std::uint64_t size_;
    std::uint64_t freeBytes_;
    std::map<std::uint64_t, std::uint64_t> free_; // offset -> size
};

inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
inline std::uint64_t alignDown(std::uint64_t value, std::uint64_t alignment) {
    return alignment <= 1 ? value : value / alignment * alignment;
}

} // namespace quorlan::gfx::detail
