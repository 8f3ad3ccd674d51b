// Compressing RGBA8 textures to BC1 or BC7 with a full mip chain: the block format and the mip
// filter follow the texture's usage and alpha, and every level is compressed in rows of 4x4
// blocks by short-lived threads together with the calling thread.
#pragma once

#include "gfx/Bc7Search.h"
#include "gfx/TextureData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorlan::asset {

// Compresses in place with every level down to 1x1; false, with the texture unchanged, when it
// is not Rgba8, has a zero side or holds fewer than width x height x 4 bytes.
bool compressTexture(TextureData& texture);

// compressTexture, then writeDdsCache under `key` when it succeeded.
bool compressAndStoreDds(TextureData& texture, std::uint64_t key);

// BC7 blocks of one level (no mips); empty when `pixels` is null or a side is 0. A thread count
// of 0 counts as 1.
std::vector<std::uint8_t> compressRgbaToBc7(const std::uint8_t* pixels, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t threadCount);

// Compresses one level into `output` (BC1 with 8-byte blocks or BC7 with 16-byte blocks). When a
// worker thread cannot be started, the threads that did start and the calling thread finish it.
void compressBlockRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                       std::uint8_t* output, const Bc7EncoderSettings& settings,
                       std::uint32_t threadCount, bool bc1);

// Recognises tangent-space normal maps by their colours, from at most about 4096 samples.
bool looksLikeNormalMap(const std::uint8_t* pixels, std::size_t byteCount);

} // namespace quorlan::asset
