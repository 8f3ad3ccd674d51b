// Staging ring bookkeeping.
#include "gfx/detail/RingSpace.h"

#include "gfx/detail/RangeAllocator.h"

namespace quorlan::gfx::detail {

bool RingSpace::allocate(std::uint64_t size, std::uint64_t alignment, Range& out) {
    if (size == 0 || size > capacity_) {
        return false;
    }
    std::uint64_t offset = 0;
    if (!slots_.empty()) {
        const Slot& front = slots_.front();
        const Slot& back = slots_.back();
        offset = alignUp(back.end, alignment);
        if (back.begin < front.begin) {
            // Wrapped: the free space is the gap up to the oldest live range.
            if (offset > front.begin || front.begin - offset < size) {
                return false;
            }
        } else if (offset > capacity_ || capacity_ - offset < size) {
            if (size > front.begin) {
                return false;
            }
            offset = 0;
        }
    }
    out.id = nextId_++;
    out.offset = offset;
    slots_.push_back(Slot{out.id, offset, offset + size, false});
    return true;
}

void RingSpace::release(std::uint64_t id) {
    for (Slot& slot : slots_) {
        if (slot.id == id) {
            slot.released = true;
            break;
        }
    }
    while (!slots_.empty() && slots_.front().released) {
        slots_.pop_front();
    }
}

} // namespace quorlan::gfx::detail
