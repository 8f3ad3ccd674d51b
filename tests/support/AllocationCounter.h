// Counts the allocations of the calling thread while counting is on, so a test can show that a
// warm path allocates nothing. It replaces the global operator new and delete: include it in
// exactly one source file of a test program.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace quorlan::test {

inline thread_local bool gCountAllocations = false;
inline thread_local std::size_t gAllocations = 0;

// Counts from construction; count() says how many so far.
class AllocationCounter {
public:
    AllocationCounter() {
        gAllocations = 0;
        gCountAllocations = true;
    }
    ~AllocationCounter() { gCountAllocations = false; }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const { return gAllocations; }
};

} // namespace quorlan::test

// g++ cannot see that this new and delete are a pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (quorlan::test::gCountAllocations) {
        ++quorlan::test::gAllocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
