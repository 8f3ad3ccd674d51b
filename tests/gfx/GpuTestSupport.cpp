#include "GpuTestSupport.h"

#include "gfx/GpuAllocator.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

// SDL's X11 video driver leaves a D-Bus buffer behind at SDL_Quit; nothing of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
// The validation layer and the CPU driver are not built for ThreadSanitizer; their own worker
// threads synchronise in ways it cannot see.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libVkLayer_khronos_validation.so\n"
           "deadlock:libVkLayer_khronos_validation.so\n"
           "race:libvulkan_lvp.so\n"
           "deadlock:libvulkan_lvp.so\n";
}

namespace quorlan::gfx::test {

void GpuTest::SetUp() {
    messagesBefore_ = validationMessageCount();
}

void GpuTest::TearDown() {
    EXPECT_EQ(validationMessageCount(), messagesBefore_)
        << "the validation layer reported problems (see standard error)";
}

void submitAndWait(VulkanDevice& device,
                   const std::function<void(vk::raii::CommandBuffer&)>& record) {
    std::lock_guard poolLock(device.poolMutex);
    vk::raii::CommandBuffers buffers(
        *device.device,
        vk::CommandBufferAllocateInfo(**device.commandPool, vk::CommandBufferLevel::ePrimary, 1));
    vk::raii::CommandBuffer& cmd = buffers.front();
    cmd.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
    record(cmd);
    cmd.end();
    vk::raii::Fence fence(*device.device, vk::FenceCreateInfo());
    const vk::CommandBuffer handle = *cmd;
    vk::SubmitInfo submit({}, {}, handle);
    {
        std::lock_guard queueLock(device.graphicsQueueMutex);
        vk::Queue(device.graphicsQueue).submit(submit, *fence);
    }
    ASSERT_EQ(device.device->waitForFences(*fence, VK_TRUE, UINT64_MAX), vk::Result::eSuccess);
}

std::vector<std::uint32_t> runFill(VulkanDevice& device, const vk::raii::ShaderModule& module,
                                   std::uint32_t count) {
    const vk::raii::Device& d = *device.device;
    vk::DescriptorSetLayoutBinding binding(0, vk::DescriptorType::eStorageBuffer, 1,
                                           vk::ShaderStageFlagBits::eCompute);
    vk::raii::DescriptorSetLayout setLayout(d, vk::DescriptorSetLayoutCreateInfo({}, binding));
    vk::PushConstantRange range(vk::ShaderStageFlagBits::eCompute, 0, 4);
    const vk::DescriptorSetLayout layoutHandle = *setLayout;
    vk::raii::PipelineLayout layout(d, vk::PipelineLayoutCreateInfo({}, layoutHandle, range));
    vk::ComputePipelineCreateInfo info(
        {},
        vk::PipelineShaderStageCreateInfo({}, vk::ShaderStageFlagBits::eCompute, *module, "main"),
        *layout);
    vk::raii::Pipeline pipeline(d, device.pipelineCache(), info);

    GpuAllocation* memory = nullptr;
    VkBufferCreateInfo bufferInfo =
        vkx::record<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bufferInfo.size = count * 4;
    bufferInfo.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    GpuAllocationRequest request;
    request.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    VkBuffer buffer = device.allocator->createBuffer(bufferInfo, request, &memory);
    auto* words = static_cast<std::uint32_t*>(device.allocator->info(memory).mapped);
    std::fill(words, words + count, 0u);

    vk::DescriptorPoolSize poolSize(vk::DescriptorType::eStorageBuffer, 1);
    vk::raii::DescriptorPool pool(
        d, vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 1,
                                        poolSize));
    vk::raii::DescriptorSets sets(d, vk::DescriptorSetAllocateInfo(*pool, layoutHandle));
    vk::DescriptorBufferInfo described(buffer, 0, VK_WHOLE_SIZE);
    d.updateDescriptorSets(vk::WriteDescriptorSet(*sets.front(), 0, 0,
                                                  vk::DescriptorType::eStorageBuffer, {},
                                                  described),
                           {});
    submitAndWait(device, [&](vk::raii::CommandBuffer& cmd) {
        cmd.bindPipeline(vk::PipelineBindPoint::eCompute, *pipeline);
        cmd.bindDescriptorSets(vk::PipelineBindPoint::eCompute, *layout, 0, *sets.front(), {});
        cmd.pushConstants<std::uint32_t>(*layout, vk::ShaderStageFlagBits::eCompute, 0, count);
        cmd.dispatch((count + 63) / 64, 1, 1);
        vk::MemoryBarrier toHost(vk::AccessFlagBits::eShaderWrite, vk::AccessFlagBits::eHostRead);
        cmd.pipelineBarrier(vk::PipelineStageFlagBits::eComputeShader,
                            vk::PipelineStageFlagBits::eHost, {}, toHost, {}, {});
    });
    std::vector<std::uint32_t> result(words, words + count);
    device.allocator->destroyBuffer(buffer, memory);
    return result;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    // Captured lines still belong in the test's log.
    std::cout << text;
    std::cout.flush();
    return result;
}

bool hasLine(const std::vector<std::string>& all, const std::string& line) {
    for (const std::string& l : all) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

bool hasLineStartingWith(const std::vector<std::string>& all, const std::string& prefix) {
    for (const std::string& l : all) {
        if (l.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace quorlan::gfx::test
