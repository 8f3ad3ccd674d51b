#include "gfx/UiTextureCache.h"

#include "gfx/BlockDecode.h"
#include "tests/gfx/TextureTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::asset {
namespace {

using test::TempDir;

class UiTextureCache : public test::TextureSettingsFixture {
protected:
    void SetUp() override { setTextureCacheDirectory(dir_ / "cache"); }

    std::filesystem::path image(const std::string& name, const ImageRgba8& pixels) {
        const std::filesystem::path path = dir_ / name;
        EXPECT_TRUE(writeImage(path, pixels));
        return path;
    }

    TempDir dir_;
};

TEST_F(UiTextureCache, KeysNeedACacheFolderAndAnImageExtension) {
    const std::filesystem::path png = image("icon.png", test::gradientImage(8, 8));
    EXPECT_NE(uiTextureKey(png, 0, {}), 0u);
    EXPECT_NE(uiTextureKey(png, 0, {}), uiTextureKey(png, 128, {})) << "the size cap counts";
    EXPECT_EQ(uiTextureKey(png, 0, {}) & 1, 1u);
    const std::filesystem::path upper = dir_.write("ICON.JPEG", "x");
    EXPECT_NE(uiTextureKey(upper, 0, {}), 0u);
    EXPECT_EQ(uiTextureKey(dir_.write("anim.gif", "x"), 0, {}), 0u);
    EXPECT_EQ(uiTextureKey(dir_ / "missing.png", 0, {}), 0u);
    EXPECT_NE(uiTextureKey(dir_ / "missing.png", 0, dir_.path()), 0u) << "portable keys";
    setTextureCacheDirectory({});
    EXPECT_EQ(uiTextureKey(png, 0, {}), 0u);
}

TEST_F(UiTextureCache, SmoothImagesBecomeBc7AndAreCached) {
    const std::filesystem::path path = image("panel.png", test::gradientImage(64, 48, 200));
    TextureData out;
    double psnr = 0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(compressToBc7(path, 0, out, &psnr));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_GE(psnr, 40.0);
    EXPECT_EQ(out.format, TextureFormat::Bc7);
    EXPECT_EQ(out.mipLevels, 7u);
    EXPECT_EQ(log.rfind("[UI] panel.png a BC7 (64x48, PSNR ", 0), 0u) << log;
    EXPECT_TRUE(ddsCacheExists(uiTextureKey(path, 0, {})));

    // The next call reads the entry: nothing is compressed or printed again.
    TextureData again;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(compressToBc7(path, 0, again));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(again.pixels, out.pixels);
}

TEST_F(UiTextureCache, FailedImagesGetASentinelAndAreSkippedAfterwards) {
    const std::filesystem::path path = image("noise.png", test::noiseImage(32, 32, 8, true));
    TextureData out;
    double psnr = 99;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(compressToBc7(path, 0, out, &psnr));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_LT(psnr, 40.0);
    EXPECT_GT(psnr, 0.0);
    EXPECT_NE(log.find("[UI] noise.png se queda en RGBA8 (PSNR "), std::string::npos) << log;
    EXPECT_NE(log.find(" dB < 40)"), std::string::npos) << log;

    std::filesystem::path sentinel = ddsCachePath(uiTextureKey(path, 0, {}));
    sentinel.replace_extension(".rgba");
    ASSERT_EQ(test::readAll(sentinel), std::vector<std::uint8_t>{'0'});

    // Skipped at once: no load, no compression, no line.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(compressToBc7(path, 0, out, &psnr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(psnr, 0.0);
}

TEST_F(UiTextureCache, TinyAndForeignImagesAreRefusedWithoutSentinel) {
    TextureData out;
    EXPECT_FALSE(compressToBc7(image("thin.png", test::gradientImage(3, 100)), 0, out));
    EXPECT_FALSE(compressToBc7(dir_.write("a.gif", "GIF89a"), 0, out));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cache"));
}

TEST_F(UiTextureCache, ReadOnlyCacheServesButNeverWrites) {
    const std::filesystem::path path = image("Assets/ui/logo.png", test::gradientImage(32, 32));
    TextureData out;
    setPortableRoot(dir_ / "Assets");
    EXPECT_FALSE(compressToBc7(path, 0, out));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cache"));

    // A shipped cache holds the entry under the portable key.
    setPortableRoot({});
    std::filesystem::path local;
    const std::uint64_t shipped = exportUiTextureCache(path, 0, dir_ / "Assets", local);
    ASSERT_NE(shipped, 0u);
    ASSERT_TRUE(std::filesystem::exists(local));
    EXPECT_EQ(local, ddsCachePath(uiTextureKey(path, 0, {})));
    std::filesystem::copy_file(local, ddsCachePath(shipped));

    setPortableRoot(dir_ / "Assets");
    ASSERT_TRUE(compressToBc7(path, 0, out));
    EXPECT_EQ(out.format, TextureFormat::Bc7);
}

TEST_F(UiTextureCache, ExportGivesNothingForImagesThatStayRgba) {
    std::filesystem::path local = "stale";
    EXPECT_EQ(exportUiTextureCache(image("n.png", test::noiseImage(16, 16, 2, true)), 0, {}, local),
              0u);
    EXPECT_TRUE(local.empty());
}

} // namespace
} // namespace quorlan::asset
