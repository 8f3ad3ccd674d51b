// Render images with dedicated memory.
#include "gfx/VulkanImage.h"

#include "gfx/Compat.h"
#include "gfx/VulkanDevice.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace quorlan::gfx {

namespace {

VkImageView createView(const VulkanDevice& device, VkImage image, VkImageViewType type,
                       VkFormat format, VkImageAspectFlags aspect, std::uint32_t baseLayer,
                       std::uint32_t layerCount) {
    VkImageViewCreateInfo info =
        vkx::record<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image;
    info.viewType = type;
    info.format = format;
    info.subresourceRange = {aspect, 0, 1, baseLayer, layerCount};
    const vk::raii::Device& d = *device.device;
    VkImageView view = nullptr;
    vk::resultCheck(static_cast<vk::Result>(d.getDispatcher()->vkCreateImageView(
                        static_cast<VkDevice>(*d), &info, nullptr, &view)),
                    "vk::raii::ImageView::ImageView");
    return view;
}

} // namespace

VulkanImage::VulkanImage(VulkanImage&& other) noexcept
    : charge_(std::move(other.charge_)),
      device_(std::exchange(other.device_, nullptr)),
      memory_(std::exchange(other.memory_, nullptr)),
      image_(std::exchange(other.image_, nullptr)),
      view_(std::exchange(other.view_, nullptr)),
      layerViews_(std::exchange(other.layerViews_, {})),
      format_(std::exchange(other.format_, VK_FORMAT_UNDEFINED)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      aspect_(other.aspect_),
      layers_(std::exchange(other.layers_, 1)) {}

VulkanImage& VulkanImage::operator=(VulkanImage&& other) noexcept {
    if (this != &other) {
        destroy();
        charge_ = std::move(other.charge_);
        device_ = std::exchange(other.device_, nullptr);
        memory_ = std::exchange(other.memory_, nullptr);
        image_ = std::exchange(other.image_, nullptr);
        view_ = std::exchange(other.view_, nullptr);
        layerViews_ = std::exchange(other.layerViews_, {});
        format_ = std::exchange(other.format_, VK_FORMAT_UNDEFINED);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        aspect_ = other.aspect_;
        layers_ = std::exchange(other.layers_, 1);
    }
    return *this;
}

void VulkanImage::create(VulkanDevice& device, std::uint32_t width, std::uint32_t height,
                         VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                         std::uint32_t layers, VkFormat viewFormat, const char* debugName) {
    if (width == 0 || height == 0) {
        throw std::runtime_error("No se puede crear una imagen de area 0.");
    }
    destroy();
    device_ = &device;
    const vk::raii::Device& d = *device.device;
    const vk::raii::DeviceDispatcher& dispatch = *d.getDispatcher();
    const auto vkDevice = static_cast<VkDevice>(*d);
    const bool otherViewFormat = viewFormat != VK_FORMAT_UNDEFINED && viewFormat != format;

    VkImageCreateInfo info = vkx::record<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.flags = otherViewFormat ? VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT : 0;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    vk::resultCheck(
        static_cast<vk::Result>(dispatch.vkCreateImage(vkDevice, &info, nullptr, &image_)),
        "vk::raii::Image::Image");

    VkMemoryRequirements requirements{};
    dispatch.vkGetImageMemoryRequirements(vkDevice, image_, &requirements);
    VkMemoryAllocateInfo allocation =
        vkx::record<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex =
        device.findMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    vk::resultCheck(
        static_cast<vk::Result>(dispatch.vkAllocateMemory(vkDevice, &allocation, nullptr, &memory_)),
        "vk::raii::DeviceMemory::DeviceMemory");
    charge_.set(GpuMemoryKind::Images, requirements.size);
    vk::resultCheck(
        static_cast<vk::Result>(dispatch.vkBindImageMemory(vkDevice, image_, memory_, 0)),
        "vk::raii::Image::bindMemory");

    view_ = createView(device, image_,
                       layers < 2 ? VK_IMAGE_VIEW_TYPE_2D : VK_IMAGE_VIEW_TYPE_2D_ARRAY,
                       otherViewFormat ? viewFormat : format, aspect, 0, layers);
    compat::registerView(view_, otherViewFormat ? viewFormat : format);
    for (std::uint32_t layer = 0; layer < layers; ++layer) {
        layerViews_.push_back(
            createView(device, image_, VK_IMAGE_VIEW_TYPE_2D, format, aspect, layer, 1));
        compat::registerView(layerViews_.back(), format);
    }
    format_ = format;
    width_ = width;
    height_ = height;
    aspect_ = aspect;
    layers_ = layers;
    if (debugName != nullptr) {
        setObjectDebugName(*this, device, debugName);
    }
}

void VulkanImage::destroy() {
    if (device_ != nullptr && device_->device) {
        const vk::raii::Device& d = *device_->device;
        const vk::raii::DeviceDispatcher& dispatch = *d.getDispatcher();
        const auto vkDevice = static_cast<VkDevice>(*d);
        for (VkImageView view : layerViews_) {
            dispatch.vkDestroyImageView(vkDevice, view, nullptr);
        }
        if (view_ != nullptr) {
            dispatch.vkDestroyImageView(vkDevice, view_, nullptr);
        }
        if (image_ != nullptr) {
            dispatch.vkDestroyImage(vkDevice, image_, nullptr);
        }
        if (memory_ != nullptr) {
            dispatch.vkFreeMemory(vkDevice, memory_, nullptr);
        }
    }
    layerViews_.clear();
    view_ = nullptr;
    image_ = nullptr;
    memory_ = nullptr;
    device_ = nullptr;
    charge_.reset();
    format_ = VK_FORMAT_UNDEFINED;
    width_ = 0;
    height_ = 0;
    layers_ = 1;
}

void setObjectDebugName(VulkanImage& image, const VulkanDevice& device, const char* name) {
    if (!device.debugNamesEnabled || image.image_ == nullptr || name == nullptr) {
        return;
    }
    device.setDebugName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(image.image_), name);
    device.setDebugName(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<std::uint64_t>(image.view_),
                        name);
    for (std::size_t i = 0; i < image.layerViews_.size(); ++i) {
        const std::string layerName = std::string(name) + "[" + std::to_string(i) + "]";
        device.setDebugName(VK_OBJECT_TYPE_IMAGE_VIEW,
                            reinterpret_cast<std::uint64_t>(image.layerViews_[i]),
                            layerName.c_str());
    }
}

} // namespace quorlan::gfx
