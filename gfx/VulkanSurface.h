// The window surface the renderer presents into. The window system stands behind a narrow seam:
// it names the instance extensions its surfaces need and makes a surface for its window, so the
// renderer never includes a windowing library. No surface at all means offscreen rendering.
#pragma once

#include "gfx/VulkanFwd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::gfx {

class VulkanInstance;

struct WindowSurfaceSource {
    void* window = nullptr; // the window, for identity only
    // Instance extensions a surface of this window needs (give them to EngineInfo).
    std::vector<std::string> instanceExtensions;
    // Makes a surface for the window on the instance; false with a reason in `error`.
    std::function<bool(VkInstance instance, VkSurfaceKHR* surface, std::string* error)>
        createSurface;
};

class VulkanSurface {
public:
    VulkanSurface();
    ~VulkanSurface();
    VulkanSurface(const VulkanSurface&) = delete;
    VulkanSurface& operator=(const VulkanSurface&) = delete;

    std::unique_ptr<vk::raii::SurfaceKHR> surface; // empty before create and after destroy
    void* window = nullptr;

    // Makes the surface for the window; throws on failure, leaving the held surface unchanged.
    void create(const VulkanInstance& instance, const WindowSurfaceSource& source);
    void destroy();

    VkSurfaceKHR handle() const;
};

} // namespace quorlan::gfx
