#include "gfx/VulkanRenderer.h"

#include "gfx/VulkanDevice.h"

#include <cstdio>

namespace quorlan::gfx {

VulkanRenderer::VulkanRenderer() = default;

VulkanRenderer::~VulkanRenderer() {
    release();
}

void VulkanRenderer::initialize(const RendererStart& start, const WindowSurfaceSource* window,
                                int, int) {
    if (progress_) {
        progress_(0.05f, "Iniciando Vulkan");
    }
    EngineInfo engine = start.engine;
    if (engine.applicationName == nullptr || engine.applicationName[0] == '\0') {
        engine.applicationName = "Quorlan";
    }
    if (window != nullptr) {
        engine.surfaceExtensions = window->instanceExtensions;
    }
    instance_ = std::make_unique<VulkanInstance>();
    createVulkanInstance(*instance_, engine, {}, {});
    surface_ = std::make_unique<VulkanSurface>();
    if (window != nullptr) {
        surface_->create(*instance_, *window);
    }
    if (progress_) {
        progress_(0.3f, "Preparando la GPU");
    }
    device_ = std::make_unique<VulkanDevice>();
    device_->create(*instance_, *surface_, nullptr, {}, {});
    std::fputs("[Vulkan] El renderizador aun no esta disponible en esta version: la ventana queda "
               "sin imagen\n",
               stderr);
    std::fflush(stderr);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> VulkanRenderer::memoryBudget() const {
    std::uint64_t used = 0;
    std::uint64_t budget = 0;
    if (device_ == nullptr || !device_->memoryBudget(used, budget)) {
        return std::nullopt;
    }
    return std::make_pair(used, budget);
}

void VulkanRenderer::applyGraphicsSettings(const platform::GraphicsSettings& settings) {
    settings_ = settings;
}

void VulkanRenderer::setWorldOrigin(const double (&origin)[3]) {
    for (int i = 0; i < 3; ++i) {
        origin_[i] = origin[i];
    }
}

void VulkanRenderer::waitIdle() {
    if (device_ != nullptr && device_->device != nullptr) {
        device_->device->waitIdle();
    }
}

void VulkanRenderer::release() {
    if (device_ == nullptr) {
        return;
    }
    device_->destroy();
    device_.reset();
    surface_->destroy();
    surface_.reset();
    instance_->destroy();
    instance_.reset();
    std::puts("[Vulkan] Recursos liberados");
    std::fflush(stdout);
}

} // namespace quorlan::gfx
