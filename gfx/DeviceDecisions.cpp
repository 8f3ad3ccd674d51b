// The bring-up's decisions over a captured GPU description; see DeviceDecisions.h.
#include "gfx/DeviceDecisions.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace quorlan::gfx {

namespace {

constexpr const char* kSwapchain = "VK_KHR_swapchain";

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

const char* yesNo(bool value) {
    return value ? "si" : "no";
}

// Appends the parts in order (operator+ chains on literals set off a false GCC 12 warning).
template <class... Parts> std::string join(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

bool isGraphicsFamily(const GpuQueueFamily& family) {
    constexpr VkQueueFlags both = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    return (family.flags & both) == both;
}

void out(LogLines& lines, std::string text) {
    lines.push_back({false, std::move(text)});
}
void err(LogLines& lines, std::string text) {
    lines.push_back({true, std::move(text)});
}

} // namespace

bool envSwitchOn(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

DeviceEnvironment DeviceEnvironment::fromProcess() {
    DeviceEnvironment env;
    env.forceCompat = envSwitchOn("QUORLAN_VK_COMPAT");
    env.emulate = envSwitchOn("QUORLAN_VK_EMULATE");
    env.checkpoints = std::getenv("QUORLAN_GPU_CHECKPOINTS") != nullptr;
    env.noTransferQueue = envSwitchOn("QUORLAN_VK_NO_TRANSFER_QUEUE");
    return env;
}

bool GpuDescription::offers(const char* extension) const {
    return contains(extensions, extension);
}

VkFormatFeatureFlags GpuDescription::optimalFeatures(VkFormat format) const {
    for (const GpuFormatSupport& entry : formats) {
        if (entry.format == format) {
            return entry.optimalTilingFeatures;
        }
    }
    return 0;
}

bool compatReason(const GpuDescription& gpu, std::uint32_t instanceApiVersion, bool forceCompat,
                  std::string* reason) {
    const VkPhysicalDeviceLimits& limits = gpu.limits;
    const char* failed = nullptr;
    if (forceCompat) {
        failed = "forzado con QUORLAN_VK_COMPAT";
    } else if (std::min(instanceApiVersion, gpu.apiVersion) < vkx::kApiVersion1_3) {
        failed = "Vulkan anterior a 1.3";
    } else if (!gpu.features13.dynamicRendering || !gpu.features13.synchronization2 ||
               !gpu.features13.shaderDemoteToHelperInvocation) {
        failed = "sin dynamic rendering, synchronization2 o demote";
    } else if (!gpu.features.drawIndirectFirstInstance) {
        failed = "sin drawIndirectFirstInstance";
    } else if (limits.maxPerStageDescriptorSamplers < 48 ||
               limits.maxPerStageDescriptorSampledImages < 48) {
        failed = "pocas texturas por shader";
    } else if (limits.maxPerStageDescriptorStorageBuffers < 8) {
        failed = "pocos storage buffers por shader";
    } else if (limits.maxColorAttachments < 5) {
        failed = "menos de 5 destinos de color";
    } else if (limits.maxComputeWorkGroupInvocations < 256) {
        failed = "grupos de computo pequenos";
    }
    if (failed == nullptr) {
        return true;
    }
    if (reason != nullptr) {
        *reason = failed;
    }
    return false;
}

bool hasSwapchainExtension(const GpuDescription& gpu) {
    return gpu.offers(kSwapchain);
}

std::uint64_t findPresentQueue(const GpuDescription& gpu) {
    std::uint32_t graphics = kNoQueueFamily;
    std::uint32_t present = kNoQueueFamily;
    for (std::uint32_t i = 0; i < gpu.queueFamilies.size(); ++i) {
        const GpuQueueFamily& family = gpu.queueFamilies[i];
        const bool isGraphics = isGraphicsFamily(family);
        const bool presents = gpu.hasSurface ? family.canPresent : isGraphics;
        if (isGraphics && presents) {
            graphics = i;
            present = i;
            break;
        }
        if (presents && present == kNoQueueFamily) {
            present = i;
        }
        if (isGraphics && graphics == kNoQueueFamily) {
            graphics = i;
        }
    }
    return std::uint64_t{graphics} | (std::uint64_t{present} << 32);
}

std::uint32_t querySurfaceSupport(const GpuDescription& gpu, std::uint32_t instanceApiVersion,
                                  bool forceCompat) {
    if (gpu.apiVersion < vkx::kApiVersion1_0 || (gpu.hasSurface && !hasSwapchainExtension(gpu))) {
        return 0;
    }
    const std::uint64_t families = findPresentQueue(gpu);
    if (static_cast<std::uint32_t>(families) == kNoQueueFamily ||
        static_cast<std::uint32_t>(families >> 32) == kNoQueueFamily) {
        return 0;
    }
    if (gpu.hasSurface && (gpu.surfaceFormatCount == 0 || gpu.presentModeCount == 0)) {
        return 0;
    }
    std::uint32_t score = 1;
    if (gpu.type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
        score = 100001;
    } else if (gpu.type == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU) {
        score = 50001;
    }
    score += gpu.limits.maxImageDimension2D;
    if (compatReason(gpu, instanceApiVersion, forceCompat)) {
        score += 30000;
    }
    return score;
}

int pickGpu(const std::vector<GpuDescription>& gpus, std::uint32_t instanceApiVersion,
            bool forceCompat, int vrGpu) {
    constexpr std::uint32_t kVrBonus = 1000000000u;
    int best = -1;
    std::uint32_t bestScore = 0;
    for (int i = 0; i < static_cast<int>(gpus.size()); ++i) {
        std::uint32_t score = querySurfaceSupport(gpus[i], instanceApiVersion, forceCompat);
        if (score == 0) {
            continue;
        }
        if (i == vrGpu) {
            score += kVrBonus;
        }
        // ">=": among equal scores the GPU enumerated last wins.
        if (best < 0 || score >= bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

LogLines gpuDiagnosticReport(const GpuDescription& gpu) {
    LogLines lines;
    err(lines, "[Vulkan] " + gpu.name + ": API " + versionText(gpu.apiVersion) + ", driver " +
                   std::to_string(gpu.driverVersion));
    if (!hasSwapchainExtension(gpu)) {
        err(lines, join("[Vulkan]   falta la extension ", kSwapchain));
    }
    static constexpr const char* kListed[] = {
        "VK_KHR_dynamic_rendering",     "VK_KHR_synchronization2",
        "VK_KHR_draw_indirect_count",   "VK_EXT_shader_demote_to_helper_invocation",
        "VK_KHR_create_renderpass2",    "VK_KHR_depth_stencil_resolve",
        "VK_KHR_buffer_device_address", "VK_EXT_descriptor_indexing",
        "VK_KHR_maintenance4",          "VK_KHR_format_feature_flags2",
    };
    for (const char* name : kListed) {
        err(lines, std::string("[Vulkan]   ") + name + ": " + yesNo(gpu.offers(name)));
    }
    const VkPhysicalDeviceFeatures& f = gpu.features;
    const std::pair<const char*, VkBool32> features[] = {
        {"[Vulkan]   dynamicRendering ", gpu.features13.dynamicRendering},
        {" synchronization2 ", gpu.features13.synchronization2},
        {" demote ", gpu.features13.shaderDemoteToHelperInvocation},
        {" drawIndirectCount ", gpu.features12.drawIndirectCount},
        {" multiDrawIndirect ", f.multiDrawIndirect},
        {" drawIndirectFirstInstance ", f.drawIndirectFirstInstance},
        {" depthClamp ", f.depthClamp},
        {" textureCompressionBC ", f.textureCompressionBC},
        {" ETC2 ", f.textureCompressionETC2},
        {" ASTC ", f.textureCompressionASTC_LDR},
        {" geometryShader ", f.geometryShader},
        {" shaderStorageImageExtendedFormats ", f.shaderStorageImageExtendedFormats},
        {" independentBlend ", f.independentBlend},
        {" samplerAnisotropy ", f.samplerAnisotropy},
        {" imageCubeArray ", f.imageCubeArray},
        {" fragmentStoresAndAtomics ", f.fragmentStoresAndAtomics},
    };
    std::string line;
    for (const auto& [text, value] : features) {
        line += text;
        line += value ? '1' : '0';
    }
    err(lines, line);
    const VkPhysicalDeviceLimits& l = gpu.limits;
    const std::pair<const char*, std::uint32_t> limits[] = {
        {"[Vulkan]   limites: maxImage2D ", l.maxImageDimension2D},
        {" maxPushConstants ", l.maxPushConstantsSize},
        {" maxBoundDescriptorSets ", l.maxBoundDescriptorSets},
        {" maxPerStageSamplers ", l.maxPerStageDescriptorSamplers},
        {" maxPerStageSampledImages ", l.maxPerStageDescriptorSampledImages},
        {" maxPerStageStorageImages ", l.maxPerStageDescriptorStorageImages},
        {" maxColorAttachments ", l.maxColorAttachments},
        {" maxComputeSharedMemory ", l.maxComputeSharedMemorySize},
    };
    line.clear();
    for (const auto& [text, value] : limits) {
        line += text;
        line += std::to_string(value);
    }
    err(lines, line);
    return lines;
}

bool checkRayTracingExtensions(const GpuDescription& gpu) {
    if (!gpu.offers("VK_KHR_acceleration_structure") || !gpu.offers("VK_KHR_ray_query") ||
        !gpu.offers("VK_KHR_deferred_host_operations")) {
        return false;
    }
    const VkPhysicalDeviceVulkan12Features& v12 = gpu.features12;
    return gpu.accelerationStructure && gpu.rayQuery && v12.bufferDeviceAddress &&
           v12.runtimeDescriptorArray && v12.shaderSampledImageArrayNonUniformIndexing &&
           v12.shaderStorageBufferArrayNonUniformIndexing && v12.descriptorBindingPartiallyBound;
}

std::uint32_t findTransferQueue(const GpuDescription& gpu, std::uint32_t graphics,
                                std::uint32_t present, bool noTransferQueue) {
    if (noTransferQueue) {
        return kNoQueueFamily;
    }
    std::uint32_t firstCandidate = kNoQueueFamily;
    for (std::uint32_t i = 0; i < gpu.queueFamilies.size(); ++i) {
        const GpuQueueFamily& family = gpu.queueFamilies[i];
        if (i == graphics || i == present || family.queueCount == 0) {
            continue;
        }
        const VkExtent3D& g = family.minImageTransferGranularity;
        const bool candidate = (family.flags & VK_QUEUE_TRANSFER_BIT) != 0 &&
                               (family.flags & VK_QUEUE_GRAPHICS_BIT) == 0 && g.width == 1 &&
                               g.height == 1 && g.depth == 1;
        if (!candidate) {
            continue;
        }
        if ((family.flags & VK_QUEUE_COMPUTE_BIT) == 0) {
            return i;
        }
        if (firstCandidate == kNoQueueFamily) {
            firstCandidate = i;
        }
    }
    return firstCandidate;
}

VkFormat chooseDepthFormat(const GpuDescription& gpu) {
    static constexpr VkFormat kCandidates[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_X8_D24_UNORM_PACK32,
                                               VK_FORMAT_D16_UNORM, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                               VK_FORMAT_D24_UNORM_S8_UINT};
    constexpr VkFormatFeatureFlags needed =
        VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    for (VkFormat format : kCandidates) {
        if ((gpu.optimalFeatures(format) & needed) == needed) {
            return format;
        }
    }
    return VK_FORMAT_UNDEFINED;
}

const char* depthFormatName(VkFormat format) {
    switch (format) {
    case VK_FORMAT_D32_SFLOAT:
        return "D32Sfloat";
    case VK_FORMAT_X8_D24_UNORM_PACK32:
        return "X8D24UnormPack32";
    case VK_FORMAT_D16_UNORM:
        return "D16Unorm";
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
        return "D32SfloatS8Uint";
    case VK_FORMAT_D24_UNORM_S8_UINT:
        return "D24UnormS8Uint";
    default:
        return "Undefined";
    }
}

void* FeatureChain::link() {
    struct Node {
        VkStructureType type;
        VkBaseOutStructure* record;
    };
    const Node nodes[] = {
        {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
         reinterpret_cast<VkBaseOutStructure*>(&core)},
        {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
         reinterpret_cast<VkBaseOutStructure*>(&v12)},
        {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES,
         reinterpret_cast<VkBaseOutStructure*>(&v13)},
        {accelerationStructure.sType,
         reinterpret_cast<VkBaseOutStructure*>(&accelerationStructure)},
        {rayQuery.sType, reinterpret_cast<VkBaseOutStructure*>(&rayQuery)},
        {micromap.sType, reinterpret_cast<VkBaseOutStructure*>(&micromap)},
        {rayTracingPipeline.sType, reinterpret_cast<VkBaseOutStructure*>(&rayTracingPipeline)},
        {invocationReorder.sType, reinterpret_cast<VkBaseOutStructure*>(&invocationReorder)},
        {meshShader.sType, reinterpret_cast<VkBaseOutStructure*>(&meshShader)},
        {fault.sType, reinterpret_cast<VkBaseOutStructure*>(&fault)},
        {synchronization2.sType, reinterpret_cast<VkBaseOutStructure*>(&synchronization2)},
        {dynamicRendering.sType, reinterpret_cast<VkBaseOutStructure*>(&dynamicRendering)},
    };
    for (const Node& node : nodes) {
        node.record->pNext = nullptr;
    }
    if (!useFeatures2) {
        return nullptr;
    }
    VkBaseOutStructure* head = nullptr;
    VkBaseOutStructure* tail = nullptr;
    for (VkStructureType type : order) {
        for (const Node& node : nodes) {
            if (node.type != type) {
                continue;
            }
            if (tail == nullptr) {
                head = node.record;
            } else {
                tail->pNext = node.record;
            }
            tail = node.record;
        }
    }
    return head;
}

namespace {

void planFullMode(DevicePlan& plan, const GpuDescription& gpu, std::uint32_t graphicsFamily,
                  std::uint32_t presentFamily, const DeviceEnvironment& env,
                  const std::vector<std::string>& requiredExtensions,
                  const std::vector<std::string>& optionalExtensions) {
    FeatureChain& chain = plan.features;
    std::vector<std::string>& list = plan.extensions;
    plan.transferFamily =
        findTransferQueue(gpu, graphicsFamily, presentFamily, env.noTransferQueue);
    plan.queueFamilies = {graphicsFamily, presentFamily};
    if (plan.transferFamily != kNoQueueFamily) {
        plan.queueFamilies.push_back(plan.transferFamily);
    }

    chain.order = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
                   VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                   VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    // Without a window nothing is presented, and the swapchain extension would need the
    // instance's surface extension.
    if (gpu.hasSurface) {
        list.push_back(kSwapchain);
    }
    if (checkRayTracingExtensions(gpu)) {
        list.insert(list.end(), {"VK_KHR_acceleration_structure", "VK_KHR_ray_query",
                                 "VK_KHR_deferred_host_operations"});
        plan.rayTracingEnabled = true;
        chain.accelerationStructure.accelerationStructure = VK_TRUE;
        chain.rayQuery.rayQuery = VK_TRUE;
        chain.order.push_back(chain.accelerationStructure.sType);
        chain.order.push_back(chain.rayQuery.sType);
    }
    if (plan.rayTracingEnabled && gpu.offers("VK_EXT_opacity_micromap") && gpu.micromap) {
        list.push_back("VK_EXT_opacity_micromap");
        plan.opacityMicromapsEnabled = true;
        chain.micromap.micromap = VK_TRUE;
        chain.order.push_back(chain.micromap.sType);
    }
    if (plan.rayTracingEnabled && gpu.offers("VK_KHR_ray_tracing_pipeline") &&
        gpu.rayTracingPipeline) {
        list.push_back("VK_KHR_ray_tracing_pipeline");
        plan.rayTracingPipelineEnabled = true;
        chain.rayTracingPipeline.rayTracingPipeline = VK_TRUE;
        chain.order.push_back(chain.rayTracingPipeline.sType);
    }
    if (plan.rayTracingPipelineEnabled &&
        gpu.offers(vkx::kRayTracingInvocationReorderExtensionName) &&
        gpu.rayTracingInvocationReorder) {
        list.push_back(vkx::kRayTracingInvocationReorderExtensionName);
        plan.invocationReorderEnabled = true;
        chain.invocationReorder.rayTracingInvocationReorder = VK_TRUE;
        chain.order.push_back(chain.invocationReorder.sType);
    }
    if (gpu.offers("VK_EXT_mesh_shader") && gpu.meshShader && gpu.taskShader) {
        list.push_back("VK_EXT_mesh_shader");
        plan.meshShadersEnabled = true;
        chain.meshShader.taskShader = VK_TRUE;
        chain.meshShader.meshShader = VK_TRUE;
        chain.order.push_back(chain.meshShader.sType);
    }
    if (gpu.offers("VK_EXT_memory_budget")) {
        list.push_back("VK_EXT_memory_budget");
        plan.memoryBudgetEnabled = true;
    }
    if (env.checkpoints && gpu.offers("VK_NV_device_diagnostic_checkpoints")) {
        list.push_back("VK_NV_device_diagnostic_checkpoints");
        plan.checkpointsEnabled = true;
    }
    if (gpu.offers("VK_EXT_device_fault") && gpu.deviceFault) {
        list.push_back("VK_EXT_device_fault");
        plan.deviceFaultEnabled = true;
        chain.fault.deviceFault = VK_TRUE;
        chain.order.push_back(chain.fault.sType);
    }

    LogLines& lines = plan.linesBeforeDevice;
    out(lines, join("[Vulkan] Micromaps de opacidad: ", yesNo(plan.opacityMicromapsEnabled),
                    ", pipeline de rayos: ", yesNo(plan.rayTracingPipelineEnabled),
                    ", SER: ", yesNo(plan.invocationReorderEnabled),
                    ", mesh shaders: ", yesNo(plan.meshShadersEnabled)));
    if (plan.checkpointsEnabled) {
        out(lines,
            "[Vulkan] Marcas de diagnostico de la GPU (VK_NV_device_diagnostic_checkpoints)");
    }
    if (plan.deviceFaultEnabled) {
        out(lines, "[Vulkan] Diagnostico de fallos de la GPU (VK_EXT_device_fault)");
    }
    for (const std::string& name : requiredExtensions) {
        if (!gpu.offers(name.c_str())) {
            err(lines, "[Vulkan] OpenXR pide " + name + " y la GPU no la tiene");
        } else if (!contains(list, name)) {
            list.push_back(name);
        }
    }
    for (const std::string& name : optionalExtensions) {
        if (gpu.offers(name.c_str()) && !contains(list, name)) {
            list.push_back(name);
        }
    }

    VkPhysicalDeviceFeatures& core = chain.core.features;
    chain.v13.dynamicRendering = VK_TRUE;
    chain.v13.synchronization2 = VK_TRUE;
    chain.v13.shaderDemoteToHelperInvocation = VK_TRUE;
    chain.v13.maintenance4 = VK_TRUE;

    plan.indirectCountEnabled = gpu.features12.drawIndirectCount && gpu.features.multiDrawIndirect;
    if (plan.indirectCountEnabled) {
        chain.v12.drawIndirectCount = VK_TRUE;
        core.multiDrawIndirect = VK_TRUE;
    } else {
        out(lines, "[Vulkan] Sin drawIndirectCount/multiDrawIndirect (GPU de movil): dibujo "
                   "indirecto comando a comando");
    }

    chain.v12.separateDepthStencilLayouts = VK_TRUE;
    chain.v12.timelineSemaphore = gpu.features12.timelineSemaphore;
    if (plan.rayTracingEnabled) {
        chain.v12.bufferDeviceAddress = VK_TRUE;
        chain.v12.runtimeDescriptorArray = VK_TRUE;
        chain.v12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
        chain.v12.shaderStorageBufferArrayNonUniformIndexing = VK_TRUE;
        chain.v12.descriptorBindingPartiallyBound = VK_TRUE;
    }

    plan.depthClampEnabled = gpu.features.depthClamp;
    plan.bcTexturesEnabled = gpu.features.textureCompressionBC;
    plan.fillModeNonSolidEnabled = gpu.features.fillModeNonSolid;
    plan.tessellationEnabled = gpu.features.tessellationShader;
    core.depthClamp = gpu.features.depthClamp;
    core.textureCompressionBC = gpu.features.textureCompressionBC;
    core.fillModeNonSolid = gpu.features.fillModeNonSolid;
    core.tessellationShader = gpu.features.tessellationShader;
    core.samplerAnisotropy = gpu.features.samplerAnisotropy;
    core.drawIndirectFirstInstance = VK_TRUE;

    LogLines& after = plan.linesAfterDevice;
    if (plan.transferFamily != kNoQueueFamily) {
        out(after, "[Vulkan] Cola de transferencia dedicada (familia " +
                       std::to_string(plan.transferFamily) + "): las subidas copian alli");
    }
    out(after, std::string("[Vulkan] Trazado de rayos por hardware: ") +
                   (plan.rayTracingEnabled ? "disponible" : "no disponible"));
    out(after,
        "[Vulkan] Dispositivo logico creado (familia graficos = " + std::to_string(graphicsFamily) +
            ", presentacion = " + std::to_string(presentFamily) + ")");
}

void planCompatibilityMode(DevicePlan& plan, const GpuDescription& gpu, std::uint32_t apiVersion,
                           std::uint32_t graphicsFamily, std::uint32_t presentFamily,
                           const DeviceEnvironment& env) {
    FeatureChain& chain = plan.features;
    std::vector<std::string>& list = plan.extensions;
    plan.compatibilityMode = true;
    plan.transferFamily = kNoQueueFamily;
    plan.queueFamilies = {graphicsFamily, presentFamily};
    if (gpu.hasSurface) {
        list.push_back(kSwapchain);
    }

    const std::uint32_t v = apiVersion;
    bool dynamicCandidate = false;
    bool sync2Candidate = false;
    if (v >= vkx::kApiVersion1_1 && v < vkx::kApiVersion1_3 && !gpu.extensions.empty()) {
        dynamicCandidate =
            gpu.offers("VK_KHR_dynamic_rendering") &&
            (v >= vkx::kApiVersion1_2 || (gpu.offers("VK_KHR_depth_stencil_resolve") &&
                                          gpu.offers("VK_KHR_create_renderpass2")));
        sync2Candidate = gpu.offers("VK_KHR_synchronization2");
    }
    bool dynamicSupported = false;
    bool sync2Supported = false;
    if (v >= vkx::kApiVersion1_3) {
        dynamicSupported = gpu.features13.dynamicRendering;
        sync2Supported = gpu.features13.synchronization2;
    } else if (v >= vkx::kApiVersion1_1) {
        dynamicSupported = dynamicCandidate && gpu.dynamicRenderingKhr;
        sync2Supported = sync2Candidate && gpu.synchronization2Khr;
    }
    const bool nativeAllowed = !env.emulate;
    plan.nativeDynamicRendering = dynamicSupported && nativeAllowed;
    plan.nativeSynchronization2 = sync2Supported && nativeAllowed;

    chain.useFeatures2 = v >= vkx::kApiVersion1_1;
    chain.order = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    if (plan.nativeDynamicRendering && dynamicCandidate) {
        list.push_back("VK_KHR_dynamic_rendering");
        if (v < vkx::kApiVersion1_2) {
            list.push_back("VK_KHR_depth_stencil_resolve");
            list.push_back("VK_KHR_create_renderpass2");
        }
    }
    if (plan.nativeSynchronization2) {
        chain.synchronization2.synchronization2 = VK_TRUE;
        chain.order.push_back(chain.synchronization2.sType);
        if (sync2Candidate) {
            list.push_back("VK_KHR_synchronization2");
        }
    }
    if (plan.nativeDynamicRendering) {
        chain.dynamicRendering.dynamicRendering = VK_TRUE;
        chain.order.push_back(chain.dynamicRendering.sType);
    }
    if (v >= vkx::kApiVersion1_1 && gpu.offers("VK_EXT_memory_budget")) {
        list.push_back("VK_EXT_memory_budget");
        plan.memoryBudgetEnabled = true;
    }
    if (gpu.offers(vkx::kPortabilitySubsetExtensionName)) {
        list.push_back(vkx::kPortabilitySubsetExtensionName);
    }

    const VkPhysicalDeviceFeatures& have = gpu.features;
    VkPhysicalDeviceFeatures& core = chain.core.features;
    core.fullDrawIndexUint32 = have.fullDrawIndexUint32;
    core.imageCubeArray = have.imageCubeArray;
    core.independentBlend = have.independentBlend;
    core.drawIndirectFirstInstance = have.drawIndirectFirstInstance;
    core.depthClamp = have.depthClamp;
    core.depthBiasClamp = have.depthBiasClamp;
    core.fillModeNonSolid = have.fillModeNonSolid;
    core.samplerAnisotropy = have.samplerAnisotropy;
    core.textureCompressionBC = have.textureCompressionBC;
    core.fragmentStoresAndAtomics = have.fragmentStoresAndAtomics;
    core.shaderSampledImageArrayDynamicIndexing = have.shaderSampledImageArrayDynamicIndexing;
    core.shaderStorageBufferArrayDynamicIndexing = have.shaderStorageBufferArrayDynamicIndexing;

    plan.firstInstanceEnabled = have.drawIndirectFirstInstance;
    plan.bcTexturesEnabled = have.textureCompressionBC;
    plan.depthClampEnabled = have.depthClamp;
    plan.fillModeNonSolidEnabled = have.fillModeNonSolid;
    plan.indirectCountEnabled = false;
    plan.tessellationEnabled = false;

    const VkPhysicalDeviceLimits& l = gpu.limits;
    out(plan.linesAfterDevice,
        "[Vulkan] Modo compatible (" + plan.compatibilityReason + "): Vulkan " +
            std::to_string(vkx::versionMajor(v)) + "." + std::to_string(vkx::versionMinor(v)) +
            ", dynamic rendering " + (plan.nativeDynamicRendering ? "nativo" : "emulado") +
            ", synchronization2 " + (plan.nativeSynchronization2 ? "nativo" : "emulado") +
            ", texturas por shader " + std::to_string(l.maxPerStageDescriptorSamplers) + "/" +
            std::to_string(l.maxPerStageDescriptorSampledImages) + ", storage buffers " +
            std::to_string(l.maxPerStageDescriptorStorageBuffers) + ", destinos de color " +
            std::to_string(l.maxColorAttachments));
}

} // namespace

DevicePlan planLogicalDevice(const GpuDescription& gpu, std::uint32_t apiVersion,
                             std::uint32_t instanceApiVersion, std::uint32_t graphicsFamily,
                             std::uint32_t presentFamily, const DeviceEnvironment& env,
                             const std::vector<std::string>& requiredExtensions,
                             const std::vector<std::string>& optionalExtensions) {
    DevicePlan plan;
    std::string reason;
    if (compatReason(gpu, instanceApiVersion, env.forceCompat, &reason)) {
        planFullMode(plan, gpu, graphicsFamily, presentFamily, env, requiredExtensions,
                     optionalExtensions);
    } else {
        plan.compatibilityReason = reason;
        planCompatibilityMode(plan, gpu, apiVersion, graphicsFamily, presentFamily, env);
    }
    std::sort(plan.queueFamilies.begin(), plan.queueFamilies.end());
    plan.queueFamilies.erase(std::unique(plan.queueFamilies.begin(), plan.queueFamilies.end()),
                             plan.queueFamilies.end());
    return plan;
}

std::uint32_t findMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& memory,
                                  std::uint32_t typeBits, VkMemoryPropertyFlags required) {
    for (std::uint32_t i = 0; i < memory.memoryTypeCount && i < 32; ++i) {
        if ((typeBits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & required) == required) {
            return i;
        }
    }
    return kNoMemoryType;
}

bool deviceLocalBudget(const VkPhysicalDeviceMemoryProperties& memory,
                       const VkPhysicalDeviceMemoryBudgetPropertiesEXT& budget, std::uint64_t& used,
                       std::uint64_t& total) {
    used = 0;
    total = 0;
    for (std::uint32_t i = 0; i < memory.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i) {
        if ((memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0) {
            used += budget.heapUsage[i];
            total += budget.heapBudget[i];
        }
    }
    return total != 0;
}

} // namespace quorlan::gfx
