#include "gfx/VulkanRenderer.h"

#include <cstdio>

namespace quorlan::gfx {

void VulkanRenderer::initialize(const EngineInfo&, SDL_Window*, int, int) {
    std::fputs("[Vulkan] El renderizador aun no esta disponible en esta version: la ventana queda "
               "sin imagen\n",
               stderr);
    std::fflush(stderr);
}

void VulkanRenderer::applyGraphicsSettings(const platform::GraphicsSettings& settings) {
    settings_ = settings;
}

void VulkanRenderer::setWorldOrigin(const double (&origin)[3]) {
    for (int i = 0; i < 3; ++i) {
        origin_[i] = origin[i];
    }
}

} // namespace quorlan::gfx
