// The one precompiled header of gfx sources: the Vulkan-Hpp RAII bindings and the declarations
// the installed headers lack. Never included by a header that other folders see.
#pragma once

#include <vulkan/vulkan_raii.hpp>

#include "gfx/VulkanExtras.h"
#include "gfx/VulkanFwd.h"
