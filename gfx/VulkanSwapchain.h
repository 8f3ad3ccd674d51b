// The images the renderer draws frames into: a swapchain on the window surface, or, without a
// surface, offscreen images that tests copy out (transfer-source usage). Both forms give the
// same members; acquireNextImage and present hide the difference from the frame loop.
#pragma once

#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace quorlan::gfx {

struct GpuAllocation;
class VulkanDevice;
class VulkanSurface;

class VulkanSwapchain {
public:
    VulkanSwapchain();
    ~VulkanSwapchain();
    VulkanSwapchain(const VulkanSwapchain&) = delete;
    VulkanSwapchain& operator=(const VulkanSwapchain&) = delete;

    bool vsync = true; // FIFO whatever else the surface offers
    VulkanDevice* device = nullptr;
    VulkanSurface* surface = nullptr;
    std::unique_ptr<vk::raii::SwapchainKHR> swapchain;
    std::vector<VkImage> images;
    std::vector<vk::raii::ImageView> views;
    std::uint32_t format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{0, 0};

    // Binds device and surface and builds at the wanted size. A surface without a Vulkan
    // surface gives offscreen images.
    void initialize(VulkanDevice& device, VulkanSurface& surface, std::uint32_t width,
                    std::uint32_t height);
    // Waits for the GPU, then rebuilds at the new size (true) or, with a zero side, drops the
    // images until the next call (false). Throws before initialize and after destroy.
    bool recreate(std::uint32_t width, std::uint32_t height);
    // Releases everything and unbinds; the caller has made the device idle.
    void destroy();

    bool offscreen() const;

    // The next image to draw into. Windowed: vkAcquireNextImageKHR (its result is passed on,
    // VK_ERROR_OUT_OF_DATE_KHR included). Offscreen: the next index in turn, and `signal`, when
    // given, is signalled by an empty submission so a frame waiting on it never hangs. Call it
    // under the device's graphicsQueueMutex.
    struct Acquired {
        VkResult result = VK_SUCCESS;
        std::uint32_t index = 0;
    };
    Acquired acquireNextImage(VkSemaphore signal, std::uint64_t timeoutNs = UINT64_MAX);
    // Presents an image after `wait`. Offscreen nothing is shown; the semaphores are consumed by
    // an empty submission so they can be signalled again. Call it under graphicsQueueMutex.
    VkResult present(const std::vector<VkSemaphore>& wait, std::uint32_t index);

    // The choices of a build, from what the surface reports.
    static VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
    static VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& modes,
                                              bool vsync);
    static VkExtent2D chooseExtent(const VkSurfaceCapabilitiesKHR& capabilities,
                                   std::uint32_t width, std::uint32_t height);
    static std::uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities);
    static VkCompositeAlphaFlagBitsKHR
    chooseCompositeAlpha(const VkSurfaceCapabilitiesKHR& capabilities);

private:
    void build(std::uint32_t width, std::uint32_t height);
    void buildOffscreen(std::uint32_t width, std::uint32_t height);
    void createViews();
    void releaseImages();

    std::vector<GpuAllocation*> offscreenMemory_;
    std::uint32_t nextOffscreen_ = 0;
};

} // namespace quorlan::gfx
