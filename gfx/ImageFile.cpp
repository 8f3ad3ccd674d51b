#include "gfx/ImageFile.h"

#include "gfx/detail/AtomicFile.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

namespace quorlan::asset {
namespace {

struct StbFree {
    void operator()(void* data) const { stbi_image_free(data); }
};

bool sidesAcceptable(int width, int height) {
    return width > 0 && height > 0 && static_cast<std::uint32_t>(width) <= kMaxTextureSide &&
           static_cast<std::uint32_t>(height) <= kMaxTextureSide;
}

// Reinhard tone mapping then gamma 1/2.2; the byte is truncated, not rounded.
std::uint8_t toneMap(float c) {
    const float v = std::pow(c / (c + 1.0f), 0.45454544f);
    if (v > 1.0f) {
        return 255;
    }
    // Written so that a NaN from a broken file lands on 0 instead of an undefined conversion.
    return static_cast<std::uint8_t>((v > 0.0f ? v : 0.0f) * 255.0f);
}

void boxDownscale(ImageRgba8& image, std::uint32_t maxSize) {
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    const float scale = static_cast<float>(maxSize) / static_cast<float>(std::max(width, height));
    const auto newWidth =
        static_cast<std::uint32_t>(std::max(1L, std::lroundf(static_cast<float>(width) * scale)));
    const auto newHeight =
        static_cast<std::uint32_t>(std::max(1L, std::lroundf(static_cast<float>(height) * scale)));

    std::vector<std::uint8_t> reduced(std::size_t{newWidth} * newHeight * 4);
    for (std::uint32_t y = 0; y < newHeight; ++y) {
        const std::uint32_t y0 = y * height / newHeight;
        const std::uint32_t y1 = std::max(y0 + 1, (y + 1) * height / newHeight);
        for (std::uint32_t x = 0; x < newWidth; ++x) {
            const std::uint32_t x0 = x * width / newWidth;
            const std::uint32_t x1 = std::max(x0 + 1, (x + 1) * width / newWidth);
            std::uint64_t sum[4] = {};
            for (std::uint32_t sy = y0; sy < y1; ++sy) {
                const std::uint8_t* row = image.pixels.data() + (std::size_t{sy} * width) * 4;
                for (std::uint32_t sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += row[std::size_t{sx} * 4 + c];
                    }
                }
            }
            const std::uint64_t count = std::uint64_t{y1 - y0} * (x1 - x0);
            std::uint8_t* out = reduced.data() + (std::size_t{y} * newWidth + x) * 4;
            for (int c = 0; c < 4; ++c) {
                out[c] = static_cast<std::uint8_t>(sum[c] / count);
            }
        }
    }
    image.width = newWidth;
    image.height = newHeight;
    image.pixels = std::move(reduced);
}

} // namespace

FileHandle openBinaryFile(const std::filesystem::path& path) {
    return FileHandle(std::fopen(path.c_str(), "rb"));
}

bool loadImage(const std::filesystem::path& path, ImageRgba8& out, std::uint32_t maxSize) {
    FileHandle file = openBinaryFile(path);
    if (!file) {
        return false;
    }
    const bool hdr = stbi_is_hdr_from_file(file.get()) != 0;
    out = ImageRgba8{};

    // Images from mods and packs are outside input: look at the header before decoding anything.
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_file(file.get(), &width, &height, &channels) == 0 ||
        !sidesAcceptable(width, height)) {
        return false;
    }

    if (hdr) {
        std::unique_ptr<float, StbFree> data(
            stbi_loadf_from_file(file.get(), &width, &height, &channels, 4));
        file.reset();
        if (!data || !sidesAcceptable(width, height)) {
            return false;
        }
        const std::size_t count = std::size_t(width) * std::size_t(height);
        out.width = static_cast<std::uint32_t>(width);
        out.height = static_cast<std::uint32_t>(height);
        out.pixels.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                out.pixels[i * 4 + c] = toneMap(data.get()[i * 4 + c]);
            }
            out.pixels[i * 4 + 3] = 255;
        }
    } else {
        std::unique_ptr<stbi_uc, StbFree> data(
            stbi_load_from_file(file.get(), &width, &height, &channels, 4));
        file.reset();
        if (!data || !sidesAcceptable(width, height)) {
            return false;
        }
        out.width = static_cast<std::uint32_t>(width);
        out.height = static_cast<std::uint32_t>(height);
        out.pixels.assign(data.get(), data.get() + std::size_t(width) * std::size_t(height) * 4);
    }

    if (maxSize != 0 && std::max(out.width, out.height) > maxSize) {
        boxDownscale(out, maxSize);
    }
    return true;
}

bool loadImageFromMemory(const std::uint8_t* data, std::size_t size, ImageRgba8& out) {
    out = ImageRgba8{};
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0 ||
        !sidesAcceptable(width, height)) {
        return false;
    }
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 4));
    if (!pixels || !sidesAcceptable(width, height)) {
        return false;
    }
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.pixels.assign(pixels.get(), pixels.get() + std::size_t(width) * std::size_t(height) * 4);
    return true;
}

bool loadImageGray16(const std::filesystem::path& path, ImageGray16& out) {
    FileHandle file = openBinaryFile(path);
    if (!file) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const bool fits = stbi_info_from_file(file.get(), &width, &height, &channels) != 0 &&
                      sidesAcceptable(width, height);
    std::unique_ptr<stbi_us, StbFree> data;
    if (fits) {
        data.reset(stbi_load_from_file_16(file.get(), &width, &height, &channels, 1));
    }
    file.reset();
    out = ImageGray16{};
    if (!data || !sidesAcceptable(width, height)) {
        return false;
    }
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.pixels.assign(data.get(), data.get() + std::size_t(width) * std::size_t(height));
    return true;
}

void appendPngBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    if (size > 0) {
        bytes->insert(bytes->end(), begin, begin + size);
    }
}

bool writeImage(const std::filesystem::path& path, const ImageRgba8& image) {
    if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 ||
        image.height > INT_MAX || image.pixels.size() / 4 / image.width < image.height) {
        return false;
    }
    std::vector<std::uint8_t> png;
    const int width = static_cast<int>(image.width);
    if (stbi_write_png_to_func(appendPngBytes, &png, width, static_cast<int>(image.height), 4,
                               image.pixels.data(), width * 4) == 0 ||
        png.empty()) {
        return false;
    }
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return gfx::detail::writeFileAtomically(path, png.data(), png.size());
}

} // namespace quorlan::asset
