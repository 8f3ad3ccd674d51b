// Turns a PNG (or any image stb_image reads) into a DDS file with a full mip chain, prints the
// PSNR of the decoded top level, and reads the file back to check it holds the same bytes.
//   texture-compress [--bc1|--bc7] <input image> <output.dds>
#include "gfx/BlockDecode.h"
#include "gfx/Dds.h"
#include "gfx/ImageFile.h"
#include "gfx/ImageQuality.h"
#include "gfx/MipChain.h"
#include "gfx/TextureCache.h"
#include "gfx/TextureSources.h"
#include "gfx/detail/AtomicFile.h"

#include <cstdio>
#include <string>

using namespace quorlan;

int main(int argc, char** argv) {
    bool bc1 = false;
    int first = 1;
    if (argc > 1 && (std::string(argv[1]) == "--bc1" || std::string(argv[1]) == "--bc7")) {
        bc1 = std::string(argv[1]) == "--bc1";
        first = 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "uso: texture-compress [--bc1|--bc7] <imagen> <salida.dds>\n");
        return 2;
    }
    const std::string input = argv[first];
    const std::string output = argv[first + 1];

    asset::ImageRgba8 image;
    if (!asset::loadImage(input, image, 0)) {
        std::fprintf(stderr, "No se pudo leer la imagen %s\n", input.c_str());
        return 1;
    }
    asset::TextureData texture;
    texture.name = input;
    texture.width = image.width;
    texture.height = image.height;
    texture.pixels = image.pixels;
    // BC1 only for opaque colour images; a translucent one stays BC7.
    texture.usage = bc1 ? asset::TextureUsage::Color : asset::TextureUsage::Mixed;
    if (!asset::compressTexture(texture)) {
        std::fprintf(stderr, "No se pudo comprimir %s\n", input.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> decoded = gfx::decodeBlockCompressed(texture);
    const double psnr = asset::psnrRgba(image.pixels.data(), decoded.data(),
                                        std::size_t{image.width} * image.height);

    const std::vector<std::uint8_t> file = asset::buildDdsFile(texture);
    if (!gfx::detail::writeFileAtomically(output, file.data(), file.size())) {
        std::fprintf(stderr, "No se pudo escribir %s\n", output.c_str());
        return 1;
    }
    std::vector<std::uint8_t> written;
    asset::TextureData readBack;
    if (!assets::readFileBytes(output, written) ||
        !asset::readDdsMemory(written.data(), written.size(), readBack) ||
        readBack.format != texture.format || readBack.mipLevels != texture.mipLevels ||
        readBack.pixels != texture.pixels) {
        std::fprintf(stderr, "%s no se lee igual que se escribio\n", output.c_str());
        return 1;
    }
    std::printf("%s: %ux%u %s, %u niveles, PSNR %.2f dB, %zu bytes\n", output.c_str(),
                texture.width, texture.height,
                texture.format == asset::TextureFormat::Bc1 ? "BC1" : "BC7", texture.mipLevels,
                psnr, written.size());
    return 0;
}
