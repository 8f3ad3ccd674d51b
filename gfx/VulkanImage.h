// A 2D (array) render image: render targets, depth, shadow maps and storage images. Each image has
// one dedicated device-local allocation of its own, a view over all layers, one 2D view per layer
// (every view registered with the compatibility layer as a render target) and is charged to the
// images counter. Movable, not copyable; released at once, never waiting for the GPU.
#pragma once

#include "gfx/GpuMemoryCharge.h"
#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <vector>

namespace quorlan::gfx {

class VulkanDevice;

class VulkanImage {
public:
    VulkanImage() = default;
    ~VulkanImage() { destroy(); }
    VulkanImage(VulkanImage&& other) noexcept;
    VulkanImage& operator=(VulkanImage&& other) noexcept;
    VulkanImage(const VulkanImage&) = delete;
    VulkanImage& operator=(const VulkanImage&) = delete;

    // (Re)creates the image. A zero side throws before the current image is touched. A view
    // format other than VK_FORMAT_UNDEFINED and the image's own makes the image mutable-format
    // and is used by the main view only. Members made before a Vulkan failure stay until the next
    // destroy or create.
    void create(VulkanDevice& device, std::uint32_t width, std::uint32_t height, VkFormat format,
                VkImageUsageFlags usage, VkImageAspectFlags aspect, std::uint32_t layers,
                VkFormat viewFormat, const char* debugName);
    void destroy();

    VkImage image() const { return image_; }
    VkImageView view() const { return view_; }
    const std::vector<VkImageView>& layerViews() const { return layerViews_; }
    VkFormat format() const { return format_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    VkImageAspectFlags aspect() const { return aspect_; }
    std::uint32_t layers() const { return layers_; }
    const GpuMemoryCharge& charge() const { return charge_; }

private:
    friend void setObjectDebugName(VulkanImage& image, const VulkanDevice& device,
                                   const char* name);

    GpuMemoryCharge charge_;
    const VulkanDevice* device_ = nullptr;
    VkDeviceMemory memory_ = nullptr;
    VkImage image_ = nullptr;
    VkImageView view_ = nullptr;
    std::vector<VkImageView> layerViews_;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    VkImageAspectFlags aspect_ = 0;
    std::uint32_t layers_ = 1;
};

// Names the image, its main view and layer view i as "<name>[i]"; nothing without debug names,
// an image or a name.
void setObjectDebugName(VulkanImage& image, const VulkanDevice& device, const char* name);

} // namespace quorlan::gfx
