#include "GpuTestSupport.h"
#include "ImageReadBack.h"

#include "gfx/Compat.h"
#include "gfx/PipelineBlocks.h"
#include "gfx/ShaderFiles.h"
#include "gfx/VulkanImage.h"
#include "gfx/VulkanTexture.h"
#include "gfx/detail/CompatScope.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::gfx {
namespace {

using quorlan::test::ScopedEnv;
using test::GpuTest;
using test::HeadlessGpu;

class CompatTest : public GpuTest {
protected:
    ScopedEnv sync_{"QUORLAN_VK_SYNC_VALIDATION", "1"};
};

std::uint64_t ops(std::uint64_t load, std::uint64_t store, std::uint64_t stencilLoad,
                  std::uint64_t stencilStore) {
    return load << 48 | store << 32 | stencilLoad << 16 | stencilStore;
}

TEST(CompatKeys, RenderPassKeyWords) {
    using Words = std::vector<std::uint64_t>;
    compat::RenderPassKey none;
    EXPECT_EQ(compat::renderPassKeyWords(none), (Words{1, 0, 0, ops(2, 0, 2, 1), 0}));

    compat::RenderPassKey twoColours;
    twoColours.colors.push_back({VK_FORMAT_R8G8B8A8_UNORM, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                 VK_ATTACHMENT_STORE_OP_STORE, 2, 1,
                                 VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    twoColours.colors.push_back({}); // a slot without attachment
    twoColours.depthFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;
    twoColours.depthLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    twoColours.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    twoColours.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
    twoColours.depthLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    twoColours.samples = 4;
    EXPECT_EQ(compat::renderPassKeyWords(twoColours),
              (Words{4, 2, 37, ops(1, 0, 2, 1), 2, 0, ops(2, 0, 2, 1), 0, 130, ops(0, 0, 1, 0),
                     3}));

    // Keys differ exactly where the render passes would.
    compat::RenderPassKey otherLayout = twoColours;
    otherLayout.colors[0].layout = VK_IMAGE_LAYOUT_GENERAL;
    EXPECT_NE(compat::renderPassKeyWords(otherLayout), compat::renderPassKeyWords(twoColours));
    compat::RenderPassKey noSlot = twoColours;
    noSlot.colors.pop_back();
    EXPECT_LT(compat::renderPassKeyWords(noSlot), compat::renderPassKeyWords(twoColours));
}

TEST(CompatKeys, LayoutsOnlySynchronization2KnowsBecomeClassicOnes) {
    struct Case {
        VkImageLayout layout;
        bool depth;
        VkImageLayout expected;
    };
    const Case cases[] = {
        {VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, false, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        {VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, true,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, false, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, true, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {VK_IMAGE_LAYOUT_UNDEFINED, false, VK_IMAGE_LAYOUT_UNDEFINED},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, false, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, true, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL},
        {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, false, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compat::legacyLayout(c.layout, c.depth), static_cast<std::uint32_t>(c.expected))
            << c.layout << (c.depth ? " depth" : " colour");
    }
}

VkRenderingAttachmentInfo colorAttachment(VkImageView view, VkImageLayout layout,
                                          VkAttachmentLoadOp load, float r, float g, float b,
                                          float a) {
    VkRenderingAttachmentInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    info.imageView = view;
    info.imageLayout = layout;
    info.loadOp = load;
    info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    info.clearValue.color = {{r, g, b, a}};
    return info;
}

VkRenderingInfo renderingInfo(const VkRenderingAttachmentInfo* colors, std::uint32_t count,
                              VkRect2D area) {
    VkRenderingInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    info.renderArea = area;
    info.layerCount = 1;
    info.colorAttachmentCount = count;
    info.pColorAttachments = colors;
    return info;
}


VkImageView fakeView(std::uintptr_t n) {
    return reinterpret_cast<VkImageView>(std::uintptr_t{0x7E57000000} + n);
}

TEST(CompatKeys, EmulatedScopesTakeFormatsFromTheRegistry) {
    compat::registerView(fakeView(1), VK_FORMAT_R8G8B8A8_UNORM);
    compat::registerView(fakeView(2), VK_FORMAT_R16G16B16A16_SFLOAT);
    compat::registerView(fakeView(3), VK_FORMAT_D24_UNORM_S8_UINT);
    compat::registerView(fakeView(4), VK_FORMAT_D32_SFLOAT);
    compat::registerView(fakeView(5), VK_FORMAT_S8_UINT);

    // Two colour targets around an empty slot, depth and stencil on one D24S8 view.
    const VkRenderingAttachmentInfo colors[3] = {
        colorAttachment(fakeView(1), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                        VK_ATTACHMENT_LOAD_OP_CLEAR, 1, 0, 0, 1),
        colorAttachment(nullptr, VK_IMAGE_LAYOUT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_CLEAR, 0, 0, 0,
                        0),
        colorAttachment(fakeView(2), VK_IMAGE_LAYOUT_GENERAL, VK_ATTACHMENT_LOAD_OP_LOAD, 0, 1, 0,
                        1)};
    VkRenderingAttachmentInfo depth = colorAttachment(
        fakeView(3), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, VK_ATTACHMENT_LOAD_OP_CLEAR, 0, 0, 0, 0);
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.clearValue.depthStencil = {0.5f, 0};
    VkRenderingAttachmentInfo stencil = depth;
    stencil.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    stencil.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    stencil.clearValue.depthStencil = {0.0f, 7};
    VkRenderingInfo info = renderingInfo(colors, 3, {{0, 0}, {8, 8}});
    info.pDepthAttachment = &depth;
    info.pStencilAttachment = &stencil;

    const compat::detail::EmulatedScope classic = compat::detail::emulatedScope(info, true);
    ASSERT_EQ(classic.key.colors.size(), 3u);
    EXPECT_EQ(classic.key.colors[0].format, static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(classic.key.colors[0].layout,
              static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
    EXPECT_EQ(classic.key.colors[1].format, 0u);
    EXPECT_EQ(classic.key.colors[2].loadOp, static_cast<std::uint32_t>(VK_ATTACHMENT_LOAD_OP_LOAD));
    EXPECT_EQ(classic.key.colors[2].layout, static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_GENERAL));
    EXPECT_EQ(classic.key.depthFormat, static_cast<std::uint32_t>(VK_FORMAT_D24_UNORM_S8_UINT));
    EXPECT_EQ(classic.key.depthLayout,
              static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL));
    EXPECT_EQ(classic.key.depthLoadOp, static_cast<std::uint32_t>(VK_ATTACHMENT_LOAD_OP_CLEAR));
    EXPECT_EQ(classic.key.depthStoreOp,
              static_cast<std::uint32_t>(VK_ATTACHMENT_STORE_OP_DONT_CARE));
    EXPECT_EQ(classic.key.stencilLoadOp, static_cast<std::uint32_t>(VK_ATTACHMENT_LOAD_OP_LOAD));
    EXPECT_EQ(classic.key.stencilStoreOp,
              static_cast<std::uint32_t>(VK_ATTACHMENT_STORE_OP_STORE));
    EXPECT_EQ(classic.views, (std::vector<VkImageView>{fakeView(1), fakeView(2), fakeView(3)}));
    ASSERT_EQ(classic.clears.size(), 3u);
    EXPECT_EQ(classic.clears[2].depthStencil.depth, 0.5f);
    EXPECT_EQ(classic.clears[2].depthStencil.stencil, 7u);

    // With synchronization2 its layouts stay as they are.
    const compat::detail::EmulatedScope native = compat::detail::emulatedScope(info, false);
    EXPECT_EQ(native.key.colors[0].layout,
              static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL));
    EXPECT_EQ(native.key.depthLayout,
              static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL));

    // A depth format without stencil ignores the stencil attachment's operations.
    depth.imageView = fakeView(4);
    const compat::detail::EmulatedScope noStencil = compat::detail::emulatedScope(info, true);
    EXPECT_EQ(noStencil.key.stencilLoadOp, 2u);
    EXPECT_EQ(noStencil.key.stencilStoreOp, 1u);
    EXPECT_EQ(noStencil.views.back(), fakeView(4));

    // A stencil attachment alone: its format, and depth is not stored.
    info.pDepthAttachment = nullptr;
    stencil.imageView = fakeView(5);
    info.colorAttachmentCount = 0;
    const compat::detail::EmulatedScope stencilOnly = compat::detail::emulatedScope(info, true);
    EXPECT_TRUE(stencilOnly.key.colors.empty());
    EXPECT_EQ(stencilOnly.key.depthFormat, static_cast<std::uint32_t>(VK_FORMAT_S8_UINT));
    EXPECT_EQ(stencilOnly.key.depthLoadOp, 2u);
    EXPECT_EQ(stencilOnly.key.depthStoreOp, 1u);
    EXPECT_EQ(stencilOnly.key.stencilLoadOp,
              static_cast<std::uint32_t>(VK_ATTACHMENT_LOAD_OP_LOAD));
    EXPECT_EQ(stencilOnly.clears.back().depthStencil.stencil, 7u);

    // An unregistered view refuses the whole scope.
    stencil.imageView = fakeView(99);
    EXPECT_THROW(compat::detail::emulatedScope(info, true), std::runtime_error);
}
void toAttachment(const vk::raii::CommandBuffer& cmd, const VulkanImage& image) {
    compat::imageBarrier(cmd, test::imageBarrier(image.image(), VK_IMAGE_LAYOUT_UNDEFINED,
                                                VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                                                VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE,
                                                VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                                                VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT));
}

constexpr VkImageUsageFlags kTargetUsage =
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

// Clears a 32x32 target and draws the gradient into its middle 16x16, all in the
// synchronization2 style (the attachment-optimal layout included), then reads it back.
std::vector<std::uint8_t> clearAndDraw(bool emulate, std::size_t& renderPasses) {
    ScopedEnv compatibility("QUORLAN_VK_COMPAT", emulate ? "1" : std::optional<std::string>());
    ScopedEnv emulation("QUORLAN_VK_EMULATE", emulate ? "1" : std::optional<std::string>());
    HeadlessGpu gpu;
    EXPECT_EQ(compat::features().dynamicRendering, !emulate);
    EXPECT_EQ(compat::features().synchronization2, !emulate);
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");

    VulkanImage target;
    target.create(gpu.device, 32, 32, VK_FORMAT_R8G8B8A8_UNORM, kTargetUsage,
                  VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_FORMAT_UNDEFINED, "Prueba.Color");
    FullscreenPipeline pipeline;
    FullscreenPipelineDesc desc;
    desc.shader = "gradient.frag.spv";
    desc.pushConstantSize = 16;
    desc.colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    pipeline.create(gpu.device, desc);

    test::submitAndWait(gpu.device, [&](vk::raii::CommandBuffer& cmd) {
        toAttachment(cmd, target);
        const VkRenderingAttachmentInfo color =
            colorAttachment(target.view(), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                            VK_ATTACHMENT_LOAD_OP_CLEAR, 0.2f, 0.4f, 0.6f, 1.0f);
        compat::beginRendering(cmd, renderingInfo(&color, 1, {{0, 0}, {32, 32}}));
        cmd.bindPipeline(vk::PipelineBindPoint::eGraphics, vk::Pipeline(pipeline.pipeline()));
        cmd.setViewport(0, vk::Viewport(8, 8, 16, 16, 0, 1));
        cmd.setScissor(0, vk::Rect2D({8, 8}, {16, 16}));
        const float tint[4] = {0, 0, 1, 0.6f};
        cmd.pushConstants<float>(vk::PipelineLayout(pipeline.layout()),
                                 vk::ShaderStageFlagBits::eFragment, 0, tint);
        cmd.draw(3, 1, 0, 0);
        compat::endRendering(cmd);
    });
    renderPasses = compat::cachedRenderPasses();
    return test::copyLevel(gpu.device, target.image(), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                           VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                           VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, 32, 32, 0);
}

TEST_F(CompatTest, EmulatedScopesBarriersAndPipelinesDrawTheSamePixels) {
    std::size_t nativePasses = 0;
    std::size_t emulatedPasses = 0;
    const std::vector<std::uint8_t> native = clearAndDraw(false, nativePasses);
    const std::vector<std::uint8_t> emulated = clearAndDraw(true, emulatedPasses);
    EXPECT_EQ(nativePasses, 0u);
    // The pipeline's pass and the scope's (other operations and layout).
    EXPECT_EQ(emulatedPasses, 2u);
    ASSERT_EQ(native.size(), 32u * 32u * 4u);
    EXPECT_TRUE(native == emulated);
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = &emulated[(y * 32 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{51, 102, 153, 255}));   // cleared
    EXPECT_EQ(pixel(31, 31), (std::vector<int>{51, 102, 153, 255})); // cleared
    EXPECT_EQ(pixel(8, 8), (std::vector<int>{64, 64, 255, 153}));    // drawn
    EXPECT_EQ(pixel(20, 10), (std::vector<int>{160, 80, 255, 153})); // drawn
}

class EmulatedCompatTest : public CompatTest {
protected:
    ScopedEnv compat_{"QUORLAN_VK_COMPAT", "1"};
    ScopedEnv emulate_{"QUORLAN_VK_EMULATE", "1"};
};

TEST_F(EmulatedCompatTest, RenderPassesFollowFormatsFramebuffersFollowViews) {
    HeadlessGpu gpu;
    ASSERT_FALSE(compat::features().dynamicRendering);
    VulkanImage a;
    VulkanImage b;
    VulkanImage wide;
    a.create(gpu.device, 64, 64, VK_FORMAT_R8G8B8A8_UNORM, kTargetUsage, VK_IMAGE_ASPECT_COLOR_BIT,
             1, VK_FORMAT_UNDEFINED, nullptr);
    b.create(gpu.device, 64, 64, VK_FORMAT_R8G8B8A8_UNORM, kTargetUsage, VK_IMAGE_ASPECT_COLOR_BIT,
             1, VK_FORMAT_UNDEFINED, nullptr);
    // Sized for a render area at (16, 16) of 100x50: the framebuffer must be 116x66.
    wide.create(gpu.device, 116, 66, VK_FORMAT_R8G8B8A8_UNORM, kTargetUsage,
                VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_FORMAT_UNDEFINED, nullptr);

    test::submitAndWait(gpu.device, [&](vk::raii::CommandBuffer& cmd) {
        for (const VulkanImage* image : {&a, &b, &wide}) {
            toAttachment(cmd, *image);
        }
        for (const VulkanImage* image : {&a, &b}) {
            const VkRenderingAttachmentInfo color =
                colorAttachment(image->view(), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                                VK_ATTACHMENT_LOAD_OP_CLEAR, 1, 0, 0, 1);
            compat::beginRendering(cmd, renderingInfo(&color, 1, {{0, 0}, {64, 64}}));
            compat::endRendering(cmd);
        }
        EXPECT_EQ(compat::cachedRenderPasses(), 1u);
        EXPECT_EQ(compat::cachedFramebuffers(), 2u);

        // A slot without view between two targets: an unused reference, the next slot's
        // attachment is the second one.
        const VkRenderingAttachmentInfo slots[3] = {
            colorAttachment(a.view(), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                            VK_ATTACHMENT_LOAD_OP_LOAD, 0, 0, 0, 0),
            colorAttachment(nullptr, VK_IMAGE_LAYOUT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                            0, 0, 0, 0),
            colorAttachment(b.view(), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                            VK_ATTACHMENT_LOAD_OP_CLEAR, 0, 1, 0, 1)};
        compat::beginRendering(cmd, renderingInfo(slots, 3, {{0, 0}, {64, 64}}));
        compat::endRendering(cmd);

        const VkRenderingAttachmentInfo offset =
            colorAttachment(wide.view(), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                            VK_ATTACHMENT_LOAD_OP_CLEAR, 0, 0, 1, 1);
        compat::beginRendering(cmd, renderingInfo(&offset, 1, {{16, 16}, {100, 50}}));
        compat::endRendering(cmd);
    });
    EXPECT_EQ(compat::cachedRenderPasses(), 2u);
    EXPECT_EQ(compat::cachedFramebuffers(), 4u);

    // A view made again under the same handle drops exactly the framebuffers holding it.
    compat::registerView(a.view(), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(compat::cachedFramebuffers(), 2u);
    EXPECT_EQ(compat::cachedRenderPasses(), 2u);
    compat::registerView(wide.view(), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(compat::cachedFramebuffers(), 1u);
    for (VulkanImage* image : {&a, &b, &wide}) {
        image->destroy();
    }
    gpu.device.destroy();
    EXPECT_EQ(compat::cachedRenderPasses(), 0u);
    EXPECT_EQ(compat::cachedFramebuffers(), 0u);
}

TEST_F(EmulatedCompatTest, AnUnregisteredViewIsRefusedBeforeAnythingIsRecorded) {
    HeadlessGpu gpu;
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    VulkanTexture texture; // sampled only: never registered as a render target
    texture.create(gpu.device, 1, 1, pixel);
    test::submitAndWait(gpu.device, [&](vk::raii::CommandBuffer& cmd) {
        const VkRenderingAttachmentInfo color =
            colorAttachment(texture.view(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                            VK_ATTACHMENT_LOAD_OP_CLEAR, 0, 0, 0, 0);
        try {
            compat::beginRendering(cmd, renderingInfo(&color, 1, {{0, 0}, {1, 1}}));
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(),
                         "[Vulkan] Vista sin registrar como destino de render (compat::registerView)");
        }
        // Nothing is open: a new scope may begin, and the buffer ends cleanly.
        EXPECT_EQ(compat::cachedRenderPasses(), 0u);
    });
}

TEST_F(EmulatedCompatTest, PipelinesAndTheUiGetRenderPassesOfTheirFormats) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    const VkRenderPass ui = compat::uiRenderPass({VK_FORMAT_B8G8R8A8_UNORM}, 0);
    ASSERT_NE(ui, nullptr);
    compat::RenderPassKey key;
    key.colors.push_back({VK_FORMAT_B8G8R8A8_UNORM});
    EXPECT_EQ(compat::renderPassFor(key), ui);
    EXPECT_EQ(compat::uiRenderPass({VK_FORMAT_B8G8R8A8_UNORM}, 0), ui);

    // A full-screen pipeline is described for dynamic rendering only.
    FullscreenPipeline pipeline;
    FullscreenPipelineDesc desc;
    desc.shader = "gradient.frag.spv";
    desc.pushConstantSize = 16;
    desc.colorFormat = VK_FORMAT_B8G8R8A8_UNORM;
    pipeline.create(gpu.device, desc);
    EXPECT_NE(pipeline.pipeline(), nullptr);
    EXPECT_EQ(compat::cachedRenderPasses(), 1u) << "same formats as the UI's";
}

// Builds the gradient pipeline by hand with `chain` as the create info's extension chain, which
// must hold the rendering record for `format`.
vk::raii::Pipeline gradientPipeline(VulkanDevice& device, VkGraphicsPipelineCreateInfo& info,
                                    const vk::raii::PipelineLayout& layout) {
    const vk::raii::ShaderModule vertex = loadShader(device, "lighting.vert.spv");
    const vk::raii::ShaderModule fragment = loadShader(device, "gradient.frag.spv");
    const vk::PipelineShaderStageCreateInfo stages[2] = {
        {{}, vk::ShaderStageFlagBits::eVertex, *vertex, "main"},
        {{}, vk::ShaderStageFlagBits::eFragment, *fragment, "main"}};
    const vk::PipelineVertexInputStateCreateInfo vertexInput;
    const vk::PipelineInputAssemblyStateCreateInfo assembly({},
                                                            vk::PrimitiveTopology::eTriangleList);
    const vk::PipelineViewportStateCreateInfo viewport({}, 1, nullptr, 1, nullptr);
    vk::PipelineRasterizationStateCreateInfo raster;
    raster.lineWidth = 1.0f;
    const vk::PipelineMultisampleStateCreateInfo multisample;
    vk::PipelineColorBlendAttachmentState attachment;
    attachment.colorWriteMask = vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                                vk::ColorComponentFlagBits::eB | vk::ColorComponentFlagBits::eA;
    const vk::PipelineColorBlendStateCreateInfo blend({}, false, vk::LogicOp::eCopy, attachment);
    const vk::DynamicState dynamicStates[2] = {vk::DynamicState::eViewport,
                                               vk::DynamicState::eScissor};
    const vk::PipelineDynamicStateCreateInfo dynamic({}, dynamicStates);
    info.stageCount = 2;
    info.pStages = reinterpret_cast<const VkPipelineShaderStageCreateInfo*>(stages);
    info.pVertexInputState =
        reinterpret_cast<const VkPipelineVertexInputStateCreateInfo*>(&vertexInput);
    info.pInputAssemblyState =
        reinterpret_cast<const VkPipelineInputAssemblyStateCreateInfo*>(&assembly);
    info.pViewportState = reinterpret_cast<const VkPipelineViewportStateCreateInfo*>(&viewport);
    info.pRasterizationState =
        reinterpret_cast<const VkPipelineRasterizationStateCreateInfo*>(&raster);
    info.pMultisampleState =
        reinterpret_cast<const VkPipelineMultisampleStateCreateInfo*>(&multisample);
    info.pColorBlendState = reinterpret_cast<const VkPipelineColorBlendStateCreateInfo*>(&blend);
    info.pDynamicState = reinterpret_cast<const VkPipelineDynamicStateCreateInfo*>(&dynamic);
    info.layout = static_cast<VkPipelineLayout>(*layout);
    info.basePipelineIndex = -1;
    return compat::createGraphicsPipeline(device, info, "Prueba.Degradado");
}

TEST_F(EmulatedCompatTest, PipelineCreationTakesTheRenderingRecordOutOfTheChain) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    const vk::PushConstantRange range(vk::ShaderStageFlagBits::eFragment, 0, 16);
    const vk::raii::PipelineLayout layout(*gpu.device.device,
                                          vk::PipelineLayoutCreateInfo({}, {}, range));
    const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &format;

    // Second in the chain: unlinked for the creation only.
    VkPipelineCreationFeedback whole{};
    VkPipelineCreationFeedbackCreateInfo feedback{};
    feedback.sType = VK_STRUCTURE_TYPE_PIPELINE_CREATION_FEEDBACK_CREATE_INFO;
    feedback.pPipelineCreationFeedback = &whole;
    feedback.pNext = &rendering;
    VkGraphicsPipelineCreateInfo second{};
    second.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    second.pNext = &feedback;
    const vk::raii::Pipeline a = gradientPipeline(gpu.device, second, layout);
    EXPECT_NE(second.renderPass, nullptr);
    EXPECT_EQ(second.subpass, 0u);
    EXPECT_EQ(second.pNext, &feedback);
    EXPECT_EQ(feedback.pNext, &rendering);

    // First in the chain: the caller's chain starts after it from now on.
    rendering.pNext = &feedback;
    feedback.pNext = nullptr;
    VkGraphicsPipelineCreateInfo first{};
    first.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    first.pNext = &rendering;
    const vk::raii::Pipeline b = gradientPipeline(gpu.device, first, layout);
    EXPECT_EQ(first.renderPass, second.renderPass);
    EXPECT_EQ(first.pNext, &feedback);
    EXPECT_EQ(compat::cachedRenderPasses(), 1u);
}

TEST_F(CompatTest, NativeDynamicRenderingNeedsNoRenderPass) {
    HeadlessGpu gpu;
    ASSERT_TRUE(compat::features().dynamicRendering);
    EXPECT_EQ(compat::uiRenderPass({VK_FORMAT_B8G8R8A8_UNORM}, 0), nullptr);
    VulkanImage target;
    target.create(gpu.device, 4, 4, VK_FORMAT_R8G8B8A8_UNORM, kTargetUsage,
                  VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_FORMAT_UNDEFINED, nullptr);
    test::submitAndWait(gpu.device, [&](vk::raii::CommandBuffer& cmd) {
        toAttachment(cmd, target);
        const VkRenderingAttachmentInfo color =
            colorAttachment(target.view(), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                            VK_ATTACHMENT_LOAD_OP_CLEAR, 0, 0, 0, 0);
        compat::beginRendering(cmd, renderingInfo(&color, 1, {{0, 0}, {4, 4}}));
        compat::endRendering(cmd);
    });
    EXPECT_EQ(compat::cachedRenderPasses(), 0u);
    EXPECT_EQ(compat::cachedFramebuffers(), 0u);
}

} // namespace
} // namespace quorlan::gfx
