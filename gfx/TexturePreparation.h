// Making one texture ready on the CPU: from the DDS cache, a DDS file or any image file, turning a
// height map into a normal map, compressing it into the texture cache when it is the first to get
// there, fitting it to the texture size cap, and decoding block data where the GPU cannot.
#pragma once

#include "gfx/TextureData.h"

#include <cstdint>
#include <mutex>

namespace quorlan::assets {

// The texture size cap of the graphics settings; 0 or negative means none.
void setMaxTextureSize(std::int32_t cap);
std::int32_t maxTextureSize();

// Set by the renderer from the device: no cache reads or writes, no compression, and
// block-compressed textures are decoded to RGBA8.
void setCompressedTexturesUnsupported(bool unsupported);
bool compressedTexturesUnsupported();

// Prepares one texture in place; true when it holds decoded or cached pixels, false when it fell
// back to the 1x1 white placeholder. `logMutex` serialises the log lines of parallel callers.
bool prepareTexture(asset::TextureData& texture, std::mutex& logMutex);

} // namespace quorlan::assets

namespace quorlan::asset {

// Brings the larger side down to at most `cap` (0: no cap): whole levels are dropped from a
// block-compressed chain, an RGBA8 image is halved. True when the texture was reduced.
bool fitTextureToSize(TextureData& texture, std::uint32_t cap);

} // namespace quorlan::asset
