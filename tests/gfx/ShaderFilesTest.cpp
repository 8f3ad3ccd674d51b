#include "GpuTestSupport.h"

#include "gfx/Compat.h"
#include "gfx/GpuAllocator.h"
#include "gfx/ShaderFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorlan::gfx {
namespace {

using test::GpuTest;
using test::HeadlessGpu;

using ShaderFilesTest = GpuTest;

TEST(ShaderFiles, FolderBesideTheProgram) {
    const std::filesystem::path folder = shaderDirectory();
    EXPECT_EQ(folder.filename(), "shaders");
    EXPECT_TRUE(std::filesystem::exists(folder / "fill.comp.spv")) << folder;
}

TEST(ShaderFiles, CompatibilityVariantsWinFileByFile) {
    quorlan::test::TempDir dir;
    dir.write("a.spv", "1234");
    dir.write("compat/a.spv", "5678");
    dir.write("b.spv", "1234");
    struct Case {
        const char* name;
        const char* file;
        bool compatibility;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"variant in compatibility mode", "a.spv", true, dir / "compat/a.spv"},
        {"no variant: the standard file", "b.spv", true, dir / "b.spv"},
        {"full mode never looks", "a.spv", false, dir / "a.spv"},
        {"missing everywhere: the standard path", "c.spv", true, dir / "c.spv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shaderPath(dir.path(), c.file, c.compatibility), c.expected) << c.name;
    }
}

TEST_F(ShaderFilesTest, LavapipeRunsTheCompatibilityVariant) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    ASSERT_TRUE(compat::features().compatibilityMode);
    const std::vector<std::uint32_t> variant =
        test::runFill(gpu.device, loadShader(gpu.device, "fill.comp.spv"), 100);
    EXPECT_EQ(variant, std::vector<std::uint32_t>(100, 2u));
    const std::vector<std::uint32_t> plain =
        test::runFill(gpu.device, loadShader(gpu.device, "plain.comp.spv"), 70);
    EXPECT_EQ(plain, std::vector<std::uint32_t>(70, 3u));
    EXPECT_EQ(gpu.device.pipelinesBuilt, 2u);
}

TEST_F(ShaderFilesTest, BadFilesAreRefusedWithTheirPath) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    dir.write("six.spv", "123456");
    dir.write("empty.spv", "");
    struct Case {
        const char* name;
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"six bytes", "six.spv",
         "SPIR-V invalido (tamano no multiplo de 4): " + (dir / "six.spv").string()},
        {"empty", "empty.spv",
         "SPIR-V invalido (tamano no multiplo de 4): " + (dir / "empty.spv").string()},
        {"missing", "missing.spv",
         "No se pudo abrir el shader: " + (dir / "missing.spv").string() +
             "\nCompila el objetivo 'shaders' o reconfigura CMake."},
    };
    for (const Case& c : cases) {
        try {
            loadShaderFrom(gpu.device, dir.path(), c.file);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}

} // namespace
} // namespace quorlan::gfx
