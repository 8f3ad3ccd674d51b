// The block decoder on arbitrary bytes: a format byte, a width byte, a height byte and the block
// bytes. Whatever it returns is empty or exactly width x height x 4 bytes, and a texture it
// decodes decodes the same again when the bytes after level 0 change.
// Fuzz areas: gfx
#include "gfx/BlockDecode.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    quorlan::asset::TextureData texture;
    texture.format = static_cast<quorlan::asset::TextureFormat>(data[0] % 8);
    // Up to 255 x 255: large enough for every edge-block case, small enough to stay fast.
    texture.width = data[1];
    texture.height = data[2];
    texture.pixels.assign(data + 3, data + size);
    const std::vector<std::uint8_t> pixels = quorlan::gfx::decodeBlockCompressed(texture);
    if (!pixels.empty() &&
        pixels.size() != std::size_t{texture.width} * texture.height * 4) {
        std::abort();
    }
    if (!pixels.empty()) {
        texture.pixels.push_back(0xA5);
        if (quorlan::gfx::decodeBlockCompressed(texture) != pixels) {
            std::abort();
        }
    }
    return 0;
}
