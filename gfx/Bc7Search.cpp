// Built with -ffp-contract=off: the search is specified in single precision step by step, and a
// fused multiply-add would change which candidate wins a close comparison.
#include "gfx/Bc7Search.h"

#include "gfx/detail/Bc7Tables.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace quorlan::asset {
namespace {

constexpr std::uint64_t kNoError = std::numeric_limits<std::uint64_t>::max();

// Rows of t^2, t(1 - t), (1 - t)^2 (rounded to six decimals) and t, with t = weight / 64.
constexpr float kWeightProducts2[4][4] = {
    {0.000000f, 0.000000f, 1.000000f, 0.0f},
    {0.107666f, 0.220459f, 0.451416f, 0.328125f},
    {0.451416f, 0.220459f, 0.107666f, 0.671875f},
    {1.000000f, 0.000000f, 0.000000f, 1.0f},
};
constexpr float kWeightProducts3[8][4] = {
    {0.000000f, 0.000000f, 1.000000f, 0.0f},      {0.019775f, 0.120850f, 0.738525f, 0.140625f},
    {0.079102f, 0.202148f, 0.516602f, 0.28125f},  {0.177979f, 0.243896f, 0.334229f, 0.421875f},
    {0.334229f, 0.243896f, 0.177979f, 0.578125f}, {0.516602f, 0.202148f, 0.079102f, 0.71875f},
    {0.738525f, 0.120850f, 0.019775f, 0.859375f}, {1.000000f, 0.000000f, 0.000000f, 1.0f},
};
constexpr float kWeightProducts4[16][4] = {
    {0.000000f, 0.000000f, 1.000000f, 0.0f},      {0.003906f, 0.058594f, 0.878906f, 0.0625f},
    {0.019775f, 0.120850f, 0.738525f, 0.140625f}, {0.041260f, 0.161865f, 0.635010f, 0.203125f},
    {0.070557f, 0.195068f, 0.539307f, 0.265625f}, {0.107666f, 0.220459f, 0.451416f, 0.328125f},
    {0.165039f, 0.241211f, 0.352539f, 0.40625f},  {0.219727f, 0.249023f, 0.282227f, 0.46875f},
    {0.282227f, 0.249023f, 0.219727f, 0.53125f},  {0.352539f, 0.241211f, 0.165039f, 0.59375f},
    {0.451416f, 0.220459f, 0.107666f, 0.671875f}, {0.539307f, 0.195068f, 0.070557f, 0.734375f},
    {0.635010f, 0.161865f, 0.041260f, 0.796875f}, {0.738525f, 0.120850f, 0.019775f, 0.859375f},
    {0.878906f, 0.058594f, 0.003906f, 0.9375f},   {1.000000f, 0.000000f, 0.000000f, 1.0f},
};

struct SolidEntry {
    std::uint16_t error;
    std::uint8_t low;
    std::uint8_t high;
};

struct Tables {
    float mode7Midpoints[32][2];
    float mode1Midpoints[64][2];
    float mode5Midpoints[128];
    SolidEntry mode1Solid[256][2];
    SolidEntry mode7Solid[256][4];
};

Tables gTables;
std::once_flag gTablesOnce;

// The 8-bit value a decoder makes of an n-bit endpoint value.
constexpr int expandBits(unsigned value, unsigned bits) {
    const unsigned s = value << (8 - bits);
    return int(s | (s >> bits));
}

float midpoint(unsigned lowValue, unsigned highValue, unsigned bits) {
    const float a = float(expandBits(lowValue, bits)) / 255.0f;
    const float b = float(expandBits(highValue, bits)) / 255.0f;
    return (a + b) * 0.5f;
}

// Index `weight` decodes a one-colour pair to this value; the table keeps the first closest pair.
template <unsigned Levels, unsigned Bits>
SolidEntry findSolid(int target, unsigned pLow, unsigned pHigh, unsigned weight) {
    SolidEntry best{0xFFFF, 0, 0};
    int bestError = 1 << 30;
    for (unsigned l = 0; l < Levels; ++l) {
        const int el = expandBits(2 * l + pLow, Bits);
        for (unsigned h = 0; h < Levels; ++h) {
            const int eh = expandBits(2 * h + pHigh, Bits);
            const int value = (int(64 - weight) * el + int(weight) * eh + 32) >> 6;
            const int error = (value - target) * (value - target);
            if (error < bestError) {
                bestError = error;
                best = {std::uint16_t(error), std::uint8_t(l), std::uint8_t(h)};
            }
        }
    }
    return best;
}

void buildTables() {
    for (unsigned q = 0; q < 32; ++q) {
        for (unsigned p = 0; p < 2; ++p) {
            gTables.mode7Midpoints[q][p] = q == 31 ? 1.0f : midpoint(2 * q + p, 2 * q + 2 + p, 6);
        }
    }
    for (unsigned q = 0; q < 64; ++q) {
        for (unsigned p = 0; p < 2; ++p) {
            gTables.mode1Midpoints[q][p] = q == 63 ? 1.0f : midpoint(2 * q + p, 2 * q + 2 + p, 7);
        }
    }
    for (unsigned q = 0; q < 128; ++q) {
        gTables.mode5Midpoints[q] = q == 127 ? 1.0f : midpoint(q, q + 1, 7);
    }
    for (int c = 0; c < 256; ++c) {
        for (unsigned p = 0; p < 2; ++p) {
            gTables.mode1Solid[c][p] = findSolid<64, 7>(c, p, p, 18);
        }
        for (unsigned e = 0; e < 4; ++e) {
            gTables.mode7Solid[c][e] = findSolid<32, 6>(c, e & 1, e >> 1, 21);
        }
    }
}

float clamp01(float x) {
    // NaN lands on 0, so no later float-to-integer conversion sees it.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

std::uint32_t channelCount(const Bc7SubsetParams& problem) {
    return problem.hasAlpha ? 4 : 3;
}

void principalAxis(const Bc7SubsetParams& problem, const float mean[4], float axis[4]) {
    const std::uint8_t* pixels = problem.pixels;
    if (problem.hasAlpha) {
        float a[4] = {0, 0, 0, 0};
        for (std::uint32_t i = 0; i < problem.pixelCount; ++i) {
            float d[4];
            for (int c = 0; c < 4; ++c) {
                d[c] = float(pixels[i * 4 + c]) - mean[c];
            }
            float u[4];
            std::memcpy(u, i == 0 ? d : a, sizeof(u));
            const float length2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2] + u[3] * u[3];
            if (length2 != 0.0f) {
                const float length = std::sqrt(length2);
                for (float& v : u) {
                    v = v / length;
                }
            }
            const float projection = u[0] * d[0] + u[1] * d[1] + u[2] * d[2] + u[3] * d[3];
            for (int c = 0; c < 4; ++c) {
                a[c] = a[c] + projection * d[c];
            }
        }
        const float length2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3];
        if (length2 != 0.0f) {
            const float length = std::sqrt(length2);
            for (float& v : a) {
                v = v / length;
            }
        }
        std::memcpy(axis, a, sizeof(a));
        return;
    }

    float rr = 0, rg = 0, rb = 0, gg = 0, gb = 0, bb = 0;
    for (std::uint32_t i = 0; i < problem.pixelCount; ++i) {
        const float r = float(pixels[i * 4 + 0]) - mean[0];
        const float g = float(pixels[i * 4 + 1]) - mean[1];
        const float b = float(pixels[i * 4 + 2]) - mean[2];
        rr += r * r;
        rg += r * g;
        rb += r * b;
        gg += g * g;
        gb += g * b;
        bb += b * b;
    }
    float x[3] = {0.9f, 1.0f, 0.7f};
    for (int iteration = 0; iteration < 3; ++iteration) {
        const float y[3] = {rr * x[0] + rg * x[1] + rb * x[2], rg * x[0] + gg * x[1] + gb * x[2],
                            rb * x[0] + gb * x[1] + bb * x[2]};
        const float m = std::fmax(std::fabs(y[0]), std::fmax(std::fabs(y[1]), std::fabs(y[2])));
        for (int c = 0; c < 3; ++c) {
            x[c] = m > 1e-10f ? y[c] / m : y[c];
        }
    }
    const float length2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    if (length2 < 1e-10f) {
        axis[0] = axis[1] = axis[2] = axis[3] = 0.0f;
        return;
    }
    const float length = std::sqrt(length2);
    for (int c = 0; c < 3; ++c) {
        axis[c] = x[c] / length;
    }
    axis[3] = 0.0f;
}

void fitEndpoints(std::uint32_t pixelCount, const std::uint8_t* indices,
                  const float* weightProducts, float first[4], float second[4],
                  const std::uint8_t* pixels, int channels) {
    float z11 = 0, z01 = 0, z00 = 0;
    float s[4] = {0, 0, 0, 0};
    float t[4] = {0, 0, 0, 0};
    for (std::uint32_t i = 0; i < pixelCount; ++i) {
        const float* row = weightProducts + 4 * indices[i];
        z11 += row[0];
        z01 += row[1];
        z00 += row[2];
        for (int c = 0; c < channels; ++c) {
            const float value = float(pixels[i * 4 + c]);
            s[c] += value;
            t[c] += row[3] * value;
        }
    }
    float det = z11 * z00 - z01 * z01;
    det = det != 0.0f ? 1.0f / det : 0.0f;
    for (int c = 0; c < channels; ++c) {
        first[c] = (z00 * t[c] - z01 * (s[c] - t[c])) * det;
        second[c] = (z11 * (s[c] - t[c]) - z01 * t[c]) * det;
        if (first[c] < 0.0f || second[c] > 255.0f) {
            bool same = true;
            for (std::uint32_t i = 1; i < pixelCount && same; ++i) {
                same = pixels[i * 4 + c] == pixels[c];
            }
            if (same && pixelCount > 0) {
                first[c] = second[c] = float(pixels[c]);
            }
        }
    }
    if (channels == 3) {
        first[3] = second[3] = 255.0f;
    }
}

std::uint8_t quantizeMode5(float x) {
    auto level = std::uint32_t(x * 127.0f);
    if (x > gTables.mode5Midpoints[level]) {
        ++level;
    }
    return std::uint8_t(level > 127 ? 127 : level);
}

std::uint32_t quantizeMode7(float x, std::uint32_t p) {
    auto level = std::uint32_t(x * 31.0f);
    if (x > gTables.mode7Midpoints[level][p]) {
        ++level;
    }
    const std::uint32_t q = 2 * level + p;
    return q > 62 + p ? 62 + p : q;
}

std::uint32_t quantizeMode6(float x, std::uint32_t p) {
    const std::uint32_t q = 2 * std::uint32_t((x * 255.0f - float(p)) * 0.5f + 0.5f) + p;
    return q < p ? p : (q > 254 + p ? 254 + p : q);
}

// Modes 6 and 7: each endpoint picks the p-bit of its strictly smaller error.
void quantizeSeparatePBits(std::uint32_t mode, const float endpoint[4],
                           const Bc7SubsetParams& problem, float pbit1Weight, std::uint8_t out[4],
                           std::uint32_t& pBit) {
    std::uint32_t q[2][4];
    float error[2];
    for (std::uint32_t p = 0; p < 2; ++p) {
        error[p] = 0.0f;
        for (std::uint32_t c = 0; c < 4; ++c) {
            if (mode == 7) {
                q[p][c] = quantizeMode7(endpoint[c], p);
            } else {
                q[p][c] = quantizeMode6(endpoint[c], p);
            }
            if (c < channelCount(problem)) {
                const float decoded = float(expandBits(q[p][c], mode == 7 ? 6 : 8));
                const float d = decoded - 255.0f * endpoint[c];
                error[p] += d * d;
            }
        }
    }
    error[1] *= pbit1Weight;
    pBit = error[1] < error[0] ? 1 : 0;
    for (int c = 0; c < 4; ++c) {
        out[c] = std::uint8_t(q[pBit][c] >> 1);
    }
}

// Mode 1: one p-bit for both endpoints, then equal quantised values of differing inputs are pulled
// apart by one step.
void quantizeSharedPBit(const float low[4], const float high[4], float pbit1Weight,
                        std::uint8_t outLow[4], std::uint8_t outHigh[4], std::uint32_t& pBit) {
    std::uint32_t q[2][2][3];
    float error[2];
    for (std::uint32_t p = 0; p < 2; ++p) {
        error[p] = 0.0f;
        for (int c = 0; c < 3; ++c) {
            float terms[2];
            const float inputs[2] = {low[c], high[c]};
            for (int e = 0; e < 2; ++e) {
                const float x = inputs[e];
                auto level = std::uint32_t(x * 63.0f);
                if (x > gTables.mode1Midpoints[level][p]) {
                    ++level;
                }
                const std::uint32_t value = 2 * level + p;
                q[p][e][c] = value > 126 + p ? 126 + p : value;
                const float d = float(expandBits(q[p][e][c], 7)) / 255.0f - x;
                terms[e] = d * d;
            }
            error[p] += terms[0] + terms[1];
        }
    }
    error[1] *= pbit1Weight;
    pBit = error[1] < error[0] ? 1 : 0;
    for (int c = 0; c < 3; ++c) {
        outLow[c] = std::uint8_t(q[pBit][0][c] >> 1);
        outHigh[c] = std::uint8_t(q[pBit][1][c] >> 1);
        if (outLow[c] == outHigh[c] && low[c] != high[c]) {
            if (outLow[c] > 31) {
                --outLow[c];
            } else if (outHigh[c] < 63) {
                ++outHigh[c];
            } else if (outLow[c] > 0) {
                --outLow[c];
            }
        }
    }
    outLow[3] = outHigh[3] = 0;
}

// Chooses every pixel's index between the two palette entries around its projection onto the
// endpoint line, and keeps the candidate when its total error beats the result's.
template <int Channels>
void evaluate(const std::uint8_t low[4], const std::uint8_t high[4], const std::uint32_t pBits[2],
              const Bc7SubsetParams& problem, Bc7SubsetResult& result) {
    int lowValue[Channels];
    int highValue[Channels];
    for (int c = 0; c < Channels; ++c) {
        if (problem.hasPBits) {
            const std::uint32_t bits = problem.componentBits + 1;
            const std::uint32_t highPBit = problem.sharedPBit ? pBits[0] : pBits[1];
            lowValue[c] = expandBits(std::uint32_t(low[c]) << 1 | pBits[0], bits);
            highValue[c] = expandBits(std::uint32_t(high[c]) << 1 | highPBit, bits);
        } else {
            lowValue[c] = expandBits(low[c], problem.componentBits);
            highValue[c] = expandBits(high[c], problem.componentBits);
        }
    }

    const int n = int(problem.indexCount);
    int palette[16][Channels];
    for (int i = 0; i < n; ++i) {
        const int w = int(problem.indexWeights[i]);
        for (int c = 0; c < Channels; ++c) {
            palette[i][c] = (lowValue[c] * (64 - w) + highValue[c] * w + 32) >> 6;
        }
    }
    int d[Channels];
    int length2 = 0;
    for (int c = 0; c < Channels; ++c) {
        d[c] = highValue[c] - lowValue[c];
        length2 += d[c] * d[c];
    }
    // N, not N - 1, in the numerator: the two neighbours compared below absorb the bias.
    const float f = float(n) / (float(length2) + 1.25e-6f);

    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < problem.pixelCount; ++i) {
        const std::uint8_t* pixel = problem.pixels + i * 4;
        int dot = 0;
        for (int c = 0; c < Channels; ++c) {
            dot += (int(pixel[c]) - lowValue[c]) * d[c];
        }
        int s = int(float(dot) * f + 0.5f);
        s = s < 1 ? 1 : (s > n - 1 ? n - 1 : s);
        std::uint64_t e0 = 0;
        std::uint64_t e1 = 0;
        for (int c = 0; c < Channels; ++c) {
            const int d0 = palette[s - 1][c] - int(pixel[c]);
            const int d1 = palette[s][c] - int(pixel[c]);
            e0 += std::uint64_t(problem.weights[c]) * std::uint64_t(d0 * d0);
            e1 += std::uint64_t(problem.weights[c]) * std::uint64_t(d1 * d1);
        }
        if (e0 < e1) {
            result.scratchIndices[i] = std::uint8_t(s - 1);
            total += e0;
        } else {
            result.scratchIndices[i] = std::uint8_t(s);
            total += e1;
        }
        // Past the best it can never win: stop counting.
        if (total >= result.bestError) {
            return;
        }
    }
    result.bestError = total;
    std::memcpy(result.low, low, 4);
    std::memcpy(result.high, high, 4);
    result.pBits[0] = pBits[0];
    result.pBits[1] = pBits[1];
    std::memcpy(result.indices, result.scratchIndices, problem.pixelCount);
}

} // namespace

void initBc7EncoderTables() {
    std::call_once(gTablesOnce, buildTables);
}

const float* bc7WeightProducts(std::uint32_t indexCount) {
    switch (indexCount) {
    case 4:
        return &kWeightProducts2[0][0];
    case 8:
        return &kWeightProducts3[0][0];
    default:
        return &kWeightProducts4[0][0];
    }
}

Bc7SubsetParams makeBc7SubsetParams(std::uint32_t mode, bool withAlpha, const std::uint8_t* pixels,
                                    std::uint32_t pixelCount, const Bc7EncoderSettings& settings) {
    Bc7SubsetParams problem;
    problem.pixelCount = pixelCount;
    problem.pixels = pixels;
    std::memcpy(problem.weights, settings.weights, sizeof(problem.weights));
    problem.perceptual = settings.perceptual;
    switch (mode) {
    case 6:
        problem.indexCount = 16;
        problem.componentBits = 7;
        problem.hasAlpha = withAlpha;
        problem.hasPBits = true;
        break;
    case 1:
        problem.indexCount = 8;
        problem.componentBits = 6;
        problem.hasPBits = true;
        problem.sharedPBit = true;
        break;
    case 5:
        problem.indexCount = 4;
        problem.componentBits = 7;
        break;
    default: // 7
        problem.indexCount = 4;
        problem.componentBits = 5;
        problem.hasAlpha = true;
        problem.hasPBits = true;
        break;
    }
    problem.indexWeights = problem.indexCount == 4   ? gfx::detail::kBc7Weights2
                           : problem.indexCount == 8 ? gfx::detail::kBc7Weights3
                                                     : gfx::detail::kBc7Weights4;
    problem.weightProducts = bc7WeightProducts(problem.indexCount);
    return problem;
}

void fitEndpointsRgb(std::uint32_t pixelCount, const std::uint8_t* indices,
                     const float* weightProducts, float first[4], float second[4],
                     const std::uint8_t* pixels) {
    fitEndpoints(pixelCount, indices, weightProducts, first, second, pixels, 3);
}

void fitEndpointsRgba(std::uint32_t pixelCount, const std::uint8_t* indices,
                      const float* weightProducts, float first[4], float second[4],
                      const std::uint8_t* pixels) {
    fitEndpoints(pixelCount, indices, weightProducts, first, second, pixels, 4);
}

void evaluateBc7Solution(const std::uint8_t low[4], const std::uint8_t high[4],
                         const std::uint32_t pBits[2], const Bc7SubsetParams& problem,
                         Bc7SubsetResult& result, const Bc7EncoderSettings&) {
    if (problem.hasAlpha) {
        evaluate<4>(low, high, pBits, problem, result);
    } else {
        evaluate<3>(low, high, pBits, problem, result);
    }
}

std::uint64_t quantizeBc7Endpoints(std::uint32_t mode, float low[4], float high[4],
                                   const Bc7SubsetParams& problem, Bc7SubsetResult& result,
                                   const Bc7EncoderSettings& settings) {
    for (int c = 0; c < 4; ++c) {
        low[c] = clamp01(low[c]);
        high[c] = clamp01(high[c]);
    }
    std::uint8_t qLow[4];
    std::uint8_t qHigh[4];
    std::uint32_t pBits[2] = {result.pBits[0], result.pBits[1]};
    if (mode == 1) {
        std::uint32_t p = 0;
        quantizeSharedPBit(low, high, settings.pbit1Weight, qLow, qHigh, p);
        pBits[0] = pBits[1] = p;
    } else if (mode == 5) {
        for (int c = 0; c < 4; ++c) {
            qLow[c] = quantizeMode5(low[c]);
            qHigh[c] = quantizeMode5(high[c]);
        }
    } else {
        quantizeSeparatePBits(mode, low, problem, settings.pbit1Weight, qLow, pBits[0]);
        quantizeSeparatePBits(mode, high, problem, settings.pbit1Weight, qHigh, pBits[1]);
    }

    if (result.bestError != kNoError && std::memcmp(qLow, result.low, 4) == 0 &&
        std::memcmp(qHigh, result.high, 4) == 0 &&
        (!problem.hasPBits || (pBits[0] == result.pBits[0] && pBits[1] == result.pBits[1]))) {
        return result.bestError;
    }
    evaluateBc7Solution(qLow, qHigh, pBits, problem, result, settings);
    return result.bestError;
}

std::uint64_t packBc7Mode1Solid(const Bc7SubsetParams& problem, Bc7SubsetResult& result,
                                std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                std::uint8_t* indices) {
    const std::uint32_t rgb[3] = {r, g, b};
    std::uint32_t sums[2] = {0, 0};
    for (std::uint32_t p = 0; p < 2; ++p) {
        for (std::uint32_t value : rgb) {
            sums[p] += gTables.mode1Solid[value][p].error;
        }
    }
    const std::uint32_t p = sums[0] != 0 && sums[1] < sums[0] ? 1 : 0;
    int decoded[3];
    for (int c = 0; c < 3; ++c) {
        const SolidEntry& entry = gTables.mode1Solid[rgb[c]][p];
        result.low[c] = entry.low;
        result.high[c] = entry.high;
        decoded[c] =
            (46 * expandBits(2 * entry.low + p, 7) + 18 * expandBits(2 * entry.high + p, 7) + 32) >>
            6;
    }
    result.low[3] = result.high[3] = 0;
    result.pBits[0] = p;
    result.pBits[1] = 0;
    std::memset(indices, 2, problem.pixelCount);
    std::uint64_t error = 0;
    for (std::uint32_t i = 0; i < problem.pixelCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int d = decoded[c] - int(problem.pixels[i * 4 + c]);
            error += std::uint64_t(problem.weights[c]) * std::uint64_t(d * d);
        }
    }
    result.bestError = error;
    return error;
}

std::uint64_t packBc7Mode7Solid(const Bc7SubsetParams& problem, Bc7SubsetResult& result,
                                std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                                std::uint8_t* indices, std::uint32_t pixelCount,
                                const std::uint8_t* pixels) {
    const std::uint32_t rgba[4] = {r, g, b, a};
    std::uint32_t pair = 0;
    std::uint32_t bestSum = ~0u;
    for (std::uint32_t e = 0; e < 4; ++e) {
        std::uint32_t sum = 0;
        for (std::uint32_t value : rgba) {
            sum += gTables.mode7Solid[value][e].error;
        }
        if (sum < bestSum) {
            bestSum = sum;
            pair = e;
        }
    }
    const std::uint32_t pLow = pair & 1;
    const std::uint32_t pHigh = pair >> 1;
    int decoded[4];
    for (int c = 0; c < 4; ++c) {
        const SolidEntry& entry = gTables.mode7Solid[rgba[c]][pair];
        result.low[c] = entry.low;
        result.high[c] = entry.high;
        decoded[c] = (43 * expandBits(2 * entry.low + pLow, 6) +
                      21 * expandBits(2 * entry.high + pHigh, 6) + 32) >>
                     6;
    }
    result.pBits[0] = pLow;
    result.pBits[1] = pHigh;
    std::memset(indices, 1, pixelCount);
    std::uint64_t error = 0;
    for (std::uint32_t i = 0; i < pixelCount; ++i) {
        for (int c = 0; c < 4; ++c) {
            const int d = decoded[c] - int(pixels[i * 4 + c]);
            error += std::uint64_t(problem.weights[c]) * std::uint64_t(d * d);
        }
    }
    result.bestError = error;
    return error;
}

std::uint64_t solveBc7Subset(std::uint32_t mode, const Bc7SubsetParams& problem,
                             Bc7SubsetResult& result, const Bc7EncoderSettings& settings) {
    result.bestError = kNoError;
    const std::uint32_t n = problem.pixelCount;
    const std::uint8_t* pixels = problem.pixels;

    if (mode == 1 || mode == 7) {
        const std::size_t compared = mode == 1 ? 3 : 4;
        bool solid = true;
        for (std::uint32_t i = 1; i < n && solid; ++i) {
            solid = std::memcmp(pixels + i * 4, pixels, compared) == 0;
        }
        if (solid) {
            if (mode == 1) {
                return packBc7Mode1Solid(problem, result, pixels[0], pixels[1], pixels[2],
                                         result.indices);
            }
            return packBc7Mode7Solid(problem, result, pixels[0], pixels[1], pixels[2], pixels[3],
                                     result.indices, n, pixels);
        }
    }

    float sum[4] = {0, 0, 0, 0};
    for (std::uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            sum[c] += float(pixels[i * 4 + c]);
        }
    }
    const float inverseCount = 1.0f / float(n);
    const float inverseRange = 1.0f / float(255 * n);
    float mean[4];
    float normalisedMean[4];
    for (int c = 0; c < 4; ++c) {
        mean[c] = sum[c] * inverseCount;
        normalisedMean[c] = clamp01(sum[c] * inverseRange);
    }

    float axis[4];
    principalAxis(problem, mean, axis);
    if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3] < 0.5f) {
        if (problem.hasAlpha) {
            axis[0] = axis[1] = axis[2] = axis[3] = 0.5f;
        } else {
            const float v = 1.0f / std::sqrt(3.0f);
            axis[0] = axis[1] = axis[2] = v;
            axis[3] = 0.0f;
        }
    }

    float vMin = 1e9f;
    float vMax = -1e9f;
    for (std::uint32_t i = 0; i < n; ++i) {
        float v = 0.0f;
        for (int c = 0; c < 4; ++c) {
            v += (float(pixels[i * 4 + c]) - mean[c]) * axis[c];
        }
        vMin = v < vMin ? v : vMin;
        vMax = v > vMax ? v : vMax;
    }
    constexpr float k = 0.003921569f;
    float low[4];
    float high[4];
    for (int c = 0; c < 4; ++c) {
        low[c] = clamp01(normalisedMean[c] + axis[c] * (vMin * k));
        high[c] = clamp01(normalisedMean[c] + axis[c] * (vMax * k));
    }
    if (low[0] + low[1] + low[2] + low[3] > high[0] + high[1] + high[2] + high[3]) {
        for (int c = 0; c < 4; ++c) {
            std::swap(low[c], high[c]);
        }
    }
    if (quantizeBc7Endpoints(mode, low, high, problem, result, settings) == 0) {
        return 0;
    }

    if (settings.leastSquares) {
        float first[4];
        float second[4];
        fitEndpoints(n, result.indices, problem.weightProducts, first, second, pixels,
                     int(channelCount(problem)));
        for (int c = 0; c < 4; ++c) {
            first[c] *= k;
            second[c] *= k;
        }
        if (quantizeBc7Endpoints(mode, first, second, problem, result, settings) == 0) {
            return 0;
        }
    }

    if (mode == 1 || mode == 7) {
        std::uint32_t rounded[4];
        for (int c = 0; c < 4; ++c) {
            rounded[c] = std::uint32_t(normalisedMean[c] * 255.0f + 0.5f);
        }
        Bc7SubsetResult candidate = result;
        if (mode == 1) {
            packBc7Mode1Solid(problem, candidate, rounded[0], rounded[1], rounded[2],
                              result.scratchIndices);
        } else {
            packBc7Mode7Solid(problem, candidate, rounded[0], rounded[1], rounded[2], rounded[3],
                              result.scratchIndices, n, pixels);
        }
        if (candidate.bestError < result.bestError) {
            result = candidate;
            std::memcpy(result.indices, result.scratchIndices, n);
        }
    }
    return result.bestError;
}

} // namespace quorlan::asset
