// The engine's precompiled SPIR-V shaders: the `shaders` folder beside the program, with its
// `compat` sub-folder taking precedence file by file while the device runs in compatibility
// mode.
#pragma once

#include "gfx/VulkanFwd.h"

#include <filesystem>
#include <string>

namespace quorlan::gfx {

class VulkanDevice;

// The folder beside the running program; throws when the program's path cannot be read.
std::filesystem::path shaderDirectory();

// The file loadShader reads for `name` inside `directory`.
std::filesystem::path shaderPath(const std::filesystem::path& directory, const std::string& name,
                                 bool compatibilityMode);

// A shader module from `name` in shaderDirectory(); throws on a missing or malformed file.
vk::raii::ShaderModule loadShader(VulkanDevice& device, const std::string& name);
// The same from another folder.
vk::raii::ShaderModule loadShaderFrom(VulkanDevice& device, const std::filesystem::path& directory,
                                      const std::string& name);

} // namespace quorlan::gfx
