// Aligned first-fit with merging of neighbouring free ranges.
#include "gfx/detail/RangeAllocator.h"

namespace quorlan::gfx::detail {

RangeAllocator::RangeAllocator(std::uint64_t size) : size_(size), freeBytes_(size) {
    if (size > 0) {
        free_.emplace(0, size);
    }
}

std::optional<std::uint64_t> RangeAllocator::allocate(std::uint64_t size, std::uint64_t alignment) {
    if (size == 0 || size > freeBytes_) {
        return std::nullopt;
    }
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        const std::uint64_t start = it->first;
        const std::uint64_t length = it->second;
        const std::uint64_t aligned = alignUp(start, alignment);
        const std::uint64_t padding = aligned - start;
        if (padding >= length || length - padding < size) {
            continue;
        }
        const std::uint64_t tail = length - padding - size;
        free_.erase(it);
        if (padding > 0) {
            free_.emplace(start, padding);
        }
        if (tail > 0) {
            free_.emplace(aligned + size, tail);
        }
        freeBytes_ -= size;
        return aligned;
    }
    return std::nullopt;
}

void RangeAllocator::release(std::uint64_t offset, std::uint64_t size) {
    if (size == 0) {
        return;
    }
    freeBytes_ += size;
    auto next = free_.lower_bound(offset);
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            size += previous->second;
            free_.erase(previous);
        }
    }
    if (next != free_.end() && offset + size == next->first) {
        size += next->second;
        free_.erase(next);
    }
    free_.emplace(offset, size);
}

} // namespace quorlan::gfx::detail
