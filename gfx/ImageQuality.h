// Peak signal-to-noise ratio of a decoded image against its source, the measure behind every
// decision to keep a BC7 encoding. Identical images (and empty ones) score 99 dB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorlan::asset {

// Colours are weighted by their alpha, so differences under full transparency do not count.
double psnrRgba(const std::uint8_t* source, const std::uint8_t* decoded, std::size_t pixelCount);

// Every byte counts alike.
double psnrBytes(const std::uint8_t* source, const std::uint8_t* decoded, std::size_t byteCount);

} // namespace quorlan::asset
