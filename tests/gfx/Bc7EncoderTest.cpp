#include "gfx/Bc7Encoder.h"
#include "gfx/BlockDecode.h"
#include "gfx/detail/Bc7Tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace quorlan::asset {
namespace {

using Block = std::array<std::uint8_t, 64>;

class Bc7Encoder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initBc7EncoderTables(); }
};

std::uint32_t modeOf(const std::uint8_t* block) {
    return block[0] == 0 ? 8 : std::uint32_t(__builtin_ctz(block[0]));
}

std::uint64_t squaredError(const std::uint8_t* a, const std::uint8_t* b, int channels) {
    std::uint64_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int d = int(a[i * 4 + c]) - int(b[i * 4 + c]);
            sum += std::uint64_t(d * d);
        }
    }
    return sum;
}

Block decode(const std::uint8_t* encoded) {
    Block tile{};
    gfx::decodeBlock(TextureFormat::Bc7, encoded, tile.data());
    return tile;
}

std::uint64_t solve(std::uint32_t mode, bool withAlpha, const std::uint8_t* pixels,
                    std::uint32_t count, Bc7SubsetResult* out = nullptr) {
    static thread_local std::uint8_t indices[16];
    static thread_local std::uint8_t scratch[16];
    const Bc7EncoderSettings settings;
    const Bc7SubsetParams problem = makeBc7SubsetParams(mode, withAlpha, pixels, count, settings);
    Bc7SubsetResult result;
    result.indices = indices;
    result.scratchIndices = scratch;
    const std::uint64_t error = solveBc7Subset(mode, problem, result, settings);
    if (out != nullptr) {
        *out = result;
    }
    return error;
}

// The search error of a two-subset mode on its estimated partition, as the encoder sees it.
void twoSubsetErrors(std::uint32_t mode, const std::uint8_t* pixels, std::uint64_t errors[2]) {
    const Bc7EncoderSettings settings;
    const std::uint32_t partition = estimateBc7Partition(pixels, settings, settings.weights, mode);
    std::uint8_t subsets[2][64];
    std::uint32_t counts[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        const int s = gfx::detail::bc7Subset2(partition, i);
        std::memcpy(subsets[s] + counts[s]++ * 4, pixels + i * 4, 4);
    }
    for (int s = 0; s < 2; ++s) {
        errors[s] = solve(mode, true, subsets[s], counts[s]);
    }
}

std::vector<Block> sampleBlocks(bool opaque) {
    std::vector<Block> blocks;
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n) {
        Block b{};
        const int kind = n % 3;
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 4; ++c) {
                if (kind == 0) {
                    b[i * 4 + c] = std::uint8_t(random());
                } else if (kind == 1) { // smooth ramp with a little noise
                    b[i * 4 + c] = std::uint8_t(40 + c * 30 + i * 9 + random() % 6);
                } else { // two colours split by a random partition
                    const int side = gfx::detail::bc7Subset2(n % 64, i);
                    b[i * 4 + c] = std::uint8_t(side ? 200 - c * 20 : 30 + c * 10);
                }
            }
            if (opaque) {
                b[i * 4 + 3] = 255;
            } else if (b[i * 4 + 3] == 255) {
                b[i * 4 + 3] = 254;
            }
        }
        blocks.push_back(b);
    }
    return blocks;
}

// The bit-exact check: whatever mode the encoder keeps, decoding its block gives back exactly the
// error its search reported, so endpoints, p-bits, indices and anchors are all where a decoder
// looks for them.
TEST_F(Bc7Encoder, OpaqueBlocksDecodeToTheErrorTheirSearchFound) {
    const Bc7EncoderSettings settings;
    for (const Block& pixels : sampleBlocks(true)) {
        std::uint8_t encoded[16];
        encodeBc7Block(encoded, pixels.data(), settings);
        const Block decoded = decode(encoded);

        const std::uint64_t mode6 = solve(6, false, pixels.data(), 16);
        std::uint64_t mode1[2];
        twoSubsetErrors(1, pixels.data(), mode1);
        const bool keepsMode6 = mode6 == 0 || mode6 < mode1[0] || mode6 <= mode1[0] + mode1[1];
        ASSERT_EQ(modeOf(encoded), keepsMode6 ? 6u : 1u);
        EXPECT_EQ(squaredError(decoded.data(), pixels.data(), 3),
                  keepsMode6 ? mode6 : mode1[0] + mode1[1]);
    }
}

TEST_F(Bc7Encoder, BlocksWithAlphaDecodeToTheErrorTheirSearchFound) {
    const Bc7EncoderSettings settings;
    int modesSeen[8] = {};
    for (const Block& pixels : sampleBlocks(false)) {
        std::uint8_t encoded[16];
        encodeBc7Block(encoded, pixels.data(), settings);
        const Block decoded = decode(encoded);
        const std::uint32_t mode = modeOf(encoded);
        ASSERT_TRUE(mode == 6 || mode == 5 || mode == 7) << mode;
        ++modesSeen[mode];
        if (mode == 6) {
            EXPECT_EQ(squaredError(decoded.data(), pixels.data(), 4),
                      solve(6, true, pixels.data(), 16));
        } else if (mode == 7) {
            std::uint64_t errors[2];
            twoSubsetErrors(7, pixels.data(), errors);
            EXPECT_EQ(squaredError(decoded.data(), pixels.data(), 4), errors[0] + errors[1]);
        } else {
            EXPECT_EQ(squaredError(decoded.data(), pixels.data(), 3),
                      solve(5, false, pixels.data(), 16));
        }
    }
    EXPECT_GT(modesSeen[5] + modesSeen[7], 0) << "the sample never left mode 6";
}

TEST_F(Bc7Encoder, AlphaDecidesWhichModesAreTried) {
    const Bc7EncoderSettings settings;
    for (const Block& opaque : sampleBlocks(true)) {
        std::uint8_t encoded[16];
        encodeBc7Block(encoded, opaque.data(), settings);
        EXPECT_TRUE(modeOf(encoded) == 6 || modeOf(encoded) == 1);

        Block withAlpha = opaque;
        withAlpha[3] = 254;
        encodeBc7Block(encoded, withAlpha.data(), settings);
        const std::uint32_t mode = modeOf(encoded);
        EXPECT_TRUE(mode == 6 || mode == 5 || mode == 7) << mode;
    }
}

TEST_F(Bc7Encoder, ForcedAlphaSendsOpaqueBlocksThroughTheAlphaModes) {
    Bc7EncoderSettings settings;
    settings.forceAlpha = true;
    settings.modeMask = 1u << 7;
    const Block pixels = sampleBlocks(true)[1];
    std::uint8_t encoded[16];
    encodeBc7Block(encoded, pixels.data(), settings);
    EXPECT_EQ(modeOf(encoded), 7u);
}

TEST_F(Bc7Encoder, EqualAlphaGivesMode5ExactAlphaEndpoints) {
    Bc7EncoderSettings settings;
    settings.modeMask = 1u << 5;
    Block pixels = sampleBlocks(false)[1];
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4 + 3] = 100;
    }
    std::uint8_t encoded[16];
    encodeBc7Block(encoded, pixels.data(), settings);
    ASSERT_EQ(modeOf(encoded), 5u);
    // Mode 5: prefix 6 bits, rotation 2, colour 6 x 7 bits, then the two 8-bit alpha endpoints.
    const auto bitsAt = [&](int first, int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            value |= unsigned((encoded[(first + i) / 8] >> ((first + i) % 8)) & 1) << i;
        }
        return value;
    };
    EXPECT_EQ(bitsAt(50, 8), 100u);
    EXPECT_EQ(bitsAt(58, 8), 100u);
    const Block decoded = decode(encoded);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(decoded[i * 4 + 3], 100) << "pixel " << i;
    }
}

TEST_F(Bc7Encoder, OneColourBlocksAreExact) {
    const Bc7EncoderSettings settings;
    for (const std::array<std::uint8_t, 4> colour : {std::array<std::uint8_t, 4>{0, 0, 0, 255},
                                                     {255, 255, 255, 255},
                                                     {17, 130, 201, 255},
                                                     {90, 12, 250, 77},
                                                     {128, 128, 128, 0}}) {
        Block pixels;
        for (int i = 0; i < 16; ++i) {
            std::memcpy(pixels.data() + i * 4, colour.data(), 4);
        }
        std::uint8_t encoded[16];
        encodeBc7Block(encoded, pixels.data(), settings);
        const Block decoded = decode(encoded);
        const int channels = colour[3] == 255 ? 3 : 4;
        EXPECT_EQ(squaredError(decoded.data(), pixels.data(), channels), 0u)
            << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]) << ","
            << int(colour[3]);
    }
}

TEST_F(Bc7Encoder, PackingTurnsASubsetAroundWhenItsAnchorIndexIsHigh) {
    Bc7BlockSolution solution;
    solution.mode = 6;
    const std::uint8_t low[4] = {10, 20, 30, 40};
    const std::uint8_t high[4] = {100, 110, 120, 127};
    std::memcpy(solution.low[0], low, 4);
    std::memcpy(solution.high[0], high, 4);
    solution.pBits[0][0] = 0;
    solution.pBits[0][1] = 1;
    for (int i = 0; i < 16; ++i) {
        solution.colorIndices[i] = std::uint8_t(i == 0 ? 12 : i);
    }
    std::uint8_t encoded[16];
    packBc7Block(encoded, solution);

    const auto bitsAt = [&](int first, int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            value |= unsigned((encoded[(first + i) / 8] >> ((first + i) % 8)) & 1) << i;
        }
        return value;
    };
    EXPECT_EQ(bitsAt(0, 7), 0x40u) << "mode 6 prefix";
    EXPECT_EQ(bitsAt(7, 7), 100u) << "the old high endpoint comes first";
    EXPECT_EQ(bitsAt(14, 7), 10u);
    EXPECT_EQ(bitsAt(63, 1), 1u) << "its p-bit moves with it";
    EXPECT_EQ(bitsAt(64, 1), 0u);
    EXPECT_EQ(bitsAt(65, 3), 3u) << "anchor index 15 - 12, one bit short";
    EXPECT_EQ(bitsAt(68, 4), 14u) << "pixel 1: 15 - 1";

    // The colours themselves do not change.
    const Block decoded = decode(encoded);
    const auto expand = [](unsigned v) { return int(v); }; // 8-bit values with the p-bit
    for (int i = 0; i < 16; ++i) {
        const int w = int(gfx::detail::kBc7Weights4[solution.colorIndices[i]]);
        for (int c = 0; c < 4; ++c) {
            const int l = expand(unsigned(low[c]) << 1 | 0);
            const int h = expand(unsigned(high[c]) << 1 | 1);
            EXPECT_EQ(decoded[i * 4 + c], (l * (64 - w) + h * w + 32) >> 6) << i << "/" << c;
        }
    }
}

TEST_F(Bc7Encoder, VerticalHalvesAreEstimatedByTheFirstPartition) {
    Block pixels;
    for (int i = 0; i < 16; ++i) {
        const bool right = (i % 4) >= 2;
        const std::uint8_t colour[4] = {std::uint8_t(right ? 200 : 20), 90,
                                        std::uint8_t(right ? 10 : 240), 255};
        std::memcpy(pixels.data() + i * 4, colour, 4);
    }
    const Bc7EncoderSettings settings;
    EXPECT_EQ(estimateBc7Partition(pixels.data(), settings, settings.weights, 1), 0u);
    EXPECT_EQ(estimateBc7Partition(pixels.data(), settings, settings.weights, 7), 0u);
}

TEST_F(Bc7Encoder, Partition19IsOnlyTriedAfter13Or15Or21) {
    // Three colours: B where partition 19 has its second subset, C where partition 21 has its
    // second subset, A elsewhere; partition 21 leads the first fourteen and 19 beats it.
    const std::uint8_t a[4] = {85, 170, 255, 255};
    const std::uint8_t b[4] = {170, 85, 0, 255};
    const std::uint8_t c[4] = {170, 0, 85, 255};
    Block pixels;
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* colour = gfx::detail::bc7Subset2(19, i)   ? b
                                     : gfx::detail::bc7Subset2(21, i) ? c
                                                                      : a;
        std::memcpy(pixels.data() + i * 4, colour, 4);
    }
    Bc7EncoderSettings first14;
    first14.maxPartitions = 14;
    EXPECT_EQ(estimateBc7Partition(pixels.data(), first14, first14.weights, 1), 21u);
    const Bc7EncoderSettings settings;
    EXPECT_EQ(estimateBc7Partition(pixels.data(), settings, settings.weights, 1), 19u);

    // Partition 19 laid out with two colours: the best of the first fourteen is elsewhere, so
    // it is never tried even though it would fit exactly.
    for (int i = 0; i < 16; ++i) {
        std::memcpy(pixels.data() + i * 4, gfx::detail::bc7Subset2(19, i) ? b : a, 4);
    }
    const std::uint32_t best14 = estimateBc7Partition(pixels.data(), first14, first14.weights, 1);
    ASSERT_TRUE(best14 != 13 && best14 != 15 && best14 != 21) << best14;
    EXPECT_NE(estimateBc7Partition(pixels.data(), settings, settings.weights, 1), 19u);
    Bc7EncoderSettings unfiltered;
    unfiltered.partitionFilter = false;
    EXPECT_EQ(estimateBc7Partition(pixels.data(), unfiltered, unfiltered.weights, 1), 19u);
}

TEST_F(Bc7Encoder, OneColourSubsetsTakeTheTableSolution) {
    std::uint8_t pixels[6 * 4];
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t colour[4] = {33, 66, 99, std::uint8_t(i * 40)};
        std::memcpy(pixels + i * 4, colour, 4);
    }
    Bc7SubsetResult result;
    solve(1, false, pixels, 6, &result);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(result.indices[i], 2) << "mode 1 ignores alpha: pixel " << i;
    }
    for (int i = 0; i < 6; ++i) {
        pixels[i * 4 + 3] = 50;
    }
    solve(7, true, pixels, 6, &result);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(result.indices[i], 1) << "mode 7: pixel " << i;
    }
}

TEST_F(Bc7Encoder, EqualDecodedEndpointsGiveEveryPixelIndex1) {
    const Bc7EncoderSettings settings;
    Block pixels = sampleBlocks(true)[0];
    const Bc7SubsetParams problem = makeBc7SubsetParams(6, false, pixels.data(), 16, settings);
    std::uint8_t indices[16];
    std::uint8_t scratch[16];
    Bc7SubsetResult result;
    result.indices = indices;
    result.scratchIndices = scratch;
    const std::uint8_t endpoint[4] = {60, 60, 60, 127};
    const std::uint32_t pBits[2] = {1, 1};
    evaluateBc7Solution(endpoint, endpoint, pBits, problem, result, settings);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(indices[i], 1) << i;
    }
}

TEST_F(Bc7Encoder, Mode1PullsEqualQuantisedEndpointsApart) {
    const Bc7EncoderSettings settings;
    const Block pixels = sampleBlocks(true)[1];
    const Bc7SubsetParams problem = makeBc7SubsetParams(1, false, pixels.data(), 16, settings);
    struct Case {
        const char* name;
        float value;
        int expectedLow;
        int expectedHigh;
    };
    for (const Case& c :
         {Case{"above 31 lowers low", 0.8f, -1, 0}, Case{"else raises high", 0.2f, 0, 1}}) {
        std::uint8_t indices[16];
        std::uint8_t scratch[16];
        Bc7SubsetResult result;
        result.indices = indices;
        result.scratchIndices = scratch;
        float low[4] = {c.value, c.value, c.value, 1.0f};
        float high[4] = {c.value + 0.0005f, c.value, c.value, 1.0f};
        quantizeBc7Endpoints(1, low, high, problem, result, settings);
        // Green and blue inputs are equal, so they stay together; red is pulled apart.
        EXPECT_EQ(result.low[1], result.high[1]) << c.name;
        EXPECT_EQ(int(result.low[0]) - int(result.low[1]), c.expectedLow) << c.name;
        EXPECT_EQ(int(result.high[0]) - int(result.high[1]), c.expectedHigh) << c.name;
    }
}

TEST_F(Bc7Encoder, WeightProductsAreRoundedToSixDecimals) {
    const float* row = bc7WeightProducts(4) + 4; // weight 21
    EXPECT_FLOAT_EQ(row[0], 0.107666f);
    EXPECT_FLOAT_EQ(row[1], 0.220459f);
    EXPECT_FLOAT_EQ(row[2], 0.451416f);
    EXPECT_FLOAT_EQ(row[3], 0.328125f);
}

} // namespace
} // namespace quorlan::asset
