// Device bring-up (GPU choice, logical device, depth format, allocator and staging ring) and
// ordered shutdown.
#include "gfx/VulkanDevice.h"

#include "gfx/Compat.h"
#include "gfx/DeviceDecisions.h"
#include "gfx/GpuAllocator.h"
#include "gfx/GpuTicket.h"
#include "gfx/StagingRing.h"
#include "gfx/VulkanInstance.h"
#include "gfx/VulkanSurface.h"
#include "gfx/detail/GpuCapture.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace quorlan::gfx {

namespace {

// The instance API version of the current bring-up, read by the GPU choice.
std::atomic<std::uint32_t> gInstanceApiVersion{0};

// Allocators given up at shutdown because resources still hold their memory: kept reachable
// for the rest of the process so a late free finds its bookkeeping, never a destroyed device.
void keepAbandoned(std::unique_ptr<GpuAllocator> allocator) {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<GpuAllocator>> abandoned;
    std::lock_guard lock(mutex);
    abandoned.push_back(std::move(allocator));
}

} // namespace

bool vulkanVerboseFrom(const char* logLevel, const char* verbose) {
    if (logLevel != nullptr && std::strlen(logLevel) == 5) {
        for (const char* word : {"debug", "DEBUG", "trace", "TRACE"}) {
            if (std::strcmp(logLevel, word) == 0) {
                return true;
            }
        }
    }
    return verbose != nullptr && verbose[0] != '\0' && verbose[0] != '0';
}

bool vulkanVerbose() {
    static const bool verbose =
        vulkanVerboseFrom(std::getenv("QUORLAN_LOG_LEVEL"), std::getenv("QUORLAN_VK_VERBOSE"));
    return verbose;
}

VulkanDevice::VulkanDevice() = default;

VulkanDevice::~VulkanDevice() {
    // A thread still joinable when its handle goes would end the process.
    stopStreamingPool();
    stopTaskWorker();
    // A device never shut down (an unwinding start-up) must not leave the compatibility layer
    // pointing at it, nor its allocator's bookkeeping behind live resources.
    if (compat::boundDevice() == this) {
        compat::shutdown();
    }
    std::vector<InFlightBatch> left;
    {
        std::lock_guard lock(inFlightMutex);
        left.swap(inFlight);
    }
    if (!left.empty()) {
        // Their objects may hold allocator memory the GPU still uses.
        try {
            waitIdle();
        } catch (const std::exception&) {
        }
        freeRetired(left);
    }
    if (allocator) {
        destroyAllocator();
    }
}

void VulkanDevice::create(const VulkanInstance& instance, const VulkanSurface& surface,
                          VkPhysicalDevice vrGpu, const std::vector<std::string>& required,
                          const std::vector<std::string>& optional) {
    requiredExtensions = required;
    optionalExtensions = optional;
    gInstanceApiVersion.store(instance.apiVersion, std::memory_order_relaxed);
    debugNamesEnabled = instance.validation;
    pickPhysicalDevice(instance, surface, vrGpu);
    const std::uint64_t families = findPresentQueue(*gpu_);
    graphicsFamily = static_cast<std::uint32_t>(families);
    presentFamily = static_cast<std::uint32_t>(families >> 32);
    createLogicalDevice(surface);
    chooseDepthFormat();
    createAllocator(instance);
}

void VulkanDevice::pickPhysicalDevice(const VulkanInstance& instance, const VulkanSurface& surface,
                                      VkPhysicalDevice vrGpu) {
    if (!instance.instance) {
        throw std::runtime_error("No hay instancia de Vulkan: se crea antes que el dispositivo.");
    }
    vk::raii::PhysicalDevices gpus(*instance.instance);
    if (gpus.empty()) {
        throw std::runtime_error("No se encontro ninguna GPU compatible con Vulkan.");
    }
    const std::uint32_t instanceApi = gInstanceApiVersion.load(std::memory_order_relaxed);
    std::vector<GpuDescription> captured;
    int vrIndex = -1;
    for (std::size_t i = 0; i < gpus.size(); ++i) {
        captured.push_back(detail::captureGpu(gpus[i], instanceApi, surface.handle()));
        if (vrGpu != nullptr && static_cast<VkPhysicalDevice>(*gpus[i]) == vrGpu) {
            vrIndex = static_cast<int>(i);
        }
    }
    const int chosen = pickGpu(captured, instanceApi, envSwitchOn("QUORLAN_VK_COMPAT"), vrIndex);
    if (chosen < 0) {
        for (const GpuDescription& gpu : captured) {
            printLines(gpuDiagnosticReport(gpu));
        }
        throw std::runtime_error(
            "Ninguna GPU cumple los requisitos (Vulkan, VK_KHR_swapchain y una "
            "cola de graficos y computo que presente en la ventana).");
    }
    physicalDevice = std::make_unique<vk::raii::PhysicalDevice>(std::move(gpus[chosen]));
    gpu_ = std::make_unique<GpuDescription>(std::move(captured[chosen]));
    deviceName = gpu_->name;
    apiVersion = std::min(instanceApi, gpu_->apiVersion);
    std::cout << "[Vulkan] GPU seleccionada: " << deviceName << " (API " << versionText(apiVersion)
              << ")\n";
    std::cout.flush();
}

void VulkanDevice::createLogicalDevice(const VulkanSurface& /*surface*/) {
    if (graphicsFamily == 0xFFFFFFFFu || presentFamily == 0xFFFFFFFFu) {
        throw std::runtime_error("La GPU seleccionada no expone las familias de colas necesarias.");
    }
    limits = gpu_->limits;
    DevicePlan plan = planLogicalDevice(
        *gpu_, apiVersion, gInstanceApiVersion.load(std::memory_order_relaxed), graphicsFamily,
        presentFamily, DeviceEnvironment::fromProcess(), requiredExtensions, optionalExtensions);
    compatibilityMode = plan.compatibilityMode;
    compatibilityReason = plan.compatibilityReason;
    transferFamily = plan.transferFamily;
    rayTracingEnabled = plan.rayTracingEnabled;
    opacityMicromapsEnabled = plan.opacityMicromapsEnabled;
    rayTracingPipelineEnabled = plan.rayTracingPipelineEnabled;
    invocationReorderEnabled = plan.invocationReorderEnabled;
    meshShadersEnabled = plan.meshShadersEnabled;
    memoryBudgetEnabled = plan.memoryBudgetEnabled;
    checkpointsEnabled = plan.checkpointsEnabled;
    deviceFaultEnabled = plan.deviceFaultEnabled;
    depthClampEnabled = plan.depthClampEnabled;
    indirectCountEnabled = plan.indirectCountEnabled;
    firstInstanceEnabled = plan.firstInstanceEnabled;
    bcTexturesEnabled = plan.bcTexturesEnabled;
    fillModeNonSolidEnabled = plan.fillModeNonSolidEnabled;
    tessellationEnabled = plan.tessellationEnabled;
    enabledExtensions = plan.extensions;
    printLines(plan.linesBeforeDevice);

    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queues;
    for (std::uint32_t family : plan.queueFamilies) {
        VkDeviceQueueCreateInfo queue =
            vkx::record<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queue.queueFamilyIndex = family;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        queues.push_back(queue);
    }
    std::vector<const char*> extensionNames;
    for (const std::string& name : enabledExtensions) {
        extensionNames.push_back(name.c_str());
    }
    VkDeviceCreateInfo info = vkx::record<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.pNext = plan.features.link();
    info.queueCreateInfoCount = static_cast<std::uint32_t>(queues.size());
    info.pQueueCreateInfos = queues.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensionNames.size());
    info.ppEnabledExtensionNames = extensionNames.data();
    if (!plan.features.useFeatures2) {
        info.pEnabledFeatures = &plan.features.core.features;
    }
    device = std::make_unique<vk::raii::Device>(*physicalDevice, vk::DeviceCreateInfo(info));

    const vk::raii::DeviceDispatcher& d = *device->getDispatcher();
    const VkDevice vkDevice = static_cast<VkDevice>(**device);
    d.vkGetDeviceQueue(vkDevice, graphicsFamily, 0, &graphicsQueue);
    d.vkGetDeviceQueue(vkDevice, presentFamily, 0, &presentQueue);
    if (transferFamily != 0xFFFFFFFFu) {
        d.vkGetDeviceQueue(vkDevice, transferFamily, 0, &transferQueue);
    }
    commandPool = std::make_unique<vk::raii::CommandPool>(
        *device,
        vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eTransient, graphicsFamily));

    compat::Features features;
    features.apiVersion = apiVersion;
    features.dynamicRendering = plan.nativeDynamicRendering;
    features.synchronization2 = plan.nativeSynchronization2;
    features.tessellationShaders = !compatibilityMode && tessellationEnabled;
    features.separateDepthStencilLayouts = !compatibilityMode;
    features.compatibilityMode = compatibilityMode;
    features.reason = compatibilityReason.c_str();
    compat::initialize(this, features);
    printLines(plan.linesAfterDevice);
}

void VulkanDevice::chooseDepthFormat() {
    const VkFormat format = gfx::chooseDepthFormat(*gpu_);
    if (format == VK_FORMAT_UNDEFINED) {
        throw std::runtime_error("La GPU no admite ningun formato de profundidad conocido.");
    }
    depthFormat = format;
    std::cout << "[Vulkan] Formato de profundidad: " << depthFormatName(format) << "\n";
    std::cout.flush();
}

void VulkanDevice::createAllocator(const VulkanInstance& /*instance*/) {
    GpuAllocatorConfig config;
    // The allocator knows the memory paths up to 1.3; a newer device is described as 1.3.
    config.apiVersion = std::min(apiVersion, vkx::kApiVersion1_3);
    config.memoryBudget = apiVersion >= vkx::kApiVersion1_1 && memoryBudgetEnabled;
    config.bufferDeviceAddress = rayTracingEnabled;
    try {
        allocator = std::make_unique<GpuAllocator>(*physicalDevice, *device, config);
    } catch (const std::exception&) {
        allocator.reset();
        throw std::runtime_error("No se pudo crear el asignador de memoria.");
    }
    constexpr std::uint64_t kCompatRingBytes = 16ull << 20;
    constexpr std::uint64_t kRingBytes = 64ull << 20;
    try {
        stagingRing =
            std::make_shared<StagingRing>(*this, compatibilityMode ? kCompatRingBytes : kRingBytes);
    } catch (const std::exception& e) {
        // Uploads then stage through temporary buffers.
        std::cerr << "[Vulkan] Sin anillo de staging: " << e.what() << "\n";
        std::cerr.flush();
    }
}

void VulkanDevice::destroyAllocator() {
    stagingRing.reset();
    if (!allocator) {
        return;
    }
    const std::size_t live = allocator->liveAllocations();
    if (live != 0) {
        std::cerr << "[Vulkan] Quedan " << live
                  << " recursos sin liberar al cerrar el dispositivo (no se destruye el "
                     "asignador)\n";
        std::cerr.flush();
        allocator->abandon();
        keepAbandoned(std::move(allocator));
    }
    allocator.reset();
}

void VulkanDevice::destroy() {
    stopTasks();
    stopStreamingPool();
    stopTaskWorker();
    // From here no thread of the device runs.
    waitIdle();
    std::vector<InFlightBatch> all;
    {
        std::lock_guard lock(inFlightMutex);
        all.swap(inFlight);
    }
    freeRetired(all);
    destroyAllocator();
    savePipelineCache();
    pipelineCacheObject.reset();
    // Only this device's binding is undone; a second destroy must not unbind a newer device.
    VulkanDevice* bound = compat::boundDevice();
    if (bound == this || bound == nullptr) {
        compat::shutdown();
    }
    commandPool.reset();
    graphicsQueue = nullptr;
    presentQueue = nullptr;
    transferQueue = nullptr;
    transferFamily = 0xFFFFFFFFu;
    device.reset();
    physicalDevice.reset();
    gpu_.reset();
    graphicsFamily = 0xFFFFFFFFu;
    presentFamily = 0xFFFFFFFFu;
    deviceName.clear();
    depthFormat = VK_FORMAT_UNDEFINED;
    depthClampEnabled = false;
    apiVersion = 0;
}

bool VulkanDevice::supportsExtensions(const char* name) const {
    if (!physicalDevice) {
        return false;
    }
    for (const vk::ExtensionProperties& e : physicalDevice->enumerateDeviceExtensionProperties()) {
        if (std::strcmp(e.extensionName.data(), name) == 0) {
            return true;
        }
    }
    return false;
}

std::uint32_t VulkanDevice::findMemoryType(std::uint32_t typeBits,
                                           VkMemoryPropertyFlags required) const {
    VkPhysicalDeviceMemoryProperties memory{};
    if (physicalDevice) {
        physicalDevice->getDispatcher()->vkGetPhysicalDeviceMemoryProperties(
            static_cast<VkPhysicalDevice>(**physicalDevice), &memory);
    }
    const std::uint32_t index = findMemoryTypeIndex(memory, typeBits, required);
    if (index == kNoMemoryType) {
        throw std::runtime_error("No hay ningun tipo de memoria compatible con lo solicitado.");
    }
    return index;
}

bool VulkanDevice::memoryBudget(std::uint64_t& used, std::uint64_t& budget) const {
    used = 0;
    budget = 0;
    if (!memoryBudgetEnabled || !physicalDevice) {
        return false;
    }
    VkPhysicalDeviceMemoryBudgetPropertiesEXT budgets =
        vkx::record<VkPhysicalDeviceMemoryBudgetPropertiesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT);
    VkPhysicalDeviceMemoryProperties2 properties = vkx::record<VkPhysicalDeviceMemoryProperties2>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2);
    properties.pNext = &budgets;
    physicalDevice->getDispatcher()->vkGetPhysicalDeviceMemoryProperties2(
        static_cast<VkPhysicalDevice>(**physicalDevice), &properties);
    return deviceLocalBudget(properties.memoryProperties, budgets, used, budget);
}

void VulkanDevice::setDebugName(VkObjectType type, std::uint64_t handle, const char* name) const {
    if (name == nullptr || name[0] == '\0' || handle == 0 || !debugNamesEnabled || !device) {
        return;
    }
    const vk::raii::DeviceDispatcher& d = *device->getDispatcher();
    if (d.vkSetDebugUtilsObjectNameEXT == nullptr) {
        return;
    }
    VkDebugUtilsObjectNameInfoEXT info = vkx::record<VkDebugUtilsObjectNameInfoEXT>(
        VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name;
    d.vkSetDebugUtilsObjectNameEXT(static_cast<VkDevice>(**device), &info);
}

} // namespace quorlan::gfx
