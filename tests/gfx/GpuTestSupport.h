// A headless lavapipe device for the GPU tests, with the validation layer on: a fixture fails
// its test when the layer reported anything.
#pragma once

#include "tests/gfx/GpuWork.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorlan::gfx::test {

// Allocations a created device holds from its own allocator: the staging ring.
inline constexpr std::size_t kDeviceAllocations = 1;

// Fails the test when the validation layer reported anything during it.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::uint64_t messagesBefore_ = 0;
};

// Records commands into a one-time command buffer of the device's pool, submits it to the
// graphics queue and waits for it.
void submitAndWait(VulkanDevice& device,
                   const std::function<void(vk::raii::CommandBuffer&)>& record);

// Runs one of the test compute shaders (a storage buffer of words, a push-constant count) over
// `count` words with a pipeline from the device's pipeline cache, and returns the words.
std::vector<std::uint32_t> runFill(VulkanDevice& device, const vk::raii::ShaderModule& module,
                                   std::uint32_t count);

// Whole lines of captured output, echoed so they stay in the test log.
std::vector<std::string> lines(const std::string& text);
bool hasLine(const std::vector<std::string>& all, const std::string& line);
bool hasLineStartingWith(const std::vector<std::string>& all, const std::string& prefix);

// An environment value for quorlan::test::ScopedEnv: null means unset.
inline std::optional<std::string> envValue(const char* value) {
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace quorlan::gfx::test
