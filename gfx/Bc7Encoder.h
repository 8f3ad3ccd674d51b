// The engine's BC7 block encoder: one 4x4 block of RGBA8 pixels into one 16-byte block of the
// standard BC7 layout, using modes 6 and 1 for opaque blocks and 6, 5 and 7 for blocks with alpha.
// No heap allocation and no shared writes: any number of threads may encode at once once
// initBc7EncoderTables has run.
#pragma once

#include "gfx/Bc7Search.h"

#include <cstdint>

namespace quorlan::asset {

// What the packer writes: one mode's complete choice for a block.
struct Bc7BlockSolution {
    std::uint32_t mode = 6;
    std::uint32_t partition = 0;
    std::uint8_t colorIndices[16] = {};
    std::uint8_t alphaIndices[16] = {}; // mode 5 only
    std::uint8_t low[3][4] = {};        // one pair per subset, quantised, without p-bits
    std::uint8_t high[3][4] = {};
    std::uint32_t pBits[3][2] = {};
    std::uint32_t rotation = 0;
    std::uint32_t indexSelection = 0;
};

// Encodes 16 RGBA8 pixels (64 bytes, row-major) into 16 bytes. Cannot fail.
void encodeBc7Block(std::uint8_t* output, const std::uint8_t* pixels,
                    const Bc7EncoderSettings& settings);

// The two-subset partition that a bounding-box estimate prefers for mode 1 or mode 7.
std::uint32_t estimateBc7Partition(const std::uint8_t* pixels, const Bc7EncoderSettings& settings,
                                   const std::uint32_t weights[4], std::uint32_t mode);

// Writes a solution of mode 1, 5, 6 or 7 in the standard bit layout, turning subsets around so
// that every anchor index has its top bit clear.
void packBc7Block(std::uint8_t* output, const Bc7BlockSolution& solution);

} // namespace quorlan::asset
