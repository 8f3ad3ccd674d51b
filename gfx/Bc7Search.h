// The search inside the BC7 encoder: for one subset of a block and one mode it finds the two
// endpoints, their p-bits and one index per pixel with the smallest weighted squared error it
// reaches. Works on caller-owned buffers only, so any number of threads may solve at once.
#pragma once

#include <cstdint>
#include <limits>

namespace quorlan::asset {

// The engine fills this the same way for every texture: the defaults are the engine's values.
// Only those values are supported; refineLevel, perceptual, forceIndices, forcedIndices,
// reducedMode6Quantisation and biasMode1PBits are not looked at.
struct Bc7EncoderSettings {
    std::uint32_t modeMask = 0xFFFFFFFF; // bit n: mode n may be used (1, 5, 6 and 7 exist here)
    std::uint32_t maxPartitions = 16;
    std::uint32_t weights[4] = {1, 1, 1, 1};
    std::uint32_t refineLevel = 0;
    bool perceptual = false;
    bool leastSquares = true;
    bool partitionFilter = true;
    bool forceAlpha = false;
    bool forceIndices = false;
    std::uint8_t forcedIndices[16] = {};
    bool reducedMode6Quantisation = false;
    bool biasMode1PBits = false;
    float pbit1Weight = 1.0f;
    float mode1ErrorWeight = 1.0f;
    float mode5ErrorWeight = 1.0f;
    float mode6ErrorWeight = 1.0f;
    float mode7ErrorWeight = 1.0f;
    float lowFrequencyPartitionWeight = 1.0f;
};

// One subset to fit (or the whole block in modes 5 and 6).
struct Bc7SubsetParams {
    std::uint32_t pixelCount = 0;                // 3 to 16
    const std::uint8_t* pixels = nullptr;        // RGBA8, block order
    std::uint32_t indexCount = 0;                // 4, 8 or 16
    const std::uint32_t* indexWeights = nullptr; // interpolation weights of that width
    const float* weightProducts = nullptr;       // 4 floats per index
    std::uint32_t componentBits = 0;             // endpoint bits without the p-bit
    std::uint32_t weights[4] = {};
    bool hasAlpha = false;
    bool hasPBits = false;
    bool sharedPBit = false;
    bool perceptual = false;
};

struct Bc7SubsetResult {
    std::uint64_t bestError = std::numeric_limits<std::uint64_t>::max(); // max: none yet
    std::uint8_t low[4] = {};  // endpoint 0 (index 0), quantised, without p-bit
    std::uint8_t high[4] = {}; // endpoint 1 (last index)
    std::uint32_t pBits[2] = {};
    std::uint8_t* indices = nullptr;        // pixelCount bytes: the best solution's indices
    std::uint8_t* scratchIndices = nullptr; // pixelCount bytes: written while evaluating
};

// Builds the midpoint and one-colour tables once; later calls return at once. Thread-safe.
void initBc7EncoderTables();

// The problem rows of the encoder: `mode` 1, 5 (colour), 6 or 7; `withAlpha` only matters for 6.
Bc7SubsetParams makeBc7SubsetParams(std::uint32_t mode, bool withAlpha, const std::uint8_t* pixels,
                                    std::uint32_t pixelCount, const Bc7EncoderSettings& settings);

// Rows of (t^2, t(1-t), (1-t)^2, t) for the weights of a palette of `indexCount` entries.
const float* bc7WeightProducts(std::uint32_t indexCount);

std::uint64_t solveBc7Subset(std::uint32_t mode, const Bc7SubsetParams& problem,
                             Bc7SubsetResult& result, const Bc7EncoderSettings& settings);

// Quantises a candidate pair (channels in 0..1, clamped in place), evaluates it into `result`
// and returns the result's best error.
std::uint64_t quantizeBc7Endpoints(std::uint32_t mode, float low[4], float high[4],
                                   const Bc7SubsetParams& problem, Bc7SubsetResult& result,
                                   const Bc7EncoderSettings& settings);

// Chooses the indices of a quantised candidate and keeps it when it beats `result`.
void evaluateBc7Solution(const std::uint8_t low[4], const std::uint8_t high[4],
                         const std::uint32_t pBits[2], const Bc7SubsetParams& problem,
                         Bc7SubsetResult& result, const Bc7EncoderSettings& settings);

// Least-squares endpoints (0..255 units) for given indices: `first` carries each pixel's weight
// t, `second` the weight 1 - t.
void fitEndpointsRgb(std::uint32_t pixelCount, const std::uint8_t* indices,
                     const float* weightProducts, float first[4], float second[4],
                     const std::uint8_t* pixels);
void fitEndpointsRgba(std::uint32_t pixelCount, const std::uint8_t* indices,
                      const float* weightProducts, float first[4], float second[4],
                      const std::uint8_t* pixels);

// One-colour solutions from the precomputed tables; they set and return the result's error.
std::uint64_t packBc7Mode1Solid(const Bc7SubsetParams& problem, Bc7SubsetResult& result,
                                std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                std::uint8_t* indices);
std::uint64_t packBc7Mode7Solid(const Bc7SubsetParams& problem, Bc7SubsetResult& result,
                                std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                                std::uint8_t* indices, std::uint32_t pixelCount,
                                const std::uint8_t* pixels);

} // namespace quorlan::asset
