// Swapchain builds on the window surface and their offscreen stand-in without one.
#include "gfx/VulkanSwapchain.h"

#include "gfx/Compat.h"
#include "gfx/GpuAllocator.h"
#include "gfx/VulkanDevice.h"
#include "gfx/VulkanSurface.h"

#include <iostream>
#include <stdexcept>

namespace quorlan::gfx {

namespace {

constexpr std::uint32_t kOffscreenImages = 3;
constexpr VkFormat kOffscreenFormat = VK_FORMAT_B8G8R8A8_UNORM;

bool isSrgb8(VkFormat format) {
    return format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_B8G8R8A8_SRGB ||
           format == VK_FORMAT_A8B8G8R8_SRGB_PACK32;
}

std::uint32_t clampSide(std::uint32_t wanted, std::uint32_t low, std::uint32_t high) {
    if (wanted > high) {
        return high;
    }
    return wanted > low ? wanted : low;
}

} // namespace

VulkanSwapchain::VulkanSwapchain() = default;

VulkanSwapchain::~VulkanSwapchain() {
    // The renderer destroys the swapchain before the device; this only guards an early unwind.
    if (device != nullptr && device->device) {
        destroy();
        return;
    }
    // The device is gone and its children with it: forget the handles, never call on them.
    for (vk::raii::ImageView& view : views) {
        view.release();
    }
    if (swapchain) {
        swapchain->release();
    }
}

VkSurfaceFormatKHR
VulkanSwapchain::chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    if (formats.empty()) {
        throw std::runtime_error("La superficie no expone ningun formato de color.");
    }
    static constexpr VkFormat kWanted[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                           VK_FORMAT_A2B10G10R10_UNORM_PACK32,
                                           VK_FORMAT_A2R10G10B10_UNORM_PACK32};
    for (VkFormat wanted : kWanted) {
        for (const VkSurfaceFormatKHR& f : formats) {
            if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                return f;
            }
        }
    }
    // The renderer writes display-ready values; an sRGB-encoding format would encode them twice.
    for (const VkSurfaceFormatKHR& f : formats) {
        if (f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR && !isSrgb8(f.format)) {
            return f;
        }
    }
    return formats.front();
}

VkPresentModeKHR VulkanSwapchain::choosePresentMode(const std::vector<VkPresentModeKHR>& modes,
                                                    bool vsync) {
    if (vsync || modes.empty()) {
        return VK_PRESENT_MODE_FIFO_KHR;
    }
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}) {
        for (VkPresentModeKHR mode : modes) {
            if (mode == wanted) {
                return mode;
            }
        }
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D VulkanSwapchain::chooseExtent(const VkSurfaceCapabilitiesKHR& capabilities,
                                         std::uint32_t width, std::uint32_t height) {
    if (capabilities.currentExtent.width != 0xFFFFFFFFu) {
        return capabilities.currentExtent;
    }
    return {
        clampSide(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
        clampSide(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

std::uint32_t VulkanSwapchain::chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities) {
    std::uint32_t count = capabilities.minImageCount + 1;
    if (capabilities.maxImageCount != 0 && capabilities.maxImageCount < count) {
        count = capabilities.maxImageCount;
    }
    return count;
}

VkCompositeAlphaFlagBitsKHR
VulkanSwapchain::chooseCompositeAlpha(const VkSurfaceCapabilitiesKHR& capabilities) {
    for (VkCompositeAlphaFlagBitsKHR alpha :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
        if ((capabilities.supportedCompositeAlpha & alpha) != 0) {
            return alpha;
        }
    }
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

bool VulkanSwapchain::offscreen() const {
    return surface != nullptr && !surface->surface;
}

void VulkanSwapchain::initialize(VulkanDevice& owner, VulkanSurface& target, std::uint32_t width,
                                 std::uint32_t height) {
    device = &owner;
    surface = &target;
    build(width, height);
}

void VulkanSwapchain::build(std::uint32_t width, std::uint32_t height) {
    if (offscreen()) {
        buildOffscreen(width, height);
        return;
    }
    const vk::raii::PhysicalDevice& gpu = *device->physicalDevice;
    const vk::SurfaceKHR vkSurface = **surface->surface;
    const VkSurfaceCapabilitiesKHR capabilities = gpu.getSurfaceCapabilitiesKHR(vkSurface);
    std::vector<VkSurfaceFormatKHR> formats;
    for (const vk::SurfaceFormatKHR& f : gpu.getSurfaceFormatsKHR(vkSurface)) {
        formats.push_back(f);
    }
    std::vector<VkPresentModeKHR> modes;
    for (vk::PresentModeKHR m : gpu.getSurfacePresentModesKHR(vkSurface)) {
        modes.push_back(static_cast<VkPresentModeKHR>(m));
    }
    const VkSurfaceFormatKHR surfaceFormat = chooseSurfaceFormat(formats);
    const VkPresentModeKHR presentMode = choosePresentMode(modes, vsync);
    const VkExtent2D chosenExtent = chooseExtent(capabilities, width, height);

    VkSwapchainCreateInfoKHR info =
        vkx::record<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = vkSurface;
    info.minImageCount = chooseImageCount(capabilities);
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = chosenExtent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    const std::uint32_t families[] = {device->graphicsFamily, device->presentFamily};
    if (device->graphicsFamily != device->presentFamily) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
        info.pQueueFamilyIndices = families;
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = chooseCompositeAlpha(capabilities);
    info.presentMode = presentMode;
    info.clipped = VK_TRUE;
    info.oldSwapchain = swapchain ? static_cast<VkSwapchainKHR>(**swapchain) : VK_NULL_HANDLE;

    auto created =
        std::make_unique<vk::raii::SwapchainKHR>(*device->device, vk::SwapchainCreateInfoKHR(info));
    views.clear();
    images.clear();
    // The old swapchain lives until the new one, its images and views exist.
    std::unique_ptr<vk::raii::SwapchainKHR> old = std::move(swapchain);
    swapchain = std::move(created);
    format = surfaceFormat.format;
    extent = chosenExtent;
    for (vk::Image image : swapchain->getImages()) {
        images.push_back(static_cast<VkImage>(image));
    }
    createViews();
    std::cout << "[Vulkan] Swapchain creada: " << extent.width << "x" << extent.height << ", "
              << images.size() << " imagenes, formato "
              << vk::to_string(static_cast<vk::Format>(format)) << ", modo "
              << vk::to_string(static_cast<vk::PresentModeKHR>(presentMode)) << "\n";
    std::cout.flush();
}

void VulkanSwapchain::buildOffscreen(std::uint32_t width, std::uint32_t height) {
    VkImageCreateInfo info = vkx::record<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = kOffscreenFormat;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    GpuAllocationRequest request;
    request.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;

    std::vector<VkImage> created;
    std::vector<GpuAllocation*> memory;
    try {
        for (std::uint32_t i = 0; i < kOffscreenImages; ++i) {
            GpuAllocation* allocation = nullptr;
            created.push_back(device->allocator->createImage(info, request, &allocation));
            memory.push_back(allocation);
        }
    } catch (...) {
        for (std::size_t i = 0; i < created.size(); ++i) {
            device->allocator->destroyImage(created[i], memory[i]);
        }
        throw;
    }
    releaseImages();
    images = std::move(created);
    offscreenMemory_ = std::move(memory);
    nextOffscreen_ = 0;
    format = kOffscreenFormat;
    extent = {width, height};
    createViews();
    std::cout << "[Vulkan] Imagenes sin ventana creadas: " << width << "x" << height << ", "
              << images.size() << " imagenes, formato "
              << vk::to_string(static_cast<vk::Format>(format)) << "\n";
    std::cout.flush();
}

void VulkanSwapchain::createViews() {
    views.reserve(images.size());
    for (VkImage image : images) {
        vk::ImageViewCreateInfo info({}, image, vk::ImageViewType::e2D,
                                     static_cast<vk::Format>(format), {},
                                     {vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1});
        views.emplace_back(*device->device, info);
        compat::registerView(static_cast<VkImageView>(*views.back()), format);
    }
}

void VulkanSwapchain::releaseImages() {
    views.clear();
    for (std::size_t i = 0; i < offscreenMemory_.size(); ++i) {
        device->allocator->destroyImage(images[i], offscreenMemory_[i]);
    }
    offscreenMemory_.clear();
    images.clear();
}

bool VulkanSwapchain::recreate(std::uint32_t width, std::uint32_t height) {
    if (device == nullptr || surface == nullptr) {
        throw std::runtime_error("VulkanSwapchain::recreate llamado antes de initialize.");
    }
    device->waitIdle();
    if (width != 0 && height != 0) {
        build(width, height);
        return true;
    }
    releaseImages();
    swapchain.reset();
    extent = {0, 0};
    return false;
}

void VulkanSwapchain::destroy() {
    if (device != nullptr) {
        releaseImages();
    }
    views.clear();
    images.clear();
    swapchain.reset();
    format = VK_FORMAT_UNDEFINED;
    extent = {0, 0};
    device = nullptr;
    surface = nullptr;
}

VulkanSwapchain::Acquired VulkanSwapchain::acquireNextImage(VkSemaphore signal,
                                                            std::uint64_t timeoutNs) {
    Acquired acquired;
    if (images.empty()) {
        acquired.result = VK_ERROR_OUT_OF_DATE_KHR;
        return acquired;
    }
    const vk::raii::DeviceDispatcher& d = *device->device->getDispatcher();
    const VkDevice vkDevice = static_cast<VkDevice>(**device->device);
    if (!offscreen()) {
        acquired.result =
            d.vkAcquireNextImageKHR(vkDevice, static_cast<VkSwapchainKHR>(**swapchain), timeoutNs,
                                    signal, VK_NULL_HANDLE, &acquired.index);
        return acquired;
    }
    acquired.index = nextOffscreen_;
    nextOffscreen_ = (nextOffscreen_ + 1) % static_cast<std::uint32_t>(images.size());
    if (signal != VK_NULL_HANDLE) {
        VkSubmitInfo submit = vkx::record<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &signal;
        acquired.result = d.vkQueueSubmit(device->graphicsQueue, 1, &submit, VK_NULL_HANDLE);
    }
    return acquired;
}

VkResult VulkanSwapchain::present(const std::vector<VkSemaphore>& wait, std::uint32_t index) {
    const vk::raii::DeviceDispatcher& d = *device->device->getDispatcher();
    if (!offscreen()) {
        if (!swapchain) {
            return VK_ERROR_OUT_OF_DATE_KHR;
        }
        const VkSwapchainKHR handle = static_cast<VkSwapchainKHR>(**swapchain);
        VkPresentInfoKHR info = vkx::record<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
        info.waitSemaphoreCount = static_cast<std::uint32_t>(wait.size());
        info.pWaitSemaphores = wait.data();
        info.swapchainCount = 1;
        info.pSwapchains = &handle;
        info.pImageIndices = &index;
        return d.vkQueuePresentKHR(device->presentQueue, &info);
    }
    if (wait.empty()) {
        return VK_SUCCESS;
    }
    const std::vector<VkPipelineStageFlags> stages(wait.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkSubmitInfo submit = vkx::record<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.waitSemaphoreCount = static_cast<std::uint32_t>(wait.size());
    submit.pWaitSemaphores = wait.data();
    submit.pWaitDstStageMask = stages.data();
    return d.vkQueueSubmit(device->graphicsQueue, 1, &submit, VK_NULL_HANDLE);
}

} // namespace quorlan::gfx
