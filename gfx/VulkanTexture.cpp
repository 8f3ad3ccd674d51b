// Sampled textures: RGBA8 with GPU mips, and block-compressed levels.
#include "gfx/VulkanTexture.h"

#include "gfx/Compat.h"
#include "gfx/GpuAllocator.h"
#include "gfx/UploadBatch.h"
#include "gfx/VulkanDevice.h"
#include "gfx/detail/GpuMemoryErrors.h"

#include <algorithm>
#include <bit>
#include <string>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorlan::gfx {

namespace {

VkImageMemoryBarrier2 levelBarrier(VkImage image, std::uint32_t baseLevel,
                                   std::uint32_t levelCount, VkImageLayout from, VkImageLayout to,
                                   VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess,
                                   VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess) {
    VkImageMemoryBarrier2 b =
        vkx::record<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    b.srcStageMask = srcStage;
    b.srcAccessMask = srcAccess;
    b.dstStageMask = dstStage;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    // Same family on both sides: no ownership change.
    b.srcQueueFamilyIndex = 0;
    b.dstQueueFamilyIndex = 0;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, baseLevel, levelCount, 0, 1};
    return b;
}

VkImageCreateInfo textureInfo(VkFormat format, std::uint32_t width, std::uint32_t height,
                              std::uint32_t levels, VkImageUsageFlags usage) {
    VkImageCreateInfo info = vkx::record<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = levels;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

} // namespace

std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
}

VkFormat textureVkFormat(asset::TextureFormat format) {
    switch (format) {
    case asset::TextureFormat::Rgba8:
        return VK_FORMAT_R8G8B8A8_UNORM;
    case asset::TextureFormat::Bc1:
        return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case asset::TextureFormat::Bc2:
        return VK_FORMAT_BC2_UNORM_BLOCK;
    case asset::TextureFormat::Bc3:
        return VK_FORMAT_BC3_UNORM_BLOCK;
    case asset::TextureFormat::Bc4:
        return VK_FORMAT_BC4_UNORM_BLOCK;
    case asset::TextureFormat::Bc5:
        return VK_FORMAT_BC5_UNORM_BLOCK;
    case asset::TextureFormat::Bc7:
        return VK_FORMAT_BC7_UNORM_BLOCK;
    }
    return VK_FORMAT_UNDEFINED;
}

std::uint32_t compressedBlockBytes(VkFormat format) {
    switch (format) {
    case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
    case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
    case VK_FORMAT_BC4_UNORM_BLOCK:
    case VK_FORMAT_BC4_SNORM_BLOCK:
        return 8;
    case VK_FORMAT_BC2_UNORM_BLOCK:
    case VK_FORMAT_BC2_SRGB_BLOCK:
    case VK_FORMAT_BC3_UNORM_BLOCK:
    case VK_FORMAT_BC3_SRGB_BLOCK:
    case VK_FORMAT_BC5_UNORM_BLOCK:
    case VK_FORMAT_BC5_SNORM_BLOCK:
    case VK_FORMAT_BC6H_UFLOAT_BLOCK:
    case VK_FORMAT_BC6H_SFLOAT_BLOCK:
    case VK_FORMAT_BC7_UNORM_BLOCK:
    case VK_FORMAT_BC7_SRGB_BLOCK:
        return 16;
    default:
        return 0;
    }
}

std::uint64_t compressedDataSize(std::uint32_t width, std::uint32_t height,
                                 std::uint32_t blockBytes, std::uint32_t mipCount) {
    // The texture record's level arithmetic, through a format of the same block size.
    switch (blockBytes) {
    case 8:
        return asset::mipChainSize(asset::TextureFormat::Bc1, width, height, mipCount);
    case 16:
        return asset::mipChainSize(asset::TextureFormat::Bc7, width, height, mipCount);
    default:
        return 0;
    }
}

VulkanTexture::VulkanTexture(VulkanTexture&& other) noexcept
    : charge_(std::move(other.charge_)),
      device_(std::exchange(other.device_, nullptr)),
      allocation_(std::exchange(other.allocation_, nullptr)),
      image_(std::exchange(other.image_, nullptr)),
      view_(std::exchange(other.view_, nullptr)),
      mipLevels_(std::exchange(other.mipLevels_, 1)) {}

VulkanTexture& VulkanTexture::operator=(VulkanTexture&& other) noexcept {
    if (this != &other) {
        destroy();
        charge_ = std::move(other.charge_);
        device_ = std::exchange(other.device_, nullptr);
        allocation_ = std::exchange(other.allocation_, nullptr);
        image_ = std::exchange(other.image_, nullptr);
        view_ = std::exchange(other.view_, nullptr);
        mipLevels_ = std::exchange(other.mipLevels_, 1);
    }
    return *this;
}

void VulkanTexture::allocate(VulkanDevice& device, const VkImageCreateInfo& info) {
    if (!device.allocator) {
        throw std::runtime_error("No hay memoria de la GPU para una textura (sin asignador).");
    }
    GpuAllocationRequest request;
    request.required = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    GpuAllocation* allocation = nullptr;
    VkImage image = nullptr;
    try {
        image = device.allocator->createImage(info, request, &allocation);
    } catch (const vk::SystemError& e) {
        detail::rethrowMemoryFailure(e, "una textura");
    }
    if (image_ != nullptr && device_ != nullptr && device_->allocator) {
        device_->allocator->destroyImage(image_, allocation_);
    }
    device_ = &device;
    allocation_ = allocation;
    image_ = image;
    charge_.set(GpuMemoryKind::Textures, device.allocator->info(allocation).size);
}

void VulkanTexture::createView(VkFormat format) {
    VkImageViewCreateInfo info =
        vkx::record<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image_;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, mipLevels_, 0, 1};
    const vk::raii::Device& d = *device_->device;
    VkImageView view = nullptr;
    vk::resultCheck(static_cast<vk::Result>(d.getDispatcher()->vkCreateImageView(
                        static_cast<VkDevice>(*d), &info, nullptr, &view)),
                    "vkCreateImageView");
    view_ = view;
}

void VulkanTexture::create(VulkanDevice& device, std::uint32_t width, std::uint32_t height,
                           const void* rgbaPixels, UploadBatch& batch) {
    if (width == 0 || height == 0 || rgbaPixels == nullptr) {
        throw std::runtime_error("Textura vacia.");
    }
    destroy();
    mipLevels_ = fullMipCount(width, height);
    allocate(device, textureInfo(VK_FORMAT_R8G8B8A8_UNORM, width, height, mipLevels_,
                                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                     VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                     VK_IMAGE_USAGE_SAMPLED_BIT));
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    const StagingSlice staged = batch.stage(rgbaPixels, bytes, 16);

    const vk::raii::CommandBuffer& copy = batch.transferCommands();
    compat::imageBarrier(copy, levelBarrier(image_, 0, mipLevels_, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_NONE,
                               VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                               VK_ACCESS_2_TRANSFER_WRITE_BIT));
    VkBufferImageCopy region{};
    region.bufferOffset = staged.offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    copy.getDispatcher()->vkCmdCopyBufferToImage(static_cast<VkCommandBuffer>(*copy),
                                                 staged.buffer, image_,
                                                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    batch.handOverImage(levelBarrier(
        image_, 0, mipLevels_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
        VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
        VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT));

    const vk::raii::CommandBuffer& gfx = batch.graphicsCommands();
    const auto handle = static_cast<VkCommandBuffer>(*gfx);
    std::int32_t w = static_cast<std::int32_t>(width);
    std::int32_t h = static_cast<std::int32_t>(height);
    for (std::uint32_t level = 0; level + 1 < mipLevels_; ++level) {
        compat::imageBarrier(gfx, levelBarrier(image_, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                  VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                  VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                  VK_ACCESS_2_TRANSFER_READ_BIT));
        const std::int32_t nextW = std::max(1, w / 2);
        const std::int32_t nextH = std::max(1, h / 2);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        blit.srcOffsets[1] = {w, h, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level + 1, 0, 1};
        blit.dstOffsets[1] = {nextW, nextH, 1};
        gfx.getDispatcher()->vkCmdBlitImage(handle, image_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                            image_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                            &blit, VK_FILTER_LINEAR);
        compat::imageBarrier(gfx, levelBarrier(image_, level, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                  VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
                                  VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                  VK_ACCESS_2_SHADER_SAMPLED_READ_BIT));
        w = nextW;
        h = nextH;
    }
    compat::imageBarrier(gfx, levelBarrier(image_, mipLevels_ - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                              VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                              VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT));
    createView(VK_FORMAT_R8G8B8A8_UNORM);
}

void VulkanTexture::create(VulkanDevice& device, std::uint32_t width, std::uint32_t height,
                           const void* rgbaPixels) {
    UploadBatch batch(device);
    create(device, width, height, rgbaPixels, batch);
    batch.submitAndWait();
}

void VulkanTexture::createCompressed(VulkanDevice& device, std::uint32_t width,
                                     std::uint32_t height, VkFormat format,
                                     std::uint32_t blockBytes, std::uint32_t mipCount,
                                     const void* data, std::uint64_t dataSize,
                                     UploadBatch& batch) {
    if (mipCount == 0 || width == 0 || height == 0 || data == nullptr) {
        throw std::runtime_error("Textura comprimida vacia.");
    }
    if (!device.bcTexturesEnabled) {
        throw std::runtime_error("La GPU no admite texturas comprimidas BC (DDS).");
    }
    // The copy regions are computed from the format and the levels; data that cannot hold them
    // would be read past its end.
    if (compressedBlockBytes(format) == 0 || blockBytes != compressedBlockBytes(format) ||
        mipCount > fullMipCount(width, height) ||
        dataSize < compressedDataSize(width, height, blockBytes, mipCount)) {
        throw std::runtime_error("Textura comprimida incompleta: los datos no cubren sus " +
                                 std::to_string(mipCount) + " niveles.");
    }
    destroy();
    mipLevels_ = mipCount;
    allocate(device, textureInfo(format, width, height, mipCount,
                                 VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT));
    const std::uint64_t used = compressedDataSize(width, height, blockBytes, mipCount);
    const StagingSlice staged = batch.stage(data, used, 16);

    std::vector<VkBufferImageCopy> regions(mipCount);
    std::uint64_t offset = 0;
    std::uint32_t w = width;
    std::uint32_t h = height;
    for (std::uint32_t level = 0; level < mipCount; ++level) {
        VkBufferImageCopy& region = regions[level];
        region = {};
        region.bufferOffset = staged.offset + offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        region.imageExtent = {w, h, 1};
        offset += std::uint64_t{blockBytes} * std::max(1u, (w + 3) / 4) * std::max(1u, (h + 3) / 4);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    const vk::raii::CommandBuffer& copy = batch.transferCommands();
    compat::imageBarrier(copy, levelBarrier(image_, 0, mipCount, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_NONE,
                               VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                               VK_ACCESS_2_TRANSFER_WRITE_BIT));
    copy.getDispatcher()->vkCmdCopyBufferToImage(
        static_cast<VkCommandBuffer>(*copy), staged.buffer, image_,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, mipCount, regions.data());
    batch.handOverImage(levelBarrier(image_, 0, mipCount, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                     VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                     VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                     VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                     VK_ACCESS_2_SHADER_SAMPLED_READ_BIT));
    createView(format);
}

void VulkanTexture::createCompressed(VulkanDevice& device, std::uint32_t width,
                                     std::uint32_t height, VkFormat format,
                                     std::uint32_t blockBytes, std::uint32_t mipCount,
                                     const void* data, std::uint64_t dataSize) {
    UploadBatch batch(device);
    createCompressed(device, width, height, format, blockBytes, mipCount, data, dataSize, batch);
    batch.submitAndWait();
}

void VulkanTexture::destroy() {
    if (device_ != nullptr && device_->device) {
        const vk::raii::Device& d = *device_->device;
        if (view_ != nullptr) {
            d.getDispatcher()->vkDestroyImageView(static_cast<VkDevice>(*d), view_, nullptr);
        }
        if (device_->allocator) {
            device_->allocator->destroyImage(image_, allocation_);
        }
    }
    view_ = nullptr;
    image_ = nullptr;
    device_ = nullptr;
    allocation_ = nullptr;
    charge_.reset();
    mipLevels_ = 1;
}

} // namespace quorlan::gfx
