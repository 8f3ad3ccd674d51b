// Built with -ffp-contract=off: mode comparisons are specified in single precision.
#include "gfx/Bc7Encoder.h"

#include "gfx/detail/Bc7Tables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace quorlan::asset {
namespace {

using gfx::detail::bc7Subset2;
using gfx::detail::kBc7Anchor2;

constexpr std::uint64_t kNoError = std::numeric_limits<std::uint64_t>::max();

// The order in which the partition estimate tries the two-subset partitions.
constexpr std::uint32_t kPartitionRanking[16] = {0, 13, 1,  2, 15, 14, 10, 16,
                                                 3, 23, 26, 6, 7,  21, 19, 29};

std::uint64_t weighted(std::uint64_t error, float weight) {
    return std::uint64_t(std::floor(float(error) * weight + 0.5f));
}

bool hasMode(const Bc7EncoderSettings& settings, std::uint32_t mode) {
    return ((settings.modeMask >> mode) & 1) != 0;
}

struct SubsetSplit {
    std::uint8_t pixels[2][64];
    std::uint8_t positions[2][16];
    std::uint32_t count[2] = {0, 0};
};

void splitPixels(const std::uint8_t* pixels, std::uint32_t partition, SubsetSplit& split) {
    for (int i = 0; i < 16; ++i) {
        const int subset = bc7Subset2(partition, i);
        const std::uint32_t slot = split.count[subset]++;
        std::memcpy(split.pixels[subset] + slot * 4, pixels + i * 4, 4);
        split.positions[subset][slot] = std::uint8_t(i);
    }
}

// Mode 1 or 7 on the estimated partition; replaces the solution only when strictly better.
bool tryTwoSubsetMode(std::uint32_t mode, const std::uint8_t* pixels,
                      const Bc7EncoderSettings& settings, float weight, std::uint64_t& best,
                      Bc7BlockSolution& solution) {
    const std::uint32_t partition = estimateBc7Partition(pixels, settings, settings.weights, mode);
    SubsetSplit split;
    splitPixels(pixels, partition, split);

    std::uint8_t indices[2][16];
    std::uint8_t scratch[16];
    Bc7SubsetResult results[2];
    std::uint64_t errors[2];
    for (int s = 0; s < 2; ++s) {
        const Bc7SubsetParams problem =
            makeBc7SubsetParams(mode, true, split.pixels[s], split.count[s], settings);
        results[s].indices = indices[s];
        results[s].scratchIndices = scratch;
        errors[s] = solveBc7Subset(mode, problem, results[s], settings);
        // The second subset is not worth solving once the first already loses.
        if (s == 0 && best < weighted(errors[0], weight)) {
            return false;
        }
    }
    const std::uint64_t total = weighted(errors[0] + errors[1], weight);
    if (best <= total) {
        return false;
    }
    best = total;
    solution.mode = mode;
    solution.partition = partition;
    for (int s = 0; s < 2; ++s) {
        std::memcpy(solution.low[s], results[s].low, 4);
        std::memcpy(solution.high[s], results[s].high, 4);
        solution.pBits[s][0] = results[s].pBits[0];
        solution.pBits[s][1] = results[s].pBits[1];
        for (std::uint32_t i = 0; i < split.count[s]; ++i) {
            solution.colorIndices[split.positions[s][i]] = indices[s][i];
        }
    }
    return true;
}

bool solveMode6(const std::uint8_t* pixels, bool withAlpha, const Bc7EncoderSettings& settings,
                std::uint64_t& best, Bc7BlockSolution& solution) {
    const Bc7SubsetParams problem = makeBc7SubsetParams(6, withAlpha, pixels, 16, settings);
    std::uint8_t scratch[16];
    Bc7SubsetResult result;
    result.indices = solution.colorIndices;
    result.scratchIndices = scratch;
    const std::uint64_t error = solveBc7Subset(6, problem, result, settings);
    best = weighted(error, settings.mode6ErrorWeight);
    solution.mode = 6;
    solution.partition = 0;
    std::memcpy(solution.low[0], result.low, 4);
    std::memcpy(solution.high[0], result.high, 4);
    solution.pBits[0][0] = result.pBits[0];
    solution.pBits[0][1] = result.pBits[1];
    return best == 0;
}

struct AlphaSolution {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    std::uint8_t indices[16] = {};
    std::uint64_t error = 0;
};

// Mode 5's separate alpha endpoints: nearest of four palette values, then at most one
// least-squares refit of the two endpoints.
AlphaSolution solveMode5Alpha(const std::uint8_t* pixels, std::uint32_t weight) {
    AlphaSolution solution;
    int lo = 255;
    int hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = pixels[i * 4 + 3] < lo ? pixels[i * 4 + 3] : lo;
        hi = pixels[i * 4 + 3] > hi ? pixels[i * 4 + 3] : hi;
    }
    if (lo == hi) {
        solution.low = solution.high = std::uint8_t(lo);
        return solution;
    }
    solution.error = kNoError;
    const float* products = bc7WeightProducts(4);
    for (int pass = 0; pass < 2; ++pass) {
        const int palette[4] = {lo, (43 * lo + 21 * hi + 32) >> 6, (21 * lo + 43 * hi + 32) >> 6,
                                hi};
        std::uint8_t indices[16];
        std::uint64_t error = 0;
        for (int i = 0; i < 16; ++i) {
            const int alpha = pixels[i * 4 + 3];
            int bestIndex = 0;
            int bestDistance = std::abs(palette[0] - alpha);
            for (int j = 1; j < 4; ++j) {
                const int distance = std::abs(palette[j] - alpha);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    bestIndex = j;
                }
            }
            indices[i] = std::uint8_t(bestIndex);
            error += std::uint64_t(weight) * std::uint64_t(bestDistance * bestDistance);
        }
        if (error < solution.error) {
            solution.error = error;
            solution.low = std::uint8_t(lo);
            solution.high = std::uint8_t(hi);
            std::memcpy(solution.indices, indices, 16);
        }
        if (pass == 1) {
            break;
        }
        float z11 = 0, z01 = 0, z00 = 0, s = 0, t = 0;
        for (int i = 0; i < 16; ++i) {
            const float* row = products + 4 * indices[i];
            const float alpha = float(pixels[i * 4 + 3]);
            z11 += row[0];
            z01 += row[1];
            z00 += row[2];
            s += alpha;
            t += row[3] * alpha;
        }
        float det = z11 * z00 - z01 * z01;
        det = det != 0.0f ? 1.0f / det : 0.0f;
        const float fitted[2] = {(z00 * t - z01 * (s - t)) * det, (z11 * (s - t) - z01 * t) * det};
        int rounded[2];
        for (int e = 0; e < 2; ++e) {
            const float v = std::floor(fitted[e] + 0.5f);
            rounded[e] = v > 0.0f ? (v < 255.0f ? int(v) : 255) : 0;
        }
        const int newLo = rounded[0] < rounded[1] ? rounded[0] : rounded[1];
        const int newHi = rounded[0] < rounded[1] ? rounded[1] : rounded[0];
        if (newLo == lo && newHi == hi) {
            break;
        }
        lo = newLo;
        hi = newHi;
    }
    return solution;
}

bool tryMode5(const std::uint8_t* pixels, const Bc7EncoderSettings& settings, std::uint64_t& best,
              Bc7BlockSolution& solution) {
    const Bc7SubsetParams problem = makeBc7SubsetParams(5, false, pixels, 16, settings);
    std::uint8_t colourIndices[16];
    std::uint8_t scratch[16];
    Bc7SubsetResult colour;
    colour.indices = colourIndices;
    colour.scratchIndices = scratch;
    const std::uint64_t colourError = solveBc7Subset(5, problem, colour, settings);
    const AlphaSolution alpha = solveMode5Alpha(pixels, settings.weights[3]);
    const std::uint64_t total = weighted(colourError + alpha.error, settings.mode5ErrorWeight);
    if (total >= best) {
        return false;
    }
    best = total;
    solution.mode = 5;
    solution.partition = 0;
    solution.rotation = 0;
    std::memcpy(solution.low[0], colour.low, 4);
    std::memcpy(solution.high[0], colour.high, 4);
    solution.low[0][3] = alpha.low;
    solution.high[0][3] = alpha.high;
    std::memcpy(solution.colorIndices, colourIndices, 16);
    std::memcpy(solution.alphaIndices, alpha.indices, 16);
    return true;
}

void encodeBc7BlockWithAlpha(std::uint8_t* output, const std::uint8_t* pixels,
                             const Bc7EncoderSettings& settings) {
    Bc7BlockSolution solution;
    std::uint64_t best = kNoError;
    bool chosen = false;
    if (hasMode(settings, 6)) {
        chosen = true;
        if (solveMode6(pixels, true, settings, best, solution)) {
            packBc7Block(output, solution);
            return;
        }
    }
    if (hasMode(settings, 5) && tryMode5(pixels, settings, best, solution)) {
        chosen = true;
        if (best == 0) {
            packBc7Block(output, solution);
            return;
        }
    }
    if (hasMode(settings, 7)) {
        chosen |= tryTwoSubsetMode(7, pixels, settings, settings.mode7ErrorWeight, best, solution);
    }
    if (!chosen) {
        solveMode6(pixels, true, settings, best, solution);
    }
    packBc7Block(output, solution);
}

struct ModeLayout {
    std::uint32_t subsets;
    std::uint32_t colourBits;
    std::uint32_t alphaBits;
    std::uint32_t rotationBits;
    bool endpointPBits;
    bool sharedPBit;
    std::uint32_t indexBits;
    std::uint32_t secondIndexBits;
};

ModeLayout layoutOf(std::uint32_t mode) {
    switch (mode) {
    case 1:
        return {2, 6, 0, 0, false, true, 3, 0};
    case 5:
        return {1, 7, 8, 2, false, false, 2, 2};
    case 7:
        return {2, 5, 5, 0, true, false, 2, 0};
    default:
        return {1, 7, 7, 0, true, false, 4, 0};
    }
}

class BitWriter {
public:
    void write(std::uint32_t value, std::uint32_t count) {
        if (count == 0) {
            return;
        }
        const unsigned __int128 field = value & ((std::uint64_t{1} << count) - 1);
        bits_ |= field << position_;
        position_ += count;
    }
    void store(std::uint8_t* out) const {
        for (int i = 0; i < 16; ++i) {
            out[i] = std::uint8_t(bits_ >> (8 * i));
        }
    }

private:
    unsigned __int128 bits_ = 0;
    std::uint32_t position_ = 0;
};

} // namespace

namespace {

// The estimate of one candidate partition, for `Channels` channels and a palette of `Entries`.
// Pixels are visited in block order, subset 0 first, as the encoder splits them.
template <int Channels, int Entries>
std::uint64_t estimateCandidate(const std::uint8_t* pixels, std::uint32_t partition,
                                const std::uint32_t* paletteWeights, const std::uint32_t weights[4],
                                std::uint64_t bestEstimate) {
    const std::uint32_t mask = gfx::detail::kBc7Partitions2[partition];
    std::uint64_t estimate = 0;
    for (std::uint32_t s = 0; s < 2; ++s) {
        if (s == 1 && estimate >= bestEstimate) {
            break;
        }
        int lo[Channels];
        int hi[Channels];
        for (int c = 0; c < Channels; ++c) {
            lo[c] = 255;
            hi[c] = 0;
        }
        for (int i = 0; i < 16; ++i) {
            if (((mask >> i) & 1) != s) {
                continue;
            }
            for (int c = 0; c < Channels; ++c) {
                const int v = pixels[i * 4 + c];
                lo[c] = v < lo[c] ? v : lo[c];
                hi[c] = v > hi[c] ? v : hi[c];
            }
        }
        int palette[Entries][Channels];
        int dotted[Entries];
        int d[Channels];
        for (int c = 0; c < Channels; ++c) {
            d[c] = hi[c] - lo[c];
        }
        for (int e = 0; e < Entries; ++e) {
            const int w = int(paletteWeights[e]);
            dotted[e] = 0;
            for (int c = 0; c < Channels; ++c) {
                palette[e][c] = (lo[c] * (64 - w) + hi[c] * w + 32) >> 6;
                dotted[e] += palette[e][c] * d[c];
            }
        }
        int thresholds[Entries - 1];
        for (int e = 0; e + 1 < Entries; ++e) {
            thresholds[e] = (dotted[e] + dotted[e + 1] + 1) >> 1;
        }
        for (int i = 0; i < 16; ++i) {
            if (((mask >> i) & 1) != s) {
                continue;
            }
            const std::uint8_t* pixel = pixels + i * 4;
            int v = 0;
            for (int c = 0; c < Channels; ++c) {
                v += pixel[c] * d[c];
            }
            // Palette entries only grow along d, so the thresholds are sorted: the first one from
            // the top that v reaches is found by counting those it reaches.
            int index = 0;
            for (int e = 0; e + 1 < Entries; ++e) {
                index += v >= thresholds[e] ? 1 : 0;
            }
            for (int c = 0; c < Channels; ++c) {
                const int diff = palette[index][c] - pixel[c];
                estimate += std::uint64_t(weights[c]) * std::uint64_t(diff * diff);
            }
            if (estimate > bestEstimate) {
                return estimate;
            }
        }
    }
    return estimate;
}

} // namespace

std::uint32_t estimateBc7Partition(const std::uint8_t* pixels, const Bc7EncoderSettings& settings,
                                   const std::uint32_t weights[4], std::uint32_t mode) {
    if (settings.maxPartitions < 2) {
        return 0;
    }
    const std::uint32_t candidates = settings.maxPartitions < 16 ? settings.maxPartitions : 16;
    std::uint32_t bestPartition = 0;
    std::uint64_t bestEstimate = kNoError;
    for (std::uint32_t rank = 0; rank < candidates; ++rank) {
        if (settings.partitionFilter && rank == 14 && bestPartition != 13 && bestPartition != 15 &&
            bestPartition != 21) {
            continue;
        }
        const std::uint32_t partition = kPartitionRanking[rank];
        std::uint64_t estimate =
            mode == 7 ? estimateCandidate<4, 4>(pixels, partition, gfx::detail::kBc7Weights2,
                                                weights, bestEstimate)
                      : estimateCandidate<3, 8>(pixels, partition, gfx::detail::kBc7Weights3,
                                                weights, bestEstimate);
        if (partition < 16) {
            estimate = std::uint64_t(
                std::floor(double(settings.lowFrequencyPartitionWeight) * double(estimate) + 0.5));
        }
        if (estimate < bestEstimate) {
            bestEstimate = estimate;
            bestPartition = partition;
        }
        if (bestEstimate == 0) {
            break;
        }
    }
    return bestPartition;
}

void packBc7Block(std::uint8_t* output, const Bc7BlockSolution& solution) {
    Bc7BlockSolution s = solution;
    const ModeLayout layout = layoutOf(s.mode);
    const std::uint32_t anchors[2] = {0, layout.subsets == 2 ? kBc7Anchor2[s.partition] : 0u};
    const auto subsetOf = [&](int pixel) {
        return layout.subsets == 2 ? std::uint32_t(bc7Subset2(s.partition, pixel)) : 0u;
    };

    // Decoders read the anchor index one bit short, so its top bit must be clear.
    const std::uint32_t colourCount = 1u << layout.indexBits;
    for (std::uint32_t subset = 0; subset < layout.subsets; ++subset) {
        if (s.colorIndices[anchors[subset]] < colourCount / 2) {
            continue;
        }
        for (int i = 0; i < 16; ++i) {
            if (subsetOf(i) == subset) {
                s.colorIndices[i] = std::uint8_t(colourCount - 1 - s.colorIndices[i]);
            }
        }
        const int swapped = s.mode == 5 ? 3 : 4;
        for (int c = 0; c < swapped; ++c) {
            std::swap(s.low[subset][c], s.high[subset][c]);
        }
        if (!layout.sharedPBit) {
            std::swap(s.pBits[subset][0], s.pBits[subset][1]);
        }
    }
    if (layout.secondIndexBits != 0) {
        const std::uint32_t alphaCount = 1u << layout.secondIndexBits;
        if (s.alphaIndices[0] >= alphaCount / 2) {
            for (std::uint8_t& index : s.alphaIndices) {
                index = std::uint8_t(alphaCount - 1 - index);
            }
            std::swap(s.low[0][3], s.high[0][3]);
        }
    }

    BitWriter bits;
    bits.write(1u << s.mode, s.mode + 1);
    if (layout.subsets == 2) {
        bits.write(s.partition, 6);
    }
    bits.write(s.rotation, layout.rotationBits);
    const int channels = layout.alphaBits != 0 ? 4 : 3;
    for (int c = 0; c < channels; ++c) {
        const std::uint32_t width = c < 3 ? layout.colourBits : layout.alphaBits;
        for (std::uint32_t subset = 0; subset < layout.subsets; ++subset) {
            bits.write(s.low[subset][c], width);
            bits.write(s.high[subset][c], width);
        }
    }
    for (std::uint32_t subset = 0; subset < layout.subsets; ++subset) {
        if (layout.sharedPBit) {
            bits.write(s.pBits[subset][0], 1);
        } else if (layout.endpointPBits) {
            bits.write(s.pBits[subset][0], 1);
            bits.write(s.pBits[subset][1], 1);
        }
    }
    for (int i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || (layout.subsets == 2 && std::uint32_t(i) == anchors[1]);
        bits.write(s.colorIndices[i], layout.indexBits - (anchor ? 1 : 0));
    }
    if (layout.secondIndexBits != 0) {
        for (int i = 0; i < 16; ++i) {
            bits.write(s.alphaIndices[i], layout.secondIndexBits - (i == 0 ? 1 : 0));
        }
    }
    bits.store(output);
}

void encodeBc7Block(std::uint8_t* output, const std::uint8_t* pixels,
                    const Bc7EncoderSettings& settings) {
    bool opaque = !settings.forceAlpha;
    for (int i = 0; i < 16 && opaque; ++i) {
        opaque = pixels[i * 4 + 3] == 255;
    }
    if (!opaque) {
        encodeBc7BlockWithAlpha(output, pixels, settings);
        return;
    }

    Bc7BlockSolution solution;
    std::uint64_t best = kNoError;
    bool chosen = false;
    if (hasMode(settings, 6)) {
        chosen = true;
        if (solveMode6(pixels, false, settings, best, solution)) {
            packBc7Block(output, solution);
            return;
        }
    }
    if (settings.maxPartitions != 0 && hasMode(settings, 1)) {
        chosen |= tryTwoSubsetMode(1, pixels, settings, settings.mode1ErrorWeight, best, solution);
    }
    if (!chosen) {
        solveMode6(pixels, false, settings, best, solution);
    }
    packBc7Block(output, solution);
}

} // namespace quorlan::asset
