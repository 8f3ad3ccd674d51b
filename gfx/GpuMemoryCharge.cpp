// The process-wide GPU memory counters and the charges against them.
#include "gfx/GpuMemoryCharge.h"

#include <utility>

namespace quorlan::gfx {

std::array<std::atomic<std::uint64_t>, kGpuMemoryKinds>& gpuMemoryBytes() {
    static std::array<std::atomic<std::uint64_t>, kGpuMemoryKinds> counters{};
    return counters;
}

std::uint64_t gpuMemoryBytes(GpuMemoryKind kind) {
    // A statistic: no other memory is published through it.
    return gpuMemoryBytes()[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
}

GpuMemoryCharge::GpuMemoryCharge(GpuMemoryCharge&& other) noexcept
    : kind_(other.kind_), bytes_(std::exchange(other.bytes_, 0)) {}

GpuMemoryCharge& GpuMemoryCharge::operator=(GpuMemoryCharge&& other) noexcept {
    if (this != &other) {
        reset();
        kind_ = other.kind_;
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void GpuMemoryCharge::set(GpuMemoryKind kind, std::uint64_t bytes) {
    auto& counters = gpuMemoryBytes();
    counters[static_cast<std::size_t>(kind)].fetch_add(bytes, std::memory_order_relaxed);
    if (bytes_ != 0) {
        counters[static_cast<std::size_t>(kind_)].fetch_sub(bytes_, std::memory_order_relaxed);
    }
    kind_ = kind;
    bytes_ = bytes;
}

void GpuMemoryCharge::reset() {
    if (bytes_ != 0) {
        gpuMemoryBytes()[static_cast<std::size_t>(kind_)].fetch_sub(bytes_,
                                                                    std::memory_order_relaxed);
        bytes_ = 0;
    }
}

} // namespace quorlan::gfx
