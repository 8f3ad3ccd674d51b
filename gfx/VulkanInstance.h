// The renderer's Vulkan instance: loader context, API version, validation layer and debug
// messages, and the instance extensions a window and outside components ask for.
#pragma once

#include "gfx/VulkanFwd.h"
#include "gfx/VulkanLog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorlan::gfx {

struct EngineInfo {
    const char* applicationName = nullptr;
    const char* engineName = "Quorlan Engine";
    std::uint32_t applicationVersion = 4096;
    std::uint32_t engineVersion = 4096;
    bool validation = false;
    // Instance extensions the window's surfaces need, as the window system names them; empty
    // when the renderer runs without a window.
    std::vector<std::string> surfaceExtensions;
};

class VulkanInstance {
public:
    // Loads the Vulkan loader; throws when there is none.
    VulkanInstance();
    ~VulkanInstance();
    VulkanInstance(const VulkanInstance&) = delete;
    VulkanInstance& operator=(const VulkanInstance&) = delete;

    std::unique_ptr<vk::raii::Context> context;
    std::unique_ptr<vk::raii::Instance> instance;
    std::unique_ptr<vk::raii::DebugUtilsMessengerEXT> debugMessenger;
    std::uint32_t apiVersion = 0;
    bool validation = false;
    std::vector<std::string> enabledExtensions;

    // The layers to enable; may switch validation off when the layer is missing.
    std::vector<std::string> chooseLayers();
    // The extensions to enable; may switch validation off when debug utils is missing.
    std::vector<std::string> chooseExtensions(const std::vector<std::string>& surfaceExtensions,
                                              const std::vector<std::string>& requested,
                                              const std::vector<std::string>& optional);
    void destroy();

    VkInstance handle() const;
};

// Creates (or re-creates) the instance; throws on failure.
void createVulkanInstance(VulkanInstance& target, const EngineInfo& info,
                          const std::vector<std::string>& requested,
                          const std::vector<std::string>& optional);

// Whether the loader offers an instance extension, enumerated afresh.
bool instanceSupportsExtensions(const VulkanInstance& instance, const char* name);

// The instance API version for the loader's reported version (std::nullopt: the loader has no
// version query); throws below 1.0.
std::uint32_t chooseInstanceApiVersion(std::optional<std::uint32_t> loaderVersion);

struct InstanceExtensionChoice {
    std::vector<std::string> extensions;
    bool validation = false;
    LogLines lines;
};
// The extension list from what the loader offers; throws when a surface extension is missing.
InstanceExtensionChoice chooseInstanceExtensions(const std::vector<std::string>& offered,
                                                 std::uint32_t apiVersion, bool validation,
                                                 const std::vector<std::string>& surfaceExtensions,
                                                 const std::vector<std::string>& requested,
                                                 const std::vector<std::string>& optional);

// The line the debug messenger writes for one report; `error` is the ERROR severity alone.
std::string validationLine(bool error, const char* message);
// Reports the debug messenger has received in this process (tests fail on any).
std::uint64_t validationMessageCount();

} // namespace quorlan::gfx
