#include "GpuTestSupport.h"

#include "gfx/Compat.h"
#include "gfx/GpuAllocator.h"
#include "gfx/VulkanSwapchain.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace quorlan::gfx {
namespace {

using test::GpuTest;
using test::hasLine;
using test::HeadlessGpu;

VkSurfaceCapabilitiesKHR capabilities(std::uint32_t minImages, std::uint32_t maxImages) {
    VkSurfaceCapabilitiesKHR c{};
    c.minImageCount = minImages;
    c.maxImageCount = maxImages;
    c.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    c.minImageExtent = {1, 1};
    c.maxImageExtent = {4096, 4096};
    c.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    return c;
}

TEST(SwapchainChoice, SurfaceFormat) {
    constexpr VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    constexpr VkColorSpaceKHR other = VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT;
    struct Case {
        const char* name;
        std::vector<VkSurfaceFormatKHR> formats;
        VkFormat expected;
    };
    const Case cases[] = {
        {"BGRA wins over an earlier RGBA",
         {{VK_FORMAT_R8G8B8A8_UNORM, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
         VK_FORMAT_B8G8R8A8_UNORM},
        {"BGRA in another colour space does not count",
         {{VK_FORMAT_B8G8R8A8_UNORM, other}, {VK_FORMAT_R8G8B8A8_UNORM, srgb}},
         VK_FORMAT_R8G8B8A8_UNORM},
        {"10-bit ABGR before ARGB",
         {{VK_FORMAT_A2R10G10B10_UNORM_PACK32, srgb}, {VK_FORMAT_A2B10G10R10_UNORM_PACK32, srgb}},
         VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {"any non-sRGB-encoded format before an sRGB-encoded one",
         {{VK_FORMAT_B8G8R8A8_SRGB, srgb}, {VK_FORMAT_R16G16B16A16_SFLOAT, srgb}},
         VK_FORMAT_R16G16B16A16_SFLOAT},
        {"only sRGB-encoded: the first",
         {{VK_FORMAT_B8G8R8A8_SRGB, srgb}, {VK_FORMAT_R8G8B8A8_SRGB, srgb}},
         VK_FORMAT_B8G8R8A8_SRGB},
        {"nothing in colour space 0: the first",
         {{VK_FORMAT_R8G8B8A8_UNORM, other}},
         VK_FORMAT_R8G8B8A8_UNORM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VulkanSwapchain::chooseSurfaceFormat(c.formats).format, c.expected) << c.name;
    }
    try {
        VulkanSwapchain::chooseSurfaceFormat({});
        ADD_FAILURE() << "an empty list must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "La superficie no expone ningun formato de color.");
    }
}

TEST(SwapchainChoice, PresentModeExtentCountAndAlpha) {
    using Modes = std::vector<VkPresentModeKHR>;
    EXPECT_EQ(VulkanSwapchain::choosePresentMode({VK_PRESENT_MODE_MAILBOX_KHR}, true),
              VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(VulkanSwapchain::choosePresentMode(
                  Modes{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, false),
              VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(VulkanSwapchain::choosePresentMode(
                  Modes{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, false),
              VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(VulkanSwapchain::choosePresentMode({}, false), VK_PRESENT_MODE_FIFO_KHR);

    VkSurfaceCapabilitiesKHR free = capabilities(2, 0);
    VkExtent2D extent = VulkanSwapchain::chooseExtent(free, 5000, 100);
    EXPECT_EQ(extent.width, 4096u);
    EXPECT_EQ(extent.height, 100u);
    free.minImageExtent = {200, 200};
    extent = VulkanSwapchain::chooseExtent(free, 100, 300);
    EXPECT_EQ(extent.width, 200u);
    EXPECT_EQ(extent.height, 300u);
    VkSurfaceCapabilitiesKHR fixed = capabilities(2, 0);
    fixed.currentExtent = {1280, 720};
    extent = VulkanSwapchain::chooseExtent(fixed, 1920, 1080);
    EXPECT_EQ(extent.width, 1280u);
    EXPECT_EQ(extent.height, 720u);

    EXPECT_EQ(VulkanSwapchain::chooseImageCount(capabilities(2, 0)), 3u);
    EXPECT_EQ(VulkanSwapchain::chooseImageCount(capabilities(3, 3)), 3u);
    EXPECT_EQ(VulkanSwapchain::chooseImageCount(capabilities(1, 8)), 2u);

    VkSurfaceCapabilitiesKHR alpha = capabilities(2, 0);
    alpha.supportedCompositeAlpha =
        VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    EXPECT_EQ(VulkanSwapchain::chooseCompositeAlpha(alpha), VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    alpha.supportedCompositeAlpha = 0;
    EXPECT_EQ(VulkanSwapchain::chooseCompositeAlpha(alpha), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
}

// Clears the acquired image to `color` in a rendering scope between the acquire and present
// semaphores, the way a frame draws, and copies it into `readback` when given.
void drawFrame(VulkanDevice& device, VulkanSwapchain& swapchain, std::uint32_t index,
               VkSemaphore acquired, VkSemaphore rendered, const vk::ClearColorValue& color,
               VkBuffer readback, vk::ImageLayout finalLayout) {
    std::lock_guard poolLock(device.poolMutex);
    vk::raii::CommandBuffers buffers(
        *device.device,
        vk::CommandBufferAllocateInfo(**device.commandPool, vk::CommandBufferLevel::ePrimary, 1));
    vk::raii::CommandBuffer& cmd = buffers.front();
    const vk::Image image = swapchain.images[index];
    const vk::ImageSubresourceRange whole(vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1);
    constexpr vk::PipelineStageFlags colorStage = vk::PipelineStageFlagBits::eColorAttachmentOutput;
    cmd.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
    cmd.pipelineBarrier(colorStage, colorStage, {}, {}, {},
                        vk::ImageMemoryBarrier(
                            {}, vk::AccessFlagBits::eColorAttachmentWrite,
                            vk::ImageLayout::eUndefined, vk::ImageLayout::eColorAttachmentOptimal,
                            VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, image, whole));
    vk::RenderingAttachmentInfo attachment(*swapchain.views[index],
                                           vk::ImageLayout::eColorAttachmentOptimal);
    attachment.loadOp = vk::AttachmentLoadOp::eClear;
    attachment.storeOp = vk::AttachmentStoreOp::eStore;
    attachment.clearValue = color;
    cmd.beginRendering(
        vk::RenderingInfo({}, vk::Rect2D({0, 0}, swapchain.extent), 1, 0, attachment));
    cmd.endRendering();
    vk::ImageLayout layout = vk::ImageLayout::eColorAttachmentOptimal;
    vk::PipelineStageFlags lastStage = colorStage;
    vk::AccessFlags lastAccess = vk::AccessFlagBits::eColorAttachmentWrite;
    if (readback != VK_NULL_HANDLE) {
        cmd.pipelineBarrier(colorStage, vk::PipelineStageFlagBits::eTransfer, {}, {}, {},
                            vk::ImageMemoryBarrier(lastAccess, vk::AccessFlagBits::eTransferRead,
                                                   layout, vk::ImageLayout::eTransferSrcOptimal,
                                                   VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED,
                                                   image, whole));
        layout = vk::ImageLayout::eTransferSrcOptimal;
        cmd.copyImageToBuffer(
            image, layout, readback,
            vk::BufferImageCopy(0, 0, 0, {vk::ImageAspectFlagBits::eColor, 0, 0, 1}, {0, 0, 0},
                                {swapchain.extent.width, swapchain.extent.height, 1}));
        cmd.pipelineBarrier(
            vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost, {},
            vk::MemoryBarrier(vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eHostRead),
            {}, {});
        lastStage = vk::PipelineStageFlagBits::eTransfer;
        lastAccess = vk::AccessFlagBits::eTransferRead;
    }
    if (layout != finalLayout) {
        cmd.pipelineBarrier(lastStage, vk::PipelineStageFlagBits::eBottomOfPipe, {}, {}, {},
                            vk::ImageMemoryBarrier(lastAccess, {}, layout, finalLayout,
                                                   VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED,
                                                   image, whole));
    }
    cmd.end();
    vk::raii::Fence fence(*device.device, vk::FenceCreateInfo());
    const vk::PipelineStageFlags waitStage = colorStage;
    const vk::Semaphore wait = acquired;
    const vk::Semaphore signal = rendered;
    const vk::CommandBuffer handle = *cmd;
    {
        std::lock_guard queueLock(device.graphicsQueueMutex);
        vk::Queue(device.graphicsQueue)
            .submit(vk::SubmitInfo(wait, waitStage, handle, signal), *fence);
        EXPECT_EQ(swapchain.present({rendered}, index), VK_SUCCESS);
    }
    ASSERT_EQ(device.device->waitForFences(*fence, VK_TRUE, UINT64_MAX), vk::Result::eSuccess);
}

VulkanSwapchain::Acquired acquire(VulkanDevice& device, VulkanSwapchain& swapchain,
                                  VkSemaphore signal) {
    std::lock_guard queueLock(device.graphicsQueueMutex);
    return swapchain.acquireNextImage(signal);
}

using OffscreenSwapchainTest = GpuTest;

TEST_F(OffscreenSwapchainTest, FramesGoToImagesThatReadBack) {
    HeadlessGpu gpu;
    VulkanDevice& device = gpu.device;
    VulkanSwapchain swapchain;
    testing::internal::CaptureStdout();
    swapchain.initialize(device, gpu.surface, 64, 32);
    const std::vector<std::string> out = test::lines(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(hasLine(out, "[Vulkan] Imagenes sin ventana creadas: 64x32, 3 imagenes, formato "
                             "B8G8R8A8Unorm"));
    ASSERT_TRUE(swapchain.offscreen());
    ASSERT_EQ(swapchain.images.size(), 3u);
    ASSERT_EQ(swapchain.views.size(), 3u);
    EXPECT_EQ(swapchain.format, VK_FORMAT_B8G8R8A8_UNORM);
    for (const vk::raii::ImageView& view : swapchain.views) {
        EXPECT_EQ(compat::viewFormat(static_cast<VkImageView>(*view)), swapchain.format);
    }

    VkBufferCreateInfo info = vkx::record<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = 64 * 32 * 4;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    GpuAllocationRequest request;
    request.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    GpuAllocation* memory = nullptr;
    VkBuffer readback = device.allocator->createBuffer(info, request, &memory);
    auto* pixels = static_cast<const std::uint8_t*>(device.allocator->info(memory).mapped);

    vk::raii::Semaphore acquired(*device.device, vk::SemaphoreCreateInfo());
    vk::raii::Semaphore rendered(*device.device, vk::SemaphoreCreateInfo());
    const float colors[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        const VulkanSwapchain::Acquired next = acquire(device, swapchain, *acquired);
        ASSERT_EQ(next.result, VK_SUCCESS);
        EXPECT_EQ(next.index, frame % 3);
        const vk::ClearColorValue color(std::array<float, 4>{colors[frame][0], colors[frame][1],
                                                             colors[frame][2], colors[frame][3]});
        drawFrame(device, swapchain, next.index, *acquired, *rendered, color, readback,
                  vk::ImageLayout::eTransferSrcOptimal);
        device.allocator->invalidate(memory, 0, VK_WHOLE_SIZE);
        // B8G8R8A8: blue, green, red, alpha.
        const std::uint8_t expected[4] = {static_cast<std::uint8_t>(colors[frame][2] * 255),
                                          static_cast<std::uint8_t>(colors[frame][1] * 255),
                                          static_cast<std::uint8_t>(colors[frame][0] * 255), 255};
        for (std::size_t p = 0; p < 64 * 32; p += 97) {
            EXPECT_EQ(std::memcmp(pixels + p * 4, expected, 4), 0) << "frame " << frame;
        }
    }
    device.waitIdle();
    device.allocator->destroyBuffer(readback, memory);

    EXPECT_FALSE(swapchain.recreate(0, 600));
    EXPECT_TRUE(swapchain.images.empty());
    EXPECT_EQ(swapchain.extent.width, 0u);
    EXPECT_EQ(swapchain.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(acquire(device, swapchain, VK_NULL_HANDLE).result, VK_ERROR_OUT_OF_DATE_KHR);
    EXPECT_TRUE(swapchain.recreate(128, 16));
    EXPECT_EQ(swapchain.extent.width, 128u);
    EXPECT_EQ(swapchain.images.size(), 3u);
    swapchain.destroy();
    EXPECT_EQ(swapchain.format, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(device.allocator->liveAllocations(), test::kDeviceAllocations);
    try {
        swapchain.recreate(64, 64);
        ADD_FAILURE() << "recreate after destroy must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "VulkanSwapchain::recreate llamado antes de initialize.");
    }
}

TEST(VulkanSurface, ANullWindowIsRefused) {
    VulkanInstance instance;
    createVulkanInstance(instance, EngineInfo{}, {}, {});
    VulkanSurface surface;
    try {
        surface.create(instance, WindowSurfaceSource{});
        ADD_FAILURE() << "a null window must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No se puede crear la superficie: ventana nula.");
    }
    EXPECT_EQ(surface.surface, nullptr);
    instance.destroy();
}

// A real X11 window through SDL, the way the player's window plugs in. Runs under xvfb-run (the
// test "gfx_window_tests_under_xvfb"); elsewhere it is skipped.
class SwapchainWindow : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (std::getenv("QUORLAN_TEST_WINDOW") == nullptr) {
            GTEST_SKIP() << "runs only under xvfb-run (gfx_window_tests_under_xvfb)";
        }
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("gfx", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
            SDL_Quit();
        }
        GpuTest::TearDown();
    }

    WindowSurfaceSource source() {
        WindowSurfaceSource s;
        s.window = window_;
        unsigned count = 0;
        SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr);
        std::vector<const char*> names(count);
        SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data());
        s.instanceExtensions.assign(names.begin(), names.end());
        SDL_Window* window = window_;
        s.createSurface = [window](VkInstance instance, VkSurfaceKHR* surface, std::string* error) {
            if (SDL_Vulkan_CreateSurface(window, instance, surface) == SDL_TRUE) {
                return true;
            }
            *error = SDL_GetError();
            return false;
        };
        return s;
    }

    SDL_Window* window_ = nullptr;
};

TEST_F(SwapchainWindow, PresentsAndRebuildsOnResize) {
    const WindowSurfaceSource window = source();
    VulkanInstance instance;
    EngineInfo info;
    info.validation = true;
    info.surfaceExtensions = window.instanceExtensions;
    createVulkanInstance(instance, info, {}, {});
    VulkanSurface surface;
    surface.create(instance, window);
    VulkanDevice device;
    device.create(instance, surface, nullptr, {}, {});
    EXPECT_EQ(device.enabledExtensions, std::vector<std::string>{"VK_KHR_swapchain"});

    VulkanSwapchain swapchain;
    testing::internal::CaptureStdout();
    swapchain.initialize(device, surface, 320, 240);
    std::vector<std::string> out = test::lines(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(test::hasLineStartingWith(out, "[Vulkan] Swapchain creada: 320x240, "));
    EXPECT_FALSE(swapchain.offscreen());
    EXPECT_EQ(swapchain.extent.width, 320u);

    {
        vk::raii::Semaphore acquired(*device.device, vk::SemaphoreCreateInfo());
        vk::raii::Semaphore rendered(*device.device, vk::SemaphoreCreateInfo());
        auto presentOne = [&] {
            const VulkanSwapchain::Acquired next = acquire(device, swapchain, *acquired);
            ASSERT_EQ(next.result, VK_SUCCESS);
            drawFrame(device, swapchain, next.index, *acquired, *rendered,
                      vk::ClearColorValue(std::array<float, 4>{0.2f, 0.4f, 0.6f, 1.0f}),
                      VK_NULL_HANDLE, vk::ImageLayout::ePresentSrcKHR);
        };
        presentOne();

        SDL_SetWindowSize(window_, 640, 480);
        SDL_PumpEvents();
        int width = 0;
        int height = 0;
        SDL_Vulkan_GetDrawableSize(window_, &width, &height);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(swapchain.recreate(static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height)));
        out = test::lines(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(test::hasLineStartingWith(out, "[Vulkan] Swapchain creada: 640x480, "));
        EXPECT_EQ(swapchain.extent.width, 640u);
        EXPECT_EQ(swapchain.extent.height, 480u);
        presentOne();
        device.waitIdle();
    }

    swapchain.destroy();
    device.destroy();
    surface.destroy();
    instance.destroy();
}

} // namespace
} // namespace quorlan::gfx
