// Small GPU fixtures for tests, probes and benchmarks: a headless lavapipe device, a buffer of the
// engine's allocator and a host-set event that holds a queue back, so work stays in flight
// exactly as long as a test wants. Header-only, so programs without GoogleTest can use it.
#pragma once

#include "gfx/GpuAllocator.h"
#include "gfx/VulkanDevice.h"
#include "gfx/VulkanInstance.h"
#include "gfx/VulkanSurface.h"

#include <vulkan/vulkan_raii.hpp>

namespace quorlan::gfx::test {

// Instance, empty surface and device, created in that order and destroyed in reverse.
struct HeadlessGpu {
    explicit HeadlessGpu(bool validation = true, const char* name = "gfx_tests") {
        EngineInfo info;
        info.applicationName = name;
        info.validation = validation;
        createVulkanInstance(instance, info, {}, {});
        device.create(instance, surface, nullptr, {}, {});
    }
    ~HeadlessGpu() {
        device.destroy();
        surface.destroy();
        instance.destroy();
    }
    HeadlessGpu(const HeadlessGpu&) = delete;
    HeadlessGpu& operator=(const HeadlessGpu&) = delete;

    VulkanInstance instance;
    VulkanSurface surface;
    VulkanDevice device;
};

struct TestBuffer {
    TestBuffer(const VulkanDevice& device, VkDeviceSize size, VkBufferUsageFlags usage,
               VkMemoryPropertyFlags required)
        : allocator(*device.allocator), size(size) {
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = usage;
        GpuAllocationRequest request;
        request.required = required;
        buffer = allocator.createBuffer(info, request, &memory);
        mapped = static_cast<unsigned char*>(allocator.info(memory).mapped);
    }
    ~TestBuffer() { allocator.destroyBuffer(buffer, memory); }
    TestBuffer(const TestBuffer&) = delete;
    TestBuffer& operator=(const TestBuffer&) = delete;

    GpuAllocator& allocator;
    VkDeviceSize size;
    VkBuffer buffer = nullptr;
    GpuAllocation* memory = nullptr;
    unsigned char* mapped = nullptr;
};

// Commands recorded after wait() do not run before the host calls set().
struct HostEvent {
    explicit HostEvent(const VulkanDevice& device) : event(*device.device, vk::EventCreateInfo()) {}
    void wait(const vk::raii::CommandBuffer& cmd) const {
        cmd.waitEvents(*event, vk::PipelineStageFlagBits::eHost,
                       vk::PipelineStageFlagBits::eAllCommands, {}, {}, {});
    }
    void set() const { event.set(); }
    vk::raii::Event event;
};

} // namespace quorlan::gfx::test
