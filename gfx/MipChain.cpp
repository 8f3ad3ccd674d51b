// Built with -ffp-contract=off: the mip filters are specified in single precision.
#include "gfx/MipChain.h"

#include "gfx/Bc7Encoder.h"
#include "gfx/TextureCache.h"
#include "gfx/detail/TextureInternals.h"

#include <stb_dxt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>

namespace quorlan::asset {
namespace {

// Shares the hardware threads between concurrent compressions; see compressTexture.
std::atomic<std::uint32_t> gActiveCompressions{0};

struct ActiveCompression {
    // The count it sees including itself; decremented on every way out.
    std::uint32_t active = gActiveCompressions.fetch_add(1, std::memory_order_relaxed) + 1;
    ~ActiveCompression() { gActiveCompressions.fetch_sub(1, std::memory_order_relaxed); }
};

enum class MipFilter { Box, Normal, Srgb };

struct ColourTables {
    float srgbToLinear[256];
    std::uint8_t linearToSrgb[4096];

    ColourTables() {
        for (int i = 0; i < 256; ++i) {
            const float v = float(i) / 255.0f;
            srgbToLinear[i] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        }
        for (int i = 0; i < 4096; ++i) {
            const float v = float(i) / 4095.0f;
            const float s =
                v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
            linearToSrgb[i] = std::uint8_t(std::lround(std::clamp(s, 0.0f, 1.0f) * 255.0f));
        }
    }
};

const ColourTables& colourTables() {
    static const ColourTables tables;
    return tables;
}

std::thread startThread(std::function<void()> work) {
    return std::thread(std::move(work));
}

struct BlockRowJob {
    const std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t* output;
    std::uint32_t blocksPerRow;
    std::uint32_t blockRows;
    std::uint32_t blockSize;
    const Bc7EncoderSettings* settings;
    std::atomic<std::uint32_t>* nextRow;
};

void runBlockRows(BlockRowJob job) {
    std::uint8_t block[64];
    for (;;) {
        // Rows are claimed one at a time so uneven rows balance across the threads.
        const std::uint32_t row = job.nextRow->fetch_add(1, std::memory_order_relaxed);
        if (row >= job.blockRows) {
            return;
        }
        for (std::uint32_t bx = 0; bx < job.blocksPerRow; ++bx) {
            for (std::uint32_t j = 0; j < 4; ++j) {
                const std::uint32_t y = std::min(4 * row + j, job.height - 1);
                for (std::uint32_t i = 0; i < 4; ++i) {
                    const std::uint32_t x = std::min(4 * bx + i, job.width - 1);
                    std::memcpy(block + (j * 4 + i) * 4,
                                job.pixels + (std::size_t{y} * job.width + x) * 4, 4);
                }
            }
            std::uint8_t* out =
                job.output + (std::size_t{row} * job.blocksPerRow + bx) * job.blockSize;
            if (job.blockSize == 8) {
                stb_compress_dxt_block(out, block, 0, STB_DXT_HIGHQUAL);
            } else {
                encodeBc7Block(out, block, *job.settings);
            }
        }
    }
}

void buildNextLevel(const std::uint8_t* source, std::uint32_t w, std::uint32_t h,
                    std::vector<std::uint8_t>& next, MipFilter filter) {
    const std::uint32_t nw = std::max(1u, w / 2);
    const std::uint32_t nh = std::max(1u, h / 2);
    next.assign(std::size_t{nw} * nh * 4, 0);
    const ColourTables* tables = filter == MipFilter::Srgb ? &colourTables() : nullptr;
    for (std::uint32_t y = 0; y < nh; ++y) {
        const std::uint32_t y0 = std::min(2 * y, h - 1);
        const std::uint32_t y1 = std::min(2 * y + 1, h - 1);
        for (std::uint32_t x = 0; x < nw; ++x) {
            const std::uint32_t x0 = std::min(2 * x, w - 1);
            const std::uint32_t x1 = std::min(2 * x + 1, w - 1);
            const std::uint8_t* texels[4] = {
                source + (std::size_t{y0} * w + x0) * 4, source + (std::size_t{y0} * w + x1) * 4,
                source + (std::size_t{y1} * w + x0) * 4, source + (std::size_t{y1} * w + x1) * 4};
            std::uint8_t* out = next.data() + (std::size_t{y} * nw + x) * 4;
            for (int c = 0; c < 4; ++c) {
                out[c] = std::uint8_t(
                    (texels[0][c] + texels[1][c] + texels[2][c] + texels[3][c] + 2) >> 2);
            }
            if (filter == MipFilter::Normal) {
                float n[3] = {0, 0, 0};
                for (const std::uint8_t* texel : texels) {
                    for (int c = 0; c < 3; ++c) {
                        n[c] += float(texel[c]) / 127.5f - 1.0f;
                    }
                }
                const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // Four texels that cancel out keep the box average.
                if (length > 0.0001f) {
                    for (int c = 0; c < 3; ++c) {
                        out[c] = std::uint8_t(
                            std::lround(std::clamp((n[c] / length + 1.0f) * 127.5f, 0.0f, 255.0f)));
                    }
                }
            } else if (tables != nullptr) {
                for (int c = 0; c < 3; ++c) {
                    float sum = 0.0f;
                    for (const std::uint8_t* texel : texels) {
                        sum += tables->srgbToLinear[texel[c]];
                    }
                    const float mean = sum / 4.0f;
                    const std::size_t index =
                        mean > 1.0f ? 4095 : std::size_t(std::max(mean, 0.0f) * 4095.0f + 0.5f);
                    out[c] = tables->linearToSrgb[index];
                }
            }
        }
    }
}

} // namespace

bool looksLikeNormalMap(const std::uint8_t* pixels, std::size_t byteCount) {
    const std::size_t pixelCount = byteCount / 4;
    if (pixels == nullptr || pixelCount == 0) {
        return false;
    }
    const std::size_t step = std::max<std::size_t>(1, byteCount / 16384);
    std::size_t samples = 0;
    std::size_t counted = 0;
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < pixelCount; i += step) {
        const std::uint8_t* p = pixels + i * 4;
        ++samples;
        if (p[2] >= 160 && p[2] >= p[0] && p[2] >= p[1]) {
            ++counted;
        }
        for (int c = 0; c < 3; ++c) {
            sum[c] += p[c];
        }
    }
    const double n = double(samples);
    return sum[2] / n > 180.0 && std::abs(sum[0] / n - 128.0) < 40.0 &&
           std::abs(sum[1] / n - 128.0) < 40.0 && double(counted) > 0.85 * n;
}

void compressBlockRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                       std::uint8_t* output, const Bc7EncoderSettings& settings,
                       std::uint32_t threadCount, bool bc1) {
    gfx::detail::compressBlockRowsWith(pixels, width, height, output, settings, threadCount, bc1,
                                       startThread);
}

bool compressTexture(TextureData& texture) {
    const std::uint32_t width = texture.width;
    const std::uint32_t height = texture.height;
    std::uint64_t need = 0;
    if (texture.format != TextureFormat::Rgba8 || width == 0 || height == 0 ||
        __builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &need) ||
        __builtin_mul_overflow(need, std::uint64_t{4}, &need) || texture.pixels.size() < need) {
        return false;
    }
    initBc7EncoderTables();
    const std::uint8_t* levelZero = texture.pixels.data();

    bool lowAlpha = false;
    bool translucent = false;
    for (std::uint64_t i = 3; i < need; i += 4) {
        lowAlpha |= levelZero[i] < 128;
        translucent |= levelZero[i] < 250;
    }

    TextureFormat format = TextureFormat::Bc7;
    MipFilter filter = MipFilter::Box;
    switch (texture.usage) {
    case TextureUsage::Normal:
        filter = MipFilter::Normal;
        break;
    case TextureUsage::Unspecified:
        if (looksLikeNormalMap(levelZero, std::size_t(need))) {
            filter = MipFilter::Normal;
        }
        break;
    case TextureUsage::Color:
        format = translucent ? TextureFormat::Bc7 : TextureFormat::Bc1;
        filter = MipFilter::Srgb;
        break;
    case TextureUsage::Data:
        format = translucent ? TextureFormat::Bc7 : TextureFormat::Bc1;
        break;
    default:
        break;
    }
    if (texture.isBumpMap) {
        format = TextureFormat::Bc7;
        filter = MipFilter::Normal;
    }

    const ActiveCompression active;
    const std::uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::uint32_t threads = active.active <= hardware ? hardware / active.active : 1;

    const Bc7EncoderSettings settings;
    const bool bc1 = format == TextureFormat::Bc1;
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> level;
    std::vector<std::uint8_t> next;
    const std::uint8_t* current = levelZero;
    std::uint32_t w = width;
    std::uint32_t h = height;
    std::uint32_t levels = 0;
    for (;;) {
        const std::size_t offset = output.size();
        output.resize(offset + std::size_t(mipLevelSize(format, w, h)));
        compressBlockRows(current, w, h, output.data() + offset, settings, threads, bc1);
        ++levels;
        if (w == 1 && h == 1) {
            break;
        }
        buildNextLevel(current, w, h, next, filter);
        level.swap(next);
        current = level.data();
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }

    texture.pixels = std::move(output);
    texture.format = format;
    texture.mipLevels = levels;
    texture.hasAlpha = lowAlpha ? 1 : 0;
    return true;
}

bool compressAndStoreDds(TextureData& texture, std::uint64_t key) {
    if (!compressTexture(texture)) {
        return false;
    }
    writeDdsCache(texture, key);
    return true;
}

std::vector<std::uint8_t> compressRgbaToBc7(const std::uint8_t* pixels, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t threadCount) {
    if (pixels == nullptr || width == 0 || height == 0) {
        return {};
    }
    initBc7EncoderTables();
    std::vector<std::uint8_t> blocks(std::size_t(mipLevelSize(TextureFormat::Bc7, width, height)),
                                     0);
    compressBlockRows(pixels, width, height, blocks.data(), Bc7EncoderSettings{},
                      std::max(threadCount, 1u), false);
    return blocks;
}

} // namespace quorlan::asset

namespace quorlan::gfx::detail {

std::uint32_t activeTextureCompressions() {
    return asset::gActiveCompressions.load(std::memory_order_relaxed);
}

void compressBlockRowsWith(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                           std::uint8_t* output, const asset::Bc7EncoderSettings& settings,
                           std::uint32_t threadCount, bool bc1, const RowThreadStarter& start) {
    std::atomic<std::uint32_t> nextRow{0};
    const asset::BlockRowJob job{pixels,
                                 width,
                                 height,
                                 output,
                                 std::uint32_t(std::max<std::uint64_t>(1, (width + 3ull) / 4)),
                                 std::uint32_t(std::max<std::uint64_t>(1, (height + 3ull) / 4)),
                                 bc1 ? 8u : 16u,
                                 &settings,
                                 &nextRow};
    const std::uint32_t threads = std::min(threadCount, job.blockRows);
    // Joined on every way out: a joinable thread destroyed unjoined ends the process.
    struct Workers {
        std::vector<std::thread> threads;
        ~Workers() {
            for (std::thread& thread : threads) {
                if (thread.joinable()) {
                    thread.join();
                }
            }
        }
    } workers;
    workers.threads.reserve(threads > 1 ? threads - 1 : 0);
    for (std::uint32_t i = 1; i < threads; ++i) {
        try {
            std::thread worker = start([job] { asset::runBlockRows(job); });
            workers.threads.push_back(std::move(worker));
        } catch (const std::exception&) {
            // The rows are claimed from one counter: whoever did start finishes the level.
            break;
        }
    }
    asset::runBlockRows(job);
}

} // namespace quorlan::gfx::detail
