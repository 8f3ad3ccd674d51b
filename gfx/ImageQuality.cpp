#include "gfx/ImageQuality.h"

#include <cmath>

namespace quorlan::asset {
namespace {

double fromMeanSquare(double mse) {
    return mse <= 1e-12 ? 99.0 : 10.0 * std::log10(65025.0 / mse);
}

} // namespace

double psnrRgba(const std::uint8_t* source, const std::uint8_t* decoded, std::size_t pixelCount) {
    if (pixelCount == 0) {
        return 99.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const std::uint8_t* a = source + i * 4;
        const std::uint8_t* b = decoded + i * 4;
        for (int c = 0; c < 3; ++c) {
            const double d = (double(a[c]) * a[3] - double(b[c]) * b[3]) / 255.0;
            sum += d * d;
        }
        const double alpha = double(a[3]) - double(b[3]);
        sum += alpha * alpha;
    }
    return fromMeanSquare(sum / (4.0 * double(pixelCount)));
}

double psnrBytes(const std::uint8_t* source, const std::uint8_t* decoded, std::size_t byteCount) {
    if (byteCount == 0) {
        return 99.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < byteCount; ++i) {
        const double d = double(source[i]) - double(decoded[i]);
        sum += d * d;
    }
    return fromMeanSquare(sum / double(byteCount));
}

} // namespace quorlan::asset
