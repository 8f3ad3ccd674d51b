#include "gfx/ImageFile.h"

#include "tests/gfx/TextureTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlan::asset {
namespace {

using test::TempDir;

std::filesystem::path writePng(const TempDir& dir, const std::string& name,
                               const ImageRgba8& image) {
    const std::filesystem::path path = dir / name;
    EXPECT_TRUE(writeImage(path, image)) << name;
    return path;
}

TEST(ImageFile, LoadsAndShrinksToMaxSize) {
    TempDir dir;
    struct Case {
        const char* name;
        std::uint32_t width, height, maxSize;
        std::uint32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"no limit", 300, 200, 0, 300, 200},
        {"limit equal to the larger side", 300, 200, 300, 300, 200},
        {"limit above the larger side", 300, 200, 4096, 300, 200},
        {"4000x1000 at 2048", 4000, 1000, 2048, 2048, 512},
        {"5000x2 at 100: the short side never reaches 0", 5000, 2, 100, 100, 1},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path =
            writePng(dir, std::string(c.name) + ".png", test::gradientImage(c.width, c.height));
        ImageRgba8 image;
        ASSERT_TRUE(loadImage(path, image, c.maxSize)) << c.name;
        EXPECT_EQ(image.width, c.expectedWidth) << c.name;
        EXPECT_EQ(image.height, c.expectedHeight) << c.name;
        EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height * 4) << c.name;
    }
}

TEST(ImageFile, UnchangedLoadGivesTheWrittenPixels) {
    TempDir dir;
    const ImageRgba8 source = test::noiseImage(37, 19, 4, true);
    const std::filesystem::path path = writePng(dir, "noise.png", source);
    ImageRgba8 image;
    ASSERT_TRUE(loadImage(path, image, 0));
    EXPECT_EQ(image.pixels, source.pixels);
}

TEST(ImageFile, BoxFilterAveragesWholeBoxes) {
    TempDir dir;
    // 4x2 -> 2x1: each destination pixel is the truncated mean of a 2x2 box.
    const ImageRgba8 source =
        test::makeImage(4, 2, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
            p[0] = std::uint8_t(x * 10 + y);
            p[1] = 255;
            p[2] = std::uint8_t(x < 2 ? 0 : 3 * y);
            p[3] = 200;
        });
    ImageRgba8 image;
    ASSERT_TRUE(loadImage(writePng(dir, "box.png", source), image, 2));
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 1u);
    const std::uint8_t expected[8] = {5, 255, 0, 200, 25, 255, 1, 200};
    EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(expected, expected + 8));
}

TEST(ImageFile, ToneMapsRadianceFiles) {
    TempDir dir;
    // One pixel (1, 0, 3) in RGBE: mantissas 64, 0, 192 with exponent 130 (2^-6 each).
    std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n";
    hdr += std::string{char(64), char(0), char(192), char(130)};
    const std::filesystem::path path = dir.write("pixel.hdr", hdr);
    ImageRgba8 image;
    ASSERT_TRUE(loadImage(path, image, 0));
    ASSERT_EQ(image.pixels.size(), 4u);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{186, 0, 223, 255}));
}

TEST(ImageFile, FailuresLeaveTheRightOutput) {
    TempDir dir;
    ImageRgba8 image = test::gradientImage(2, 2);
    EXPECT_FALSE(loadImage(dir / "missing.png", image, 0));
    EXPECT_EQ(image.width, 2u) << "a missing file leaves the output as it was";

    EXPECT_FALSE(loadImage(dir.write("text.png", "not an image"), image, 0));
    EXPECT_EQ(image.width, 0u) << "a file that does not decode empties it";
    EXPECT_TRUE(image.pixels.empty());

    image = test::gradientImage(2, 2);
    EXPECT_FALSE(loadImageFromMemory(nullptr, 10, image));
    EXPECT_TRUE(image.pixels.empty());
    const std::uint8_t byte = 0;
    EXPECT_FALSE(loadImageFromMemory(&byte, 0, image));
}

TEST(ImageFile, RefusesImagesAboveTheSideLimitBeforeDecoding) {
    TempDir dir;
    const std::filesystem::path path = writePng(dir, "wide.png", test::gradientImage(16385, 1));
    ImageRgba8 image;
    EXPECT_FALSE(loadImage(path, image, 128));
    const std::vector<std::uint8_t> bytes = test::readAll(path);
    EXPECT_FALSE(loadImageFromMemory(bytes.data(), bytes.size(), image));
    ImageGray16 gray;
    EXPECT_FALSE(loadImageGray16(path, gray));

    const std::filesystem::path fits = writePng(dir, "fits.png", test::gradientImage(16384, 1));
    EXPECT_TRUE(loadImage(fits, image, 0));
}

TEST(ImageFile, DecodesFromMemory) {
    TempDir dir;
    const ImageRgba8 source = test::noiseImage(5, 7, 9, true);
    const std::vector<std::uint8_t> bytes = test::readAll(writePng(dir, "m.png", source));
    ImageRgba8 image;
    ASSERT_TRUE(loadImageFromMemory(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.pixels, source.pixels);
}

TEST(ImageFile, Gray16WidensEightBitFiles) {
    TempDir dir;
    const ImageRgba8 source =
        test::makeImage(3, 1, [](std::uint32_t x, std::uint32_t, std::uint8_t* p) {
            p[0] = p[1] = p[2] = std::uint8_t(x * 100);
            p[3] = 255;
        });
    ImageGray16 gray;
    ASSERT_TRUE(loadImageGray16(writePng(dir, "g.png", source), gray));
    ASSERT_EQ(gray.pixels.size(), 3u);
    EXPECT_EQ(gray.pixels[0], 0);
    EXPECT_EQ(gray.pixels[1], 100 * 257);
    EXPECT_EQ(gray.pixels[2], 200 * 257);
    EXPECT_FALSE(loadImageGray16(dir / "missing.png", gray));
    EXPECT_EQ(gray.width, 3u) << "a missing file leaves the output as it was";
}

TEST(ImageFile, WriteRefusesBadImagesAndCreatesNoFile) {
    TempDir dir;
    ImageRgba8 empty;
    EXPECT_FALSE(writeImage(dir / "empty.png", empty));
    ImageRgba8 shortPixels = test::gradientImage(4, 4);
    shortPixels.pixels.resize(63);
    EXPECT_FALSE(writeImage(dir / "short.png", shortPixels));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ImageFile, WriteCreatesFoldersAndReplacesWholeFiles) {
    TempDir dir;
    const std::filesystem::path path = dir / "a" / "b" / "out.png";
    ASSERT_TRUE(writeImage(path, test::gradientImage(8, 8)));
    ASSERT_TRUE(writeImage(path, test::gradientImage(3, 5)));
    ImageRgba8 image;
    ASSERT_TRUE(loadImage(path, image, 0));
    EXPECT_EQ(image.width, 3u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(path.parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST(ImageFile, AppendPngBytesCollects) {
    std::vector<std::uint8_t> bytes = {1};
    std::uint8_t more[2] = {2, 3};
    appendPngBytes(&bytes, more, 2);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace quorlan::asset
