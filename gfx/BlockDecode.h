// CPU decoding of block-compressed textures (BC1 to BC5 and all eight BC7 modes) into RGBA8.
// Used where plain pixels are needed: GPUs without BC support, downscaling, quality checks.
#pragma once

#include "gfx/TextureData.h"

#include <cstdint>
#include <vector>

namespace quorlan::gfx {

// The RGBA8 pixels of level 0 (width x height x 4 bytes, rows top to bottom); empty when the
// format is Rgba8 or unknown, a side is 0, or `pixels` is shorter than level 0. Keeps no state.
std::vector<std::uint8_t> decodeBlockCompressed(const asset::TextureData& texture);

// Decodes one block of `format` into 16 RGBA8 pixels (64 bytes, row by row).
void decodeBlock(asset::TextureFormat format, const std::uint8_t* block, std::uint8_t* tile);

} // namespace quorlan::gfx
