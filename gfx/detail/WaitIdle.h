// The device-wide wait with both queue locks held, and what a lost device does to it: a message,
// the device-lost report, and the error again unless another exception is unwinding the stack.
#pragma once

#include <functional>

namespace quorlan::gfx {
class VulkanDevice;
}

namespace quorlan::gfx::detail {

void waitIdleGuarded(const VulkanDevice& device, const std::function<void()>& idleWait);

} // namespace quorlan::gfx::detail
