// Reading GPU images back into RGBA8 bytes for the texture and rendering tests.
#pragma once

#include "GpuTestSupport.h"

#include "gfx/Compat.h"
#include "gfx/PipelineBlocks.h"
#include "gfx/VulkanBuffer.h"

#include <cstring>
#include <vector>

namespace quorlan::gfx::test {

inline VkImageMemoryBarrier2 imageBarrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                          VkPipelineStageFlags2 srcStage,
                                          VkAccessFlags2 srcAccess,
                                          VkPipelineStageFlags2 dstStage,
                                          VkAccessFlags2 dstAccess, std::uint32_t baseLevel = 0,
                                          std::uint32_t levels = VK_REMAINING_MIP_LEVELS) {
    VkImageMemoryBarrier2 b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    b.srcStageMask = srcStage;
    b.srcAccessMask = srcAccess;
    b.dstStageMask = dstStage;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, baseLevel, levels, 0, 1};
    return b;
}

// One level of a sampled colour image in the shader-read-only layout, fetched texel by texel
// by a compute shader (so block-compressed formats come back decoded by the GPU).
inline std::vector<std::uint8_t> fetchTexels(VulkanDevice& device, VkImage image, VkImageView view,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t level) {
    const VkDescriptorType types[] = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                                      VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
    ComputePipeline pipeline;
    pipeline.create(device, {"texels.comp.spv", types, 12});
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    VulkanBuffer out;
    out.create(device, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, 14);

    const vk::raii::Device& d = *device.device;
    const vk::DescriptorPoolSize sizes[] = {{vk::DescriptorType::eCombinedImageSampler, 1},
                                            {vk::DescriptorType::eStorageBuffer, 1}};
    vk::raii::DescriptorPool pool(
        d, vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 1,
                                        sizes));
    const vk::DescriptorSetLayout setLayout(pipeline.setLayout());
    vk::raii::DescriptorSets sets(d, vk::DescriptorSetAllocateInfo(*pool, setLayout));
    const vk::DescriptorImageInfo imageInfo(pipeline.sampler(), view,
                                            vk::ImageLayout::eShaderReadOnlyOptimal);
    const vk::DescriptorBufferInfo bufferInfo(out.buffer(), 0, bytes);
    const vk::WriteDescriptorSet writes[] = {
        vk::WriteDescriptorSet(*sets.front(), 0, 0, vk::DescriptorType::eCombinedImageSampler,
                               imageInfo),
        vk::WriteDescriptorSet(*sets.front(), 1, 0, vk::DescriptorType::eStorageBuffer, {},
                               bufferInfo)};
    d.updateDescriptorSets(writes, {});
    const std::int32_t push[3] = {static_cast<std::int32_t>(width),
                                  static_cast<std::int32_t>(height),
                                  static_cast<std::int32_t>(level)};
    submitAndWait(device, [&](vk::raii::CommandBuffer& cmd) {
        // The upload made the image readable by fragment shaders; this reads it in compute.
        compat::imageBarrier(cmd, imageBarrier(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                        VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                        VK_ACCESS_2_MEMORY_WRITE_BIT,
                                        VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                                        VK_ACCESS_2_SHADER_SAMPLED_READ_BIT));
        cmd.bindPipeline(vk::PipelineBindPoint::eCompute, vk::Pipeline(pipeline.pipeline()));
        cmd.bindDescriptorSets(vk::PipelineBindPoint::eCompute,
                               vk::PipelineLayout(pipeline.layout()), 0, *sets.front(), {});
        cmd.pushConstants<std::int32_t>(vk::PipelineLayout(pipeline.layout()),
                                        vk::ShaderStageFlagBits::eCompute, 0, push);
        cmd.dispatch((width + 7) / 8, (height + 7) / 8, 1);
        vk::MemoryBarrier toHost(vk::AccessFlagBits::eShaderWrite, vk::AccessFlagBits::eHostRead);
        cmd.pipelineBarrier(vk::PipelineStageFlagBits::eComputeShader,
                            vk::PipelineStageFlagBits::eHost, {}, toHost, {}, {});
    });
    out.invalidate(0, bytes);
    std::vector<std::uint8_t> texels(bytes);
    std::memcpy(texels.data(), out.mapped(), bytes);
    return texels;
}

// Copies one level of a colour image in `layout` (written by `srcStage`/`srcAccess`) into RGBA8
// bytes, leaving it in the transfer-source layout.
inline std::vector<std::uint8_t> copyLevel(VulkanDevice& device, VkImage image,
                                           VkImageLayout layout, VkPipelineStageFlags2 srcStage,
                                           VkAccessFlags2 srcAccess, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t level) {
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    VulkanBuffer out;
    out.create(device, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, 14);
    submitAndWait(device, [&](vk::raii::CommandBuffer& cmd) {
        compat::imageBarrier(cmd, imageBarrier(image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                        srcStage, srcAccess, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                        VK_ACCESS_2_TRANSFER_READ_BIT, level, 1));
        vk::BufferImageCopy region(0, 0, 0,
                                   vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor,
                                                              level, 0, 1),
                                   {0, 0, 0}, {width, height, 1});
        cmd.copyImageToBuffer(image, vk::ImageLayout::eTransferSrcOptimal, out.buffer(), region);
        vk::MemoryBarrier toHost(vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eHostRead);
        cmd.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost,
                            {}, toHost, {}, {});
    });
    out.invalidate(0, bytes);
    std::vector<std::uint8_t> pixels(bytes);
    std::memcpy(pixels.data(), out.mapped(), bytes);
    return pixels;
}

} // namespace quorlan::gfx::test
