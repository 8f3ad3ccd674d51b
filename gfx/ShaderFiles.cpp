// Finding and reading SPIR-V files into shader modules.
#include "gfx/ShaderFiles.h"

#include "gfx/Compat.h"
#include "gfx/VulkanDevice.h"

#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace quorlan::gfx {

std::filesystem::path shaderDirectory() {
    std::vector<char> buffer(260);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) {
            throw std::runtime_error("No se pudo obtener la ruta del ejecutable.");
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::filesystem::path program(std::string(buffer.data(), length));
            return program.parent_path() / "shaders";
        }
        // The path was cut: ask again with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path shaderPath(const std::filesystem::path& directory, const std::string& name,
                                 bool compatibilityMode) {
    if (compatibilityMode) {
        std::filesystem::path candidate = directory / "compat" / name;
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) {
            return candidate;
        }
    }
    return directory / name;
}

vk::raii::ShaderModule loadShader(VulkanDevice& device, const std::string& name) {
    return loadShaderFrom(device, shaderDirectory(), name);
}

vk::raii::ShaderModule loadShaderFrom(VulkanDevice& device, const std::filesystem::path& directory,
                                      const std::string& name) {
    const std::filesystem::path path =
        shaderPath(directory, name, compat::features().compatibilityMode);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw std::runtime_error("No se pudo abrir el shader: " + path.string() +
                                 "\nCompila el objetivo 'shaders' o reconfigura CMake.");
    }
    const std::streamoff size = in.tellg();
    if (size < 1 || size % 4 != 0) {
        throw std::runtime_error("SPIR-V invalido (tamano no multiplo de 4): " + path.string());
    }
    std::vector<std::uint32_t> code(static_cast<std::size_t>(size) / 4, 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(code.data()), size)) {
        throw std::runtime_error("Error leyendo el shader: " + path.string());
    }
    vk::raii::ShaderModule module(*device.device, vk::ShaderModuleCreateInfo({}, code));
    device.setDebugName(VK_OBJECT_TYPE_SHADER_MODULE,
                        reinterpret_cast<std::uint64_t>(static_cast<VkShaderModule>(*module)),
                        name.c_str());
    return module;
}

} // namespace quorlan::gfx
