// Upload throughput through the staging ring (bytes staged, copied by the GPU into a buffer and
// waited for) against a plain memcpy of the same bytes, the floor on a CPU device such as
// lavapipe. Run with VK_ICD_FILENAMES pointing at lavapipe.
#include "gfx/GpuAllocator.h"
#include "gfx/UploadBatch.h"
#include "gfx/VulkanDevice.h"
#include "gfx/VulkanInstance.h"
#include "gfx/VulkanSurface.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan_raii.hpp>

#include <cstring>
#include <iostream>
#include <vector>

namespace {

using namespace quorlan::gfx;

constexpr std::uint64_t kChunk = 256 << 10;

struct Gpu {
    Gpu() {
        EngineInfo info;
        info.applicationName = "StagingUploadBench";
        createVulkanInstance(instance, info, {}, {});
        device.create(instance, surface, nullptr, {}, {});
    }
    ~Gpu() {
        device.destroy();
        surface.destroy();
        instance.destroy();
    }
    VulkanInstance instance;
    VulkanSurface surface;
    VulkanDevice device;
};

Gpu& gpu() {
    static Gpu instance;
    return instance;
}

void BM_UploadThroughStagingRing(benchmark::State& state) {
    VulkanDevice& device = gpu().device;
    const auto bytes = static_cast<std::uint64_t>(state.range(0));
    std::vector<unsigned char> source(bytes, 0x7E);
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = bytes;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    GpuAllocationRequest request;
    request.required = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    GpuAllocation* memory = nullptr;
    const VkBuffer target = device.allocator->createBuffer(info, request, &memory);
    for (auto _ : state) {
        UploadBatch batch(device);
        for (std::uint64_t offset = 0; offset < bytes; offset += kChunk) {
            const std::uint64_t size = std::min(kChunk, bytes - offset);
            const StagingSlice slice = batch.stage(source.data() + offset, size, 16);
            batch.transferCommands().copyBuffer(slice.buffer, target,
                                                vk::BufferCopy(slice.offset, offset, size));
        }
        batch.handOverBuffer(target);
        batch.submitAndWait();
    }
    device.collectRetired();
    device.allocator->destroyBuffer(target, memory);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_UploadThroughStagingRing)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> source(bytes, 0x7E);
    std::vector<unsigned char> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

} // namespace
