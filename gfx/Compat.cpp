// The compatibility registry: bound device, feature record and registered render-target views.
#include "gfx/Compat.h"

#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace quorlan::gfx::compat {

namespace {

struct Registry {
    VulkanDevice* device = nullptr;
    Features features;
    std::mutex mutex; // guards registeredViews
    std::unordered_map<VkImageView, std::uint32_t> registeredViews;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

void initialize(VulkanDevice* device, const Features& features) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.device = device;
    r.features = features;
}

void shutdown() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registeredViews.clear();
    r.device = nullptr;
    // The reason lives in the device, which may go away next.
    r.features.reason = "";
}

VulkanDevice* boundDevice() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.device;
}

const Features& features() {
    return registry().features;
}

void registerView(VkImageView view, std::uint32_t format) {
    if (view == nullptr) {
        return;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registeredViews[view] = format;
}

std::uint32_t viewFormat(VkImageView view) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.registeredViews.find(view);
    if (found == r.registeredViews.end()) {
        throw std::runtime_error(
            "[Vulkan] Vista sin registrar como destino de render (compat::registerView)");
    }
    return found->second;
}

} // namespace quorlan::gfx::compat
