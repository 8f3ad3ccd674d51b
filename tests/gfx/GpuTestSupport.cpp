#include "GpuTestSupport.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

// SDL's X11 video driver leaves a D-Bus buffer behind at SDL_Quit; nothing of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace quorlan::gfx::test {

HeadlessGpu::HeadlessGpu(bool validation) {
    EngineInfo info;
    info.applicationName = "gfx_tests";
    info.validation = validation;
    createVulkanInstance(instance, info, {}, {});
    device.create(instance, surface, nullptr, {}, {});
}

HeadlessGpu::~HeadlessGpu() {
    device.destroy();
    surface.destroy();
    instance.destroy();
}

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

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

} // namespace quorlan::gfx::test
