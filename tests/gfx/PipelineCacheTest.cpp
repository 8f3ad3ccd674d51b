#include "GpuTestSupport.h"

#include "gfx/PipelineCacheFile.h"
#include "gfx/ShaderFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorlan::gfx {
namespace {

using test::GpuTest;
using test::hasLine;
using test::HeadlessGpu;

constexpr std::uint32_t kVendor = 0x10DE;
constexpr std::uint32_t kDevice = 0x2204;
constexpr std::array<std::uint8_t, 16> kUuid = {1, 2,  3,  4,  5,  6,  7,  8,
                                                9, 10, 11, 12, 13, 14, 15, 16};

void putLe32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::vector<std::uint8_t> blob(std::size_t size, std::uint32_t headerSize = 32,
                               std::uint32_t version = 1, std::uint32_t vendor = kVendor,
                               std::uint32_t device = kDevice,
                               std::array<std::uint8_t, 16> uuid = kUuid) {
    std::vector<std::uint8_t> data(size, 0xAB);
    if (size >= 32) {
        putLe32(data, 0, headerSize);
        putLe32(data, 4, version);
        putLe32(data, 8, vendor);
        putLe32(data, 12, device);
        std::copy(uuid.begin(), uuid.end(), data.begin() + 16);
    }
    return data;
}

TEST(PipelineCacheFile, HeaderCheck) {
    std::array<std::uint8_t, 16> otherUuid = kUuid;
    otherUuid[15] = 0;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        bool accepted;
    };
    const Case cases[] = {
        {"33 bytes, right header", blob(33), true},
        {"a big header is fine", blob(100, 48), true},
        {"exactly 32 bytes", blob(32), false},
        {"empty", {}, false},
        {"header size 31", blob(64, 31), false},
        {"header version 2", blob(64, 32, 2), false},
        {"other vendor", blob(64, 32, 1, 0x1002), false},
        {"other device", blob(64, 32, 1, kVendor, 0x2205), false},
        {"other driver", blob(64, 32, 1, kVendor, kDevice, otherUuid), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pipelineCacheRejection(c.data, kVendor, kDevice, kUuid) == nullptr, c.accepted)
            << c.name;
    }
}

TEST(PipelineCacheFile, LivesInTheUsersPrivateCacheFolder) {
    quorlan::test::TempDir dir;
    quorlan::test::ScopedEnv cache("XDG_CACHE_HOME", dir.path().string());
    EXPECT_EQ(pipelineCacheFile("Velbrook"), dir / "Quorlan/ShaderCache/Velbrook.bin");
    EXPECT_EQ(pipelineCacheFile(""), dir / "Quorlan/ShaderCache/Quorlan.bin");
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

std::vector<std::string> loadCapturing(VulkanDevice& device, const std::filesystem::path& path) {
    testing::internal::CaptureStdout();
    device.loadPipelineCache(path);
    return test::lines(testing::internal::GetCapturedStdout());
}

using PipelineCacheTest = GpuTest;

TEST_F(PipelineCacheTest, FirstRunIsNewSecondRunLoadsOrSaysWhyNot) {
    quorlan::test::TempDir dir;
    const std::filesystem::path file = dir / "Quorlan/ShaderCache/Velbrook.bin";
    std::vector<std::uint8_t> saved;
    {
        HeadlessGpu gpu;
        const std::vector<std::string> out = loadCapturing(gpu.device, file);
        EXPECT_TRUE(hasLine(out, "[Vulkan] Cache de pipelines: nueva (se compilan los shaders)"));
        EXPECT_EQ(out.size(), 1u) << "no reason is given when there was no file";
        EXPECT_EQ(test::runFill(gpu.device, loadShader(gpu.device, "fill.comp.spv"), 8).size(), 8u);
        gpu.device.savePipelineCache();
        ASSERT_TRUE(std::filesystem::exists(file)) << "the missing folders are made";
        EXPECT_FALSE(std::filesystem::exists(dir / "Quorlan/ShaderCache/Velbrook.bin.tmp"));
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    HeadlessGpu gpu;
    const std::vector<std::string> out = loadCapturing(gpu.device, file);
    std::cout << "lavapipe wrote " << saved.size() << " bytes of pipeline cache\n";
    if (saved.size() > 32) {
        EXPECT_TRUE(hasLine(out, "[Vulkan] Cache de pipelines: cargada"));
    } else {
        EXPECT_TRUE(hasLine(out, "[Vulkan] Cache de pipelines: nueva (se compilan los shaders)"));
        EXPECT_TRUE(hasLine(out, "[Vulkan] Cache de pipelines descartada (" + file.string() +
                                     "): demasiado corta (sin pipelines tras la cabecera)"));
    }
}

TEST_F(PipelineCacheTest, SyntheticFilesReachTheDriverOnlyWithThisGpusHeader) {
    HeadlessGpu gpu;
    const vk::PhysicalDeviceProperties properties = gpu.device.physicalDevice->getProperties();
    std::array<std::uint8_t, 16> uuid{};
    std::copy(properties.pipelineCacheUUID.begin(), properties.pipelineCacheUUID.end(),
              uuid.begin());
    quorlan::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* reason; // null: handed to the driver
    };
    const Case cases[] = {
        {"other GPU", blob(64, 32, 1, properties.vendorID + 1, properties.deviceID, uuid),
         "es de otra GPU"},
        {"header version 2", blob(64, 32, 2, properties.vendorID, properties.deviceID, uuid),
         "version de cabecera desconocida"},
        {"this GPU, 33 bytes", blob(33, 32, 1, properties.vendorID, properties.deviceID, uuid),
         nullptr},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / (std::string(c.name) + ".bin");
        writeFile(file, c.data);
        const std::vector<std::string> out = loadCapturing(gpu.device, file);
        if (c.reason != nullptr) {
            EXPECT_TRUE(
                hasLine(out, "[Vulkan] Cache de pipelines: nueva (se compilan los shaders)"))
                << c.name;
            EXPECT_TRUE(hasLine(out, "[Vulkan] Cache de pipelines descartada (" + file.string() +
                                         "): " + c.reason))
                << c.name;
        } else {
            // The driver decides about its own data; either way there is a cache to build with.
            EXPECT_TRUE(
                hasLine(out, "[Vulkan] Cache de pipelines: cargada") ||
                hasLine(out, "[Vulkan] Cache de pipelines: nueva (se compilan los shaders)"))
                << c.name;
        }
        EXPECT_NE(gpu.device.pipelineCacheObject, nullptr) << c.name;
    }
    // A refused file is overwritten by the next save.
    const std::filesystem::path foreign = dir / "other GPU.bin";
    gpu.device.loadPipelineCache(foreign);
    gpu.device.savePipelineCache();
    std::ifstream in(foreign, std::ios::binary);
    const std::vector<std::uint8_t> rewritten(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(pipelineCacheRejection(rewritten, properties.vendorID, properties.deviceID, uuid) ==
                      nullptr ||
                  rewritten.size() <= 32,
              true);
    ASSERT_GE(rewritten.size(), 16u);
    EXPECT_EQ(rewritten[8] | rewritten[9] << 8, static_cast<int>(properties.vendorID & 0xFFFF));
}

TEST_F(PipelineCacheTest, SavingBeforeLoadingDoesNothing) {
    HeadlessGpu gpu;
    gpu.device.savePipelineCache();
    EXPECT_TRUE(gpu.device.pipelineCachePath.empty());
}

TEST_F(PipelineCacheTest, EachBuildCountsAndReportsProgress) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    std::vector<std::uint32_t> reported;
    gpu.device.pipelineProgress = [&](std::uint32_t count) { reported.push_back(count); };
    const std::uint32_t before = gpu.device.pipelinesBuilt;
    for (int i = 0; i < 10; ++i) {
        gpu.device.pipelineCache();
    }
    EXPECT_EQ(gpu.device.pipelinesBuilt, before + 10);
    ASSERT_EQ(reported.size(), 10u);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(reported[i], before + i + 1);
    }
}

TEST_F(PipelineCacheTest, ShutdownSavesTheCache) {
    quorlan::test::TempDir dir;
    const std::filesystem::path file = dir / "ShaderCache/game.bin";
    {
        HeadlessGpu gpu;
        gpu.device.loadPipelineCache(file);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
} // namespace quorlan::gfx
