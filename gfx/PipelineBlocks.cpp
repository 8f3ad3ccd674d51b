// Compute and full-screen pipelines.
#include "gfx/PipelineBlocks.h"

#include "gfx/Compat.h"
#include "gfx/ShaderFiles.h"
#include "gfx/VulkanDevice.h"

#include <utility>
#include <vector>

namespace quorlan::gfx {

namespace {

const vk::raii::DeviceDispatcher& dispatch(const VulkanDevice& device) {
    return *device.device->getDispatcher();
}

VkDevice handle(const VulkanDevice& device) {
    return static_cast<VkDevice>(**device.device);
}

} // namespace

PipelineObjects::PipelineObjects(PipelineObjects&& other) noexcept
    : device_(std::exchange(other.device_, nullptr)),
      sampler_(std::exchange(other.sampler_, nullptr)),
      setLayout_(std::exchange(other.setLayout_, nullptr)),
      layout_(std::exchange(other.layout_, nullptr)),
      pipeline_(std::exchange(other.pipeline_, nullptr)) {}

PipelineObjects& PipelineObjects::operator=(PipelineObjects&& other) noexcept {
    if (this != &other) {
        destroy();
        device_ = std::exchange(other.device_, nullptr);
        sampler_ = std::exchange(other.sampler_, nullptr);
        setLayout_ = std::exchange(other.setLayout_, nullptr);
        layout_ = std::exchange(other.layout_, nullptr);
        pipeline_ = std::exchange(other.pipeline_, nullptr);
    }
    return *this;
}

void PipelineObjects::destroy() {
    if (device_ != nullptr && device_->device) {
        const vk::raii::DeviceDispatcher& d = dispatch(*device_);
        const VkDevice vkDevice = handle(*device_);
        if (pipeline_ != nullptr) {
            d.vkDestroyPipeline(vkDevice, pipeline_, nullptr);
        }
        if (layout_ != nullptr) {
            d.vkDestroyPipelineLayout(vkDevice, layout_, nullptr);
        }
        if (setLayout_ != nullptr) {
            d.vkDestroyDescriptorSetLayout(vkDevice, setLayout_, nullptr);
        }
        if (sampler_ != nullptr) {
            d.vkDestroySampler(vkDevice, sampler_, nullptr);
        }
    }
    pipeline_ = nullptr;
    layout_ = nullptr;
    setLayout_ = nullptr;
    sampler_ = nullptr;
    device_ = nullptr;
}

void PipelineObjects::createLayout(const VulkanDevice& device, VkShaderStageFlagBits stage,
                                   VkFilter filter, std::span<const VkDescriptorType> bindings,
                                   std::uint32_t pushConstantSize) {
    const vk::raii::DeviceDispatcher& d = dispatch(device);
    const VkDevice vkDevice = handle(device);
    device_ = &device;

    // Only the top level is ever sampled.
    VkSamplerCreateInfo sampler =
        vkx::record<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.magFilter = filter;
    sampler.minFilter = filter;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    vk::resultCheck(
        static_cast<vk::Result>(d.vkCreateSampler(vkDevice, &sampler, nullptr, &sampler_)),
        "vkCreateSampler");

    std::vector<VkDescriptorSetLayoutBinding> entries;
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        entries.push_back({i, bindings[i], 1, static_cast<VkShaderStageFlags>(stage), nullptr});
    }
    VkDescriptorSetLayoutCreateInfo set = vkx::record<VkDescriptorSetLayoutCreateInfo>(
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    set.bindingCount = static_cast<std::uint32_t>(entries.size());
    set.pBindings = entries.empty() ? nullptr : entries.data();
    vk::resultCheck(static_cast<vk::Result>(
                        d.vkCreateDescriptorSetLayout(vkDevice, &set, nullptr, &setLayout_)),
                    "vkCreateDescriptorSetLayout");

    const VkPushConstantRange range{static_cast<VkShaderStageFlags>(stage), 0, pushConstantSize};
    VkPipelineLayoutCreateInfo layout =
        vkx::record<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &setLayout_;
    layout.pushConstantRangeCount = pushConstantSize != 0 ? 1 : 0;
    layout.pPushConstantRanges = pushConstantSize != 0 ? &range : nullptr;
    vk::resultCheck(
        static_cast<vk::Result>(d.vkCreatePipelineLayout(vkDevice, &layout, nullptr, &layout_)),
        "vkCreatePipelineLayout");
}

void ComputePipeline::create(VulkanDevice& device, const ComputePipelineDesc& desc) {
    destroy();
    createLayout(device, VK_SHADER_STAGE_COMPUTE_BIT, VK_FILTER_LINEAR, desc.bindings,
                 desc.pushConstantSize);
    const vk::raii::ShaderModule module = loadShader(device, desc.shader);
    VkComputePipelineCreateInfo info =
        vkx::record<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = vkx::record<VkPipelineShaderStageCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = static_cast<VkShaderModule>(*module);
    info.stage.pName = "main";
    info.layout = layout_;
    info.basePipelineIndex = -1;
    const auto cache = static_cast<VkPipelineCache>(*device.pipelineCache());
    vk::resultCheck(static_cast<vk::Result>(dispatch(device).vkCreateComputePipelines(
                        handle(device), cache, 1, &info, nullptr, &pipeline_)),
                    "vkCreateComputePipelines");
    device.setDebugName(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline_),
                        desc.shader.c_str());
}

void FullscreenPipeline::create(VulkanDevice& device, const FullscreenPipelineDesc& desc) {
    destroy();
    createLayout(device, VK_SHADER_STAGE_FRAGMENT_BIT, desc.filter, desc.bindings,
                 desc.pushConstantSize);
    const vk::raii::ShaderModule vertex = loadShader(device, "lighting.vert.spv");
    const vk::raii::ShaderModule fragment = loadShader(device, desc.shader);

    VkPipelineShaderStageCreateInfo stages[2];
    for (VkPipelineShaderStageCreateInfo& stage : stages) {
        stage = vkx::record<VkPipelineShaderStageCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = static_cast<VkShaderModule>(*vertex);
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = static_cast<VkShaderModule>(*fragment);

    const VkPipelineVertexInputStateCreateInfo vertexInput =
        vkx::record<VkPipelineVertexInputStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    VkPipelineInputAssemblyStateCreateInfo assembly =
        vkx::record<VkPipelineInputAssemblyStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport = vkx::record<VkPipelineViewportStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster =
        vkx::record<VkPipelineRasterizationStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample =
        vkx::record<VkPipelineMultisampleStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    const VkPipelineDepthStencilStateCreateInfo depth =
        vkx::record<VkPipelineDepthStencilStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);

    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    if (desc.alphaBlend) {
        attachment.blendEnable = VK_TRUE;
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    } else if (desc.additive) {
        attachment.blendEnable = VK_TRUE;
    }
    VkPipelineColorBlendStateCreateInfo blend = vkx::record<VkPipelineColorBlendStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic = vkx::record<VkPipelineDynamicStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;
    VkPipelineRenderingCreateInfo rendering = vkx::record<VkPipelineRenderingCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &desc.colorFormat;

    VkGraphicsPipelineCreateInfo info =
        vkx::record<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout_;
    info.basePipelineIndex = -1;
    vk::raii::Pipeline pipeline = compat::createGraphicsPipeline(device, info, nullptr);
    pipeline_ = static_cast<VkPipeline>(pipeline.release());
}

} // namespace quorlan::gfx
