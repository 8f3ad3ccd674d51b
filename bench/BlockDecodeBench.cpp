// CPU decoding throughput of block-compressed textures (megapixels per second, one thread):
// BC7 blocks from the encoder on a painted image and random BC7 blocks (every mode), BC1 blocks.
#include "gfx/BlockDecode.h"
#include "gfx/MipChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace quorlan;

constexpr std::uint32_t kSide = 1024;

std::vector<std::uint8_t> paintedImage() {
    std::vector<std::uint8_t> pixels(std::size_t{kSide} * kSide * 4);
    std::mt19937 random(77);
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t{y} * kSide + x) * 4;
            const double grain = double(random() % 17) - 8.0;
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.02 + y * 0.01) + grain);
            p[1] = static_cast<std::uint8_t>(128 + 90 * std::cos(y * 0.015) + grain);
            p[2] = static_cast<std::uint8_t>((x / 24 + y / 40) % 2 ? 200 : 60);
            p[3] = static_cast<std::uint8_t>(x < kSide / 2 ? 255 : (x + y) % 256);
        }
    }
    return pixels;
}

asset::TextureData texture(asset::TextureFormat format, std::vector<std::uint8_t> blocks) {
    asset::TextureData t;
    t.width = kSide;
    t.height = kSide;
    t.format = format;
    t.pixels = std::move(blocks);
    return t;
}

std::vector<std::uint8_t> randomBlocks(std::uint32_t blockBytes) {
    std::vector<std::uint8_t> bytes(std::size_t{kSide / 4} * (kSide / 4) * blockBytes);
    std::mt19937 random(5);
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

void run(benchmark::State& state, const asset::TextureData& t) {
    for (auto _ : state) {
        std::vector<std::uint8_t> pixels = gfx::decodeBlockCompressed(t);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(double(kSide) * kSide / 1e6 * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void DecodeBc7Encoded(benchmark::State& state) {
    static const asset::TextureData t = texture(
        asset::TextureFormat::Bc7, asset::compressRgbaToBc7(paintedImage().data(), kSide, kSide, 8));
    run(state, t);
}

void DecodeBc7AllModes(benchmark::State& state) {
    static const asset::TextureData t = texture(asset::TextureFormat::Bc7, randomBlocks(16));
    run(state, t);
}

void DecodeBc1(benchmark::State& state) {
    static const asset::TextureData t = texture(asset::TextureFormat::Bc1, randomBlocks(8));
    run(state, t);
}

} // namespace

BENCHMARK(DecodeBc7Encoded)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBc7AllModes)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBc1)->Unit(benchmark::kMillisecond);
