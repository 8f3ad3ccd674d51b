// The building blocks of the renderer's own effects: a compute pipeline, and a full-screen
// fragment pass into one colour target, each with one descriptor set (binding i of set 0 has the
// i-th listed type), an optional push-constant block for its one stage and a sampler of its own
// for the callers' descriptor writes. Creating again replaces everything; destroying releases at
// once, without waiting for the GPU.
#pragma once

#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <span>
#include <string>

namespace quorlan::gfx {

class VulkanDevice;

struct ComputePipelineDesc {
    std::string shader; // SPIR-V file in the shaders folder, entry point "main"
    std::span<const VkDescriptorType> bindings;
    std::uint32_t pushConstantSize = 0; // 0: no push constants
};

struct FullscreenPipelineDesc {
    std::string shader; // fragment shader; the vertex shader is "lighting.vert.spv"
    std::span<const VkDescriptorType> bindings;
    std::uint32_t pushConstantSize = 0;
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    bool additive = false;
    bool alphaBlend = false; // wins over additive; keeps the target's alpha
    VkFilter filter = VK_FILTER_LINEAR;
};

// The four objects both kinds share, each owned and released in reverse order.
class PipelineObjects {
public:
    PipelineObjects() = default;
    ~PipelineObjects() { destroy(); }
    PipelineObjects(PipelineObjects&& other) noexcept;
    PipelineObjects& operator=(PipelineObjects&& other) noexcept;
    PipelineObjects(const PipelineObjects&) = delete;
    PipelineObjects& operator=(const PipelineObjects&) = delete;

    void destroy();

    VkSampler sampler() const { return sampler_; }
    VkDescriptorSetLayout setLayout() const { return setLayout_; }
    VkPipelineLayout layout() const { return layout_; }
    VkPipeline pipeline() const { return pipeline_; }

protected:
    // Sampler, set layout and pipeline layout for one shader stage.
    void createLayout(const VulkanDevice& device, VkShaderStageFlagBits stage, VkFilter filter,
                      std::span<const VkDescriptorType> bindings, std::uint32_t pushConstantSize);

    const VulkanDevice* device_ = nullptr;
    VkSampler sampler_ = nullptr;
    VkDescriptorSetLayout setLayout_ = nullptr;
    VkPipelineLayout layout_ = nullptr;
    VkPipeline pipeline_ = nullptr;
};

class ComputePipeline : public PipelineObjects {
public:
    void create(VulkanDevice& device, const ComputePipelineDesc& desc);
};

class FullscreenPipeline : public PipelineObjects {
public:
    void create(VulkanDevice& device, const FullscreenPipelineDesc& desc);
};

} // namespace quorlan::gfx
