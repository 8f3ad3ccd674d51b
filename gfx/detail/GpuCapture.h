// Reads a GpuDescription from a real GPU through the instance-level functions.
#pragma once

#include "gfx/GpuDescription.h"
#include "gfx/VulkanFwd.h"

namespace quorlan::gfx::detail {

// Queries follow the rules of what may be asked: version records only where instance and GPU
// reach that version, extension records only for offered extensions, surface queries only with
// a surface. Vulkan errors propagate as the bindings' exceptions.
GpuDescription captureGpu(const vk::raii::PhysicalDevice& gpu, std::uint32_t instanceApiVersion,
                          VkSurfaceKHR surface);

} // namespace quorlan::gfx::detail
