// Process-wide accounting of GPU memory: every live buffer, texture, image and the staging ring
// charge the bytes of their memory to one of four counters, which the renderer's streaming
// report reads. The counters are only ever changed by atomic add and subtract.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace quorlan::gfx {

enum class GpuMemoryKind : std::uint8_t {
    Textures = 0,
    Images = 1,
    Buffers = 2,
    CpuVisible = 3, // host-visible buffers and the staging ring
};

inline constexpr std::size_t kGpuMemoryKinds = 4;

// The four counters, indexed by GpuMemoryKind.
std::array<std::atomic<std::uint64_t>, kGpuMemoryKinds>& gpuMemoryBytes();
std::uint64_t gpuMemoryBytes(GpuMemoryKind kind);

// One owner's charge against the counters; resetting or destroying it gives the bytes back.
class GpuMemoryCharge {
public:
    GpuMemoryCharge() = default;
    ~GpuMemoryCharge() { reset(); }
    GpuMemoryCharge(GpuMemoryCharge&& other) noexcept;
    GpuMemoryCharge& operator=(GpuMemoryCharge&& other) noexcept;
    GpuMemoryCharge(const GpuMemoryCharge&) = delete;
    GpuMemoryCharge& operator=(const GpuMemoryCharge&) = delete;

    // Adds the new charge before taking the old one back, so a reader never sees a dip.
    void set(GpuMemoryKind kind, std::uint64_t bytes);
    void reset();

    GpuMemoryKind kind() const { return kind_; }
    std::uint64_t bytes() const { return bytes_; }

private:
    GpuMemoryKind kind_ = GpuMemoryKind::Buffers;
    std::uint64_t bytes_ = 0;
};

} // namespace quorlan::gfx
