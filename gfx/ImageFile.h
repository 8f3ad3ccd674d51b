// Image files through stb_image and stb_image_write: loading into RGBA8 (HDR files tone-mapped,
// optional box downscale), decoding from memory, one 16-bit channel, and writing PNG files
// atomically. No state: any thread may call these at once.
#pragma once

#include "gfx/TextureData.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace quorlan::asset {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file for binary reading; null when it cannot be opened.
FileHandle openBinaryFile(const std::filesystem::path& path);

// Reads an image file into RGBA8; shrinks it with a box filter when `maxSize` is not 0 and the
// larger side exceeds it. A missing file leaves `out` untouched; one that does not decode leaves
// it empty. Images with a side above kMaxTextureSide are refused before they are decoded.
bool loadImage(const std::filesystem::path& path, ImageRgba8& out, std::uint32_t maxSize);

// Decodes an encoded image held in memory into RGBA8, without downscale or tone mapping.
bool loadImageFromMemory(const std::uint8_t* data, std::size_t size, ImageRgba8& out);

// Reads an image file as one 16-bit channel (8-bit files are widened).
bool loadImageGray16(const std::filesystem::path& path, ImageGray16& out);

// Writes a PNG file; true only when the complete file is in place under its final name.
bool writeImage(const std::filesystem::path& path, const ImageRgba8& image);

// The stb_image_write callback: appends the bytes to the std::vector<std::uint8_t> in `context`.
void appendPngBytes(void* context, void* data, int size);

} // namespace quorlan::asset
