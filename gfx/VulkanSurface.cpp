// Window surfaces made through the window system's seam and owned by the renderer.
#include "gfx/VulkanSurface.h"

#include "gfx/VulkanInstance.h"

#include <iostream>
#include <stdexcept>

namespace quorlan::gfx {

VulkanSurface::VulkanSurface() = default;
VulkanSurface::~VulkanSurface() = default;

void VulkanSurface::create(const VulkanInstance& instance, const WindowSurfaceSource& source) {
    if (source.window == nullptr || !source.createSurface) {
        throw std::runtime_error("No se puede crear la superficie: ventana nula.");
    }
    if (!instance.instance) {
        throw std::runtime_error("No se puede crear la superficie: no hay instancia de Vulkan.");
    }
    VkSurfaceKHR raw = VK_NULL_HANDLE;
    std::string error;
    if (!source.createSurface(instance.handle(), &raw, &error) || raw == VK_NULL_HANDLE) {
        throw std::runtime_error("No se pudo crear la superficie de la ventana: " + error);
    }
    // Owned from here on; the earlier surface goes only once the new one exists.
    auto created = std::make_unique<vk::raii::SurfaceKHR>(*instance.instance, raw);
    surface = std::move(created);
    std::cout << "[Vulkan] Superficie de la ventana creada\n";
    std::cout.flush();
    window = source.window;
}

void VulkanSurface::destroy() {
    surface.reset();
    window = nullptr;
}

VkSurfaceKHR VulkanSurface::handle() const {
    return surface ? static_cast<VkSurfaceKHR>(**surface) : VK_NULL_HANDLE;
}

} // namespace quorlan::gfx
