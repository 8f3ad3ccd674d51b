// Instance creation with the optional validation layer and its debug messenger.
#include "gfx/VulkanInstance.h"

#include "gfx/DeviceDecisions.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <stdexcept>

namespace quorlan::gfx {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* kDebugUtils = "VK_EXT_debug_utils";
constexpr const char* kValidationFeatures = "VK_EXT_validation_features";

// Reports from any thread that makes a Vulkan call; nothing else is shared.
std::atomic<std::uint64_t> gValidationMessages{0};

bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string> names(const std::vector<vk::ExtensionProperties>& properties) {
    std::vector<std::string> result;
    result.reserve(properties.size());
    for (const vk::ExtensionProperties& p : properties) {
        result.emplace_back(p.extensionName.data());
    }
    return result;
}

VKAPI_ATTR VkBool32 VKAPI_CALL debugMessengerCallback(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT /*types*/,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void* /*user*/) {
    gValidationMessages.fetch_add(1, std::memory_order_relaxed);
    const bool error = severity == VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    std::cerr << validationLine(error, data != nullptr ? data->pMessage : nullptr) + "\n";
    std::cerr.flush();
    return VK_FALSE;
}

} // namespace

std::string validationLine(bool error, const char* message) {
    return std::string("[Vulkan/") + (error ? "ERROR" : "AVISO") + "] " +
           (message != nullptr ? message : "(sin mensaje)");
}

std::uint64_t validationMessageCount() {
    return gValidationMessages.load(std::memory_order_relaxed);
}

std::uint32_t chooseInstanceApiVersion(std::optional<std::uint32_t> loaderVersion) {
    if (!loaderVersion) {
        return vkx::kApiVersion1_0;
    }
    if (*loaderVersion < vkx::kApiVersion1_0) {
        throw std::runtime_error(
            "No hay Vulkan en este equipo (o el driver es demasiado antiguo).");
    }
    return std::min(*loaderVersion, vkx::kApiVersion1_4);
}

InstanceExtensionChoice chooseInstanceExtensions(const std::vector<std::string>& offered,
                                                 std::uint32_t apiVersion, bool validation,
                                                 const std::vector<std::string>& surfaceExtensions,
                                                 const std::vector<std::string>& requested,
                                                 const std::vector<std::string>& optional) {
    InstanceExtensionChoice choice;
    choice.validation = validation;
    std::vector<std::string>& list = choice.extensions;
    for (const std::string& name : surfaceExtensions) {
        if (!listed(offered, name)) {
            throw std::runtime_error("Extension de instancia obligatoria ausente: " + name);
        }
        if (!listed(list, name)) {
            list.push_back(name);
        }
    }
    if (apiVersion < vkx::kApiVersion1_1 &&
        listed(offered, "VK_KHR_get_physical_device_properties2")) {
        list.push_back("VK_KHR_get_physical_device_properties2");
    }
    if (choice.validation) {
        if (listed(offered, kDebugUtils)) {
            list.push_back(kDebugUtils);
        } else {
            choice.lines.push_back(
                {false, "[Vulkan] VK_EXT_debug_utils no disponible; se desactiva la validacion."});
            choice.validation = false;
        }
    }
    for (const std::string& name : requested) {
        if (!listed(offered, name)) {
            choice.lines.push_back(
                {true, "[Vulkan] OpenXR pide " + name + " y no esta disponible"});
        } else if (!listed(list, name)) {
            list.push_back(name);
        }
    }
    for (const std::string& name : optional) {
        if (listed(offered, name) && !listed(list, name)) {
            list.push_back(name);
        }
    }
    return choice;
}

VulkanInstance::VulkanInstance() : context(std::make_unique<vk::raii::Context>()) {}

VulkanInstance::~VulkanInstance() = default;

VkInstance VulkanInstance::handle() const {
    return instance ? static_cast<VkInstance>(**instance) : nullptr;
}

std::vector<std::string> VulkanInstance::chooseLayers() {
    if (!validation) {
        return {};
    }
    for (const vk::LayerProperties& layer : context->enumerateInstanceLayerProperties()) {
        if (std::string(layer.layerName.data()) == kValidationLayer) {
            return {kValidationLayer};
        }
    }
    std::cout << "[Vulkan] Capa de validacion no disponible; se desactiva.\n";
    validation = false;
    return {};
}

std::vector<std::string>
VulkanInstance::chooseExtensions(const std::vector<std::string>& surfaceExtensions,
                                 const std::vector<std::string>& requested,
                                 const std::vector<std::string>& optional) {
    InstanceExtensionChoice choice =
        chooseInstanceExtensions(names(context->enumerateInstanceExtensionProperties()), apiVersion,
                                 validation, surfaceExtensions, requested, optional);
    printLines(choice.lines);
    validation = choice.validation;
    return std::move(choice.extensions);
}

void VulkanInstance::destroy() {
    debugMessenger.reset();
    instance.reset();
    validation = false;
}

void createVulkanInstance(VulkanInstance& target, const EngineInfo& info,
                          const std::vector<std::string>& requested,
                          const std::vector<std::string>& optional) {
    target.validation = info.validation;
    std::optional<std::uint32_t> loaderVersion;
    if (target.context->getDispatcher()->vkEnumerateInstanceVersion != nullptr) {
        loaderVersion = target.context->enumerateInstanceVersion();
    }
    target.apiVersion = chooseInstanceApiVersion(loaderVersion);

    const std::vector<std::string> layers = target.chooseLayers();
    std::vector<std::string> extensions =
        target.chooseExtensions(info.surfaceExtensions, requested, optional);

    std::vector<vk::ValidationFeatureEnableEXT> enabledFeatures;
    if (target.validation) {
        const bool sync = envSwitchOn("QUORLAN_VK_SYNC_VALIDATION");
        const bool gpuAssisted = envSwitchOn("QUORLAN_VK_GPU_AV");
        if (sync || gpuAssisted) {
            const std::vector<std::string> layerExtensions =
                names(target.context->enumerateInstanceExtensionProperties(
                    std::string(kValidationLayer)));
            if (listed(layerExtensions, kValidationFeatures)) {
                extensions.push_back(kValidationFeatures);
                std::string line = "[Vulkan] Validacion ampliada:";
                if (sync) {
                    enabledFeatures.push_back(
                        vk::ValidationFeatureEnableEXT::eSynchronizationValidation);
                    line += " sincronizacion";
                }
                if (gpuAssisted) {
                    enabledFeatures.push_back(vk::ValidationFeatureEnableEXT::eGpuAssisted);
                    enabledFeatures.push_back(
                        vk::ValidationFeatureEnableEXT::eGpuAssistedReserveBindingSlot);
                    line += " GPU-AV";
                }
                std::cout << line << '\n';
            } else {
                std::cout << "[Vulkan] La capa de validacion no trae VK_EXT_validation_features; "
                             "se ignoran QUORLAN_VK_SYNC_VALIDATION y QUORLAN_VK_GPU_AV.\n";
            }
        }
    }
    target.enabledExtensions = extensions;

    std::vector<const char*> layerNames;
    for (const std::string& name : layers) {
        layerNames.push_back(name.c_str());
    }
    std::vector<const char*> extensionNames;
    for (const std::string& name : extensions) {
        extensionNames.push_back(name.c_str());
    }
    vk::ApplicationInfo app(info.applicationName, info.applicationVersion, info.engineName,
                            info.engineVersion, target.apiVersion);
    vk::ValidationFeaturesEXT validationFeatures;
    validationFeatures.setEnabledValidationFeatures(enabledFeatures);
    vk::InstanceCreateInfo create({}, &app, layerNames, extensionNames);
    if (!enabledFeatures.empty()) {
        create.pNext = &validationFeatures;
    }
    auto created = std::make_unique<vk::raii::Instance>(*target.context, create);
    target.debugMessenger.reset();
    target.instance = std::move(created);

    if (target.validation) {
        vk::DebugUtilsMessengerCreateInfoEXT messenger(
            {},
            vk::DebugUtilsMessageSeverityFlagBitsEXT::eWarning |
                vk::DebugUtilsMessageSeverityFlagBitsEXT::eError,
            vk::DebugUtilsMessageTypeFlagBitsEXT::eGeneral |
                vk::DebugUtilsMessageTypeFlagBitsEXT::eValidation |
                vk::DebugUtilsMessageTypeFlagBitsEXT::ePerformance,
            &debugMessengerCallback);
        target.debugMessenger =
            std::make_unique<vk::raii::DebugUtilsMessengerEXT>(*target.instance, messenger);
    }
    std::cout << "[Vulkan] Instancia creada (API " << versionText(target.apiVersion)
              << ", validacion " << (target.validation ? "ON" : "OFF") << ")\n";
    std::cout.flush();
}

bool instanceSupportsExtensions(const VulkanInstance& instance, const char* name) {
    for (const vk::ExtensionProperties& p :
         instance.context->enumerateInstanceExtensionProperties()) {
        if (std::string(p.extensionName.data()) == name) {
            return true;
        }
    }
    return false;
}

} // namespace quorlan::gfx
