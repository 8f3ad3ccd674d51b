#include "GpuTestSupport.h"
#include "ImageReadBack.h"

#include "gfx/Compat.h"
#include "gfx/GpuMemoryCharge.h"
#include "gfx/PipelineBlocks.h"
#include "gfx/VulkanImage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::gfx {
namespace {

using test::GpuTest;
using test::HeadlessGpu;

using VulkanImageTest = GpuTest;

constexpr VkImageUsageFlags kUsage =
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

TEST_F(VulkanImageTest, ZeroAreaIsRefusedAndTheImageStaysUsable) {
    HeadlessGpu gpu;
    VulkanImage image;
    image.create(gpu.device, 8, 4, VK_FORMAT_R8G8B8A8_UNORM, kUsage, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                 VK_FORMAT_UNDEFINED, "Prueba");
    const VkImageView view = image.view();
    for (const auto& [w, h] : {std::pair{0u, 4u}, std::pair{8u, 0u}}) {
        try {
            image.create(gpu.device, w, h, VK_FORMAT_R8G8B8A8_UNORM, kUsage,
                         VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_FORMAT_UNDEFINED, nullptr);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No se puede crear una imagen de area 0.");
        }
    }
    EXPECT_EQ(image.view(), view);
    EXPECT_EQ(image.width(), 8u);
    EXPECT_EQ(compat::viewFormat(view), static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM));
}

TEST_F(VulkanImageTest, LayersViewsAndTheirRegistration) {
    HeadlessGpu gpu;
    const std::uint64_t before = gpuMemoryBytes(GpuMemoryKind::Images);
    struct Case {
        std::uint32_t layers;
        VkFormat viewFormat;
    };
    for (const Case c : {Case{1, VK_FORMAT_UNDEFINED}, Case{4, VK_FORMAT_UNDEFINED},
                         Case{1, VK_FORMAT_R8G8B8A8_SRGB}, Case{2, VK_FORMAT_R8G8B8A8_UNORM}}) {
        SCOPED_TRACE(c.layers);
        VulkanImage image;
        // An sRGB view of a unorm image needs the mutable-format flag, or validation objects.
        image.create(gpu.device, 16, 16, VK_FORMAT_R8G8B8A8_UNORM, kUsage,
                     VK_IMAGE_ASPECT_COLOR_BIT, c.layers, c.viewFormat, "Capas");
        EXPECT_EQ(image.layers(), c.layers);
        ASSERT_EQ(image.layerViews().size(), c.layers);
        const std::uint32_t mainFormat =
            c.viewFormat == VK_FORMAT_UNDEFINED ? VK_FORMAT_R8G8B8A8_UNORM : c.viewFormat;
        EXPECT_EQ(compat::viewFormat(image.view()), mainFormat);
        for (VkImageView layer : image.layerViews()) {
            EXPECT_EQ(compat::viewFormat(layer),
                      static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM));
        }
        EXPECT_EQ(image.charge().kind(), GpuMemoryKind::Images);
        EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Images), before + image.charge().bytes());
        const std::uint64_t charged = image.charge().bytes();
        EXPECT_GE(charged, 16u * 16u * 4u * c.layers);

        VulkanImage moved(std::move(image));
        EXPECT_EQ(image.image(), nullptr);
        EXPECT_EQ(image.layers(), 1u);
        EXPECT_EQ(moved.charge().bytes(), charged);
        moved.destroy();
        moved.destroy();
        EXPECT_EQ(moved.format(), VK_FORMAT_UNDEFINED);
        EXPECT_EQ(moved.width(), 0u);
        EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Images), before);
    }
}

TEST_F(VulkanImageTest, PipelineRecordsAreReplacedWhenCreatedAgain) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    // No bindings and no push constants still give a layout with one empty set.
    ComputePipeline compute;
    compute.create(gpu.device, {"empty.comp.spv", {}, 0});
    EXPECT_NE(compute.setLayout(), nullptr);
    EXPECT_NE(compute.layout(), nullptr);
    EXPECT_NE(compute.sampler(), nullptr);
    const std::uint32_t built = gpu.device.pipelinesBuilt;
    const VkDescriptorType types[] = {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
    compute.create(gpu.device, {"plain.comp.spv", types, 4});
    EXPECT_NE(compute.pipeline(), nullptr);
    EXPECT_EQ(gpu.device.pipelinesBuilt, built + 1);
    ComputePipeline other(std::move(compute));
    EXPECT_EQ(compute.pipeline(), nullptr);
    other.destroy();
    other.destroy();
    EXPECT_EQ(other.pipeline(), nullptr);
    try {
        compute.create(gpu.device, {"missing.comp.spv", {}, 0});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.comp.spv"), std::string::npos);
    }
    EXPECT_NE(compute.layout(), nullptr) << "what was built before the failure stays";
}

// Draws the gradient's tint (blue 1, alpha 0.6) over a target cleared to 0.5 grey with alpha
// 0.4, with each blend setting, and returns pixel (0, 0).
std::vector<int> blendedPixel(VulkanDevice& device, bool additive, bool alphaBlend) {
    VulkanImage target;
    target.create(device, 1, 1, VK_FORMAT_R8G8B8A8_UNORM,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                  VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_FORMAT_UNDEFINED, nullptr);
    FullscreenPipeline pipeline;
    FullscreenPipelineDesc desc;
    desc.shader = "gradient.frag.spv";
    desc.pushConstantSize = 16;
    desc.colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    desc.additive = additive;
    desc.alphaBlend = alphaBlend;
    pipeline.create(device, desc);
    test::submitAndWait(device, [&](vk::raii::CommandBuffer& cmd) {
        compat::imageBarrier(cmd, test::imageBarrier(
                                     target.image(), VK_IMAGE_LAYOUT_UNDEFINED,
                                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                     VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE,
                                     VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                                     VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT |
                                         VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT));
        VkRenderingAttachmentInfo color{};
        color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        color.imageView = target.view();
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        color.clearValue.color = {{0.5f, 0.5f, 0.5f, 0.4f}};
        VkRenderingInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        info.renderArea = {{0, 0}, {1, 1}};
        info.layerCount = 1;
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &color;
        compat::beginRendering(cmd, info);
        cmd.bindPipeline(vk::PipelineBindPoint::eGraphics, vk::Pipeline(pipeline.pipeline()));
        cmd.setViewport(0, vk::Viewport(0, 0, 1, 1, 0, 1));
        cmd.setScissor(0, vk::Rect2D({0, 0}, {1, 1}));
        const float tint[4] = {0, 0, 1, 0.6f};
        cmd.pushConstants<float>(vk::PipelineLayout(pipeline.layout()),
                                 vk::ShaderStageFlagBits::eFragment, 0, tint);
        cmd.draw(3, 1, 0, 0);
        compat::endRendering(cmd);
    });
    const std::vector<std::uint8_t> p = test::copyLevel(
        device, target.image(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, 1,
        1, 0);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(VulkanImageTest, FullscreenBlendSettings) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    // The gradient writes (0, 0, 1, 0.6) at pixel (0, 0); the target holds 128/255 and 0.4.
    EXPECT_EQ(blendedPixel(gpu.device, false, false), (std::vector<int>{0, 0, 255, 153}));
    EXPECT_EQ(blendedPixel(gpu.device, true, false), (std::vector<int>{128, 128, 255, 255}));
    // Alpha blending wins and keeps the target's alpha.
    EXPECT_EQ(blendedPixel(gpu.device, true, true), (std::vector<int>{51, 51, 204, 102}));
    EXPECT_EQ(blendedPixel(gpu.device, false, true), (std::vector<int>{51, 51, 204, 102}));
}

} // namespace
} // namespace quorlan::gfx
