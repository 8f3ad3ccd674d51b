// Upload throughput through the staging ring (bytes staged, copied by the GPU into a buffer and
// waited for) against a plain memcpy of the same bytes, the floor on a CPU device such as
// lavapipe. Run with VK_ICD_FILENAMES pointing at lavapipe.
#include "gfx/UploadBatch.h"
#include "tests/gfx/GpuWork.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan_raii.hpp>

#include <cstring>
#include <vector>

namespace {

using namespace quorlan::gfx;

constexpr std::uint64_t kChunk = 256 << 10;

test::HeadlessGpu& gpu() {
    static test::HeadlessGpu instance(false, "StagingUploadBench");
    return instance;
}

void BM_UploadThroughStagingRing(benchmark::State& state) {
    VulkanDevice& device = gpu().device;
    const auto bytes = static_cast<std::uint64_t>(state.range(0));
    std::vector<unsigned char> source(bytes, 0x7E);
    test::TestBuffer buffer(device, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    const VkBuffer target = buffer.buffer;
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
