// A sampled 2D texture in device-local memory: one image with memory of its own from the device's
// allocator, one view over every mip level, and the mip count. Made from RGBA8 pixels (the mip
// chain generated on the GPU by blits) or from block-compressed data that holds its levels. It
// holds no sampler: samplers belong to the passes. Movable, not copyable; released at once.
#pragma once

#include "gfx/GpuMemoryCharge.h"
#include "gfx/TextureData.h"
#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>

namespace quorlan::gfx {

class UploadBatch;
class VulkanDevice;
struct GpuAllocation;

// Mip levels of a full chain down to 1x1: floor(log2(max(width, height))) + 1; 0 for a zero side.
std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height);

// The unsigned-normalised Vulkan format of a texture format (RGBA8 or BC1 to BC7).
VkFormat textureVkFormat(asset::TextureFormat format);

// Bytes of one 4x4 block of a block-compressed Vulkan format (8 or 16); 0 for any other format.
std::uint32_t compressedBlockBytes(VkFormat format);

// Bytes of `mipCount` block-compressed levels of 8- or 16-byte blocks starting at width x height,
// each level half the one before with a floor of 1 pixel; saturates instead of wrapping, and is 0
// for any other block size.
std::uint64_t compressedDataSize(std::uint32_t width, std::uint32_t height,
                                 std::uint32_t blockBytes, std::uint32_t mipCount);

class VulkanTexture {
public:
    VulkanTexture() = default;
    ~VulkanTexture() { destroy(); }
    VulkanTexture(VulkanTexture&& other) noexcept;
    VulkanTexture& operator=(VulkanTexture&& other) noexcept;
    VulkanTexture(const VulkanTexture&) = delete;
    VulkanTexture& operator=(const VulkanTexture&) = delete;

    // RGBA8 pixels (width x height x 4 bytes, rows tightly packed, top row first) with a full mip
    // chain blitted on the graphics queue, recorded into `batch`; sampled once it has completed.
    void create(VulkanDevice& device, std::uint32_t width, std::uint32_t height,
                const void* rgbaPixels, UploadBatch& batch);
    // The same through a batch of its own; returns when the GPU has finished.
    void create(VulkanDevice& device, std::uint32_t width, std::uint32_t height,
                const void* rgbaPixels);
    // Block-compressed levels one after another, largest first. `dataSize` must hold every level
    // `mipCount` declares for `format`; shorter data is refused before anything is read.
    void createCompressed(VulkanDevice& device, std::uint32_t width, std::uint32_t height,
                          VkFormat format, std::uint32_t blockBytes, std::uint32_t mipCount,
                          const void* data, std::uint64_t dataSize, UploadBatch& batch);
    void createCompressed(VulkanDevice& device, std::uint32_t width, std::uint32_t height,
                          VkFormat format, std::uint32_t blockBytes, std::uint32_t mipCount,
                          const void* data, std::uint64_t dataSize);
    // The image and its device-local memory (the view and mip count are the creators' business).
    void allocate(VulkanDevice& device, const VkImageCreateInfo& info);
    void destroy();

    VkImage image() const { return image_; }
    VkImageView view() const { return view_; }
    std::uint32_t mipLevels() const { return mipLevels_; }
    const GpuMemoryCharge& charge() const { return charge_; }

private:
    void createView(VkFormat format);

    GpuMemoryCharge charge_;
    VulkanDevice* device_ = nullptr;
    GpuAllocation* allocation_ = nullptr;
    VkImage image_ = nullptr;
    VkImageView view_ = nullptr;
    std::uint32_t mipLevels_ = 1;
};

} // namespace quorlan::gfx
