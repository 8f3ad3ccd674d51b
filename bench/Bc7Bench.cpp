// BC7 encoding throughput (megapixels per second on 1 and 8 threads) and quality (PSNR of the
// decoded image) on generated images, each beside BC1 on the same image.
#include "gfx/BlockDecode.h"
#include "gfx/ImageQuality.h"
#include "gfx/MipChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace quorlan;

constexpr std::uint32_t kSide = 512;

struct Image {
    const char* name;
    std::vector<std::uint8_t> pixels;
};

Image generate(int kind) {
    std::vector<std::uint8_t> pixels(std::size_t{kSide} * kSide * 4);
    std::mt19937 random(1234 + kind);
    const char* names[] = {"suave", "detalle", "alfa", "normal", "ruido"};
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t{y} * kSide + x) * 4;
            const double fx = x / double(kSide);
            const double fy = y / double(kSide);
            const double grain = double(random() % 17) - 8.0;
            double rgba[4] = {128 + 100 * std::sin(fx * 9 + fy * 3), 128 + 90 * std::cos(fy * 7),
                              128 + 70 * std::sin(fx * 5) * std::cos(fy * 4), 255};
            switch (kind) {
            case 1: // painted surface: smooth colours with grain and sharp stripes
                for (int c = 0; c < 3; ++c) {
                    rgba[c] += grain + ((x / 24 + y / 40) % 2 ? 30 : -30);
                }
                break;
            case 2: // foliage cut-out: soft and hard alpha edges
                rgba[3] = std::sin(fx * 40) * std::cos(fy * 30) > 0.2 ? 255 : 40 + 180 * fx;
                break;
            case 3: { // tangent-space normals of a bumpy height field
                const double nx = 0.5 * std::cos(fx * 60) * std::sin(fy * 20);
                const double ny = 0.5 * std::sin(fx * 25) * std::cos(fy * 45);
                const double length = std::sqrt(nx * nx + ny * ny + 1.0);
                rgba[0] = 127.5 + 127.5 * nx / length;
                rgba[1] = 127.5 + 127.5 * ny / length;
                rgba[2] = 127.5 + 127.5 / length;
                break;
            }
            case 4: // the worst case: white noise
                for (int c = 0; c < 3; ++c) {
                    rgba[c] = random() % 256;
                }
                break;
            default:
                break;
            }
            for (int c = 0; c < 4; ++c) {
                p[c] = std::uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, rgba[c]))));
            }
        }
    }
    return {names[kind], std::move(pixels)};
}

const Image& image(int kind) {
    static const std::vector<Image> images = [] {
        std::vector<Image> all;
        for (int kind = 0; kind < 5; ++kind) {
            all.push_back(generate(kind));
        }
        return all;
    }();
    return images[std::size_t(kind)];
}

// range(0): image kind, range(1): threads, range(2): 1 for BC1.
void Encode(benchmark::State& state) {
    asset::initBc7EncoderTables();
    const Image& source = image(int(state.range(0)));
    const auto threads = std::uint32_t(state.range(1));
    const bool bc1 = state.range(2) != 0;
    const asset::TextureFormat format = bc1 ? asset::TextureFormat::Bc1 : asset::TextureFormat::Bc7;
    const asset::Bc7EncoderSettings settings;

    asset::TextureData encoded;
    encoded.format = format;
    encoded.width = kSide;
    encoded.height = kSide;
    encoded.pixels.resize(std::size_t(asset::mipLevelSize(format, kSide, kSide)));
    for (auto _ : state) {
        asset::compressBlockRows(source.pixels.data(), kSide, kSide, encoded.pixels.data(),
                                 settings, threads, bc1);
        benchmark::ClobberMemory();
    }
    const std::vector<std::uint8_t> decoded = gfx::decodeBlockCompressed(encoded);
    state.SetLabel(std::string(source.name) + (bc1 ? " BC1" : " BC7"));
    state.counters["MPix/s"] = benchmark::Counter(
        double(kSide) * kSide / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["PSNR"] =
        asset::psnrRgba(source.pixels.data(), decoded.data(), std::size_t{kSide} * kSide);
}

void Arguments(benchmark::internal::Benchmark* bench) {
    for (int kind = 0; kind < 5; ++kind) {
        for (int threads : {1, 8}) {
            for (int bc1 : {0, 1}) {
                // The engine never stores translucent images as BC1.
                if (kind != 2 || bc1 == 0) {
                    bench->Args({kind, threads, bc1});
                }
            }
        }
    }
}

BENCHMARK(Encode)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
