#include "gfx/DeviceDecisions.h"

#include "MadeUpGpus.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quorlan::gfx {
namespace {

using test::addRayTracing;
using test::fullPathGpu;
using test::offer;
using test::queueFamily;

constexpr std::uint32_t kApi13 = VK_MAKE_API_VERSION(0, 1, 3, 250);
constexpr std::uint32_t kApi12 = VK_MAKE_API_VERSION(0, 1, 2, 0);
constexpr VkQueueFlags kGraphicsCompute = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
constexpr VkQueueFlags kAll = kGraphicsCompute | VK_QUEUE_TRANSFER_BIT;

DevicePlan plan(const GpuDescription& gpu, const DeviceEnvironment& env = {},
                const std::vector<std::string>& required = {},
                const std::vector<std::string>& optional = {}, std::uint32_t api = kApi13) {
    const std::uint64_t families = findPresentQueue(gpu);
    return planLogicalDevice(gpu, std::min(api, gpu.apiVersion), api,
                             static_cast<std::uint32_t>(families),
                             static_cast<std::uint32_t>(families >> 32), env, required, optional);
}

bool hasLine(const LogLines& lines, bool error, const std::string& text) {
    return std::find(lines.begin(), lines.end(), LogLine{error, text}) != lines.end();
}

TEST(DeviceDecisions, EnvironmentSwitches) {
    struct Case {
        const char* name;
        const char* value; // null: unset
        bool on;
    };
    const Case cases[] = {
        {"unset", nullptr, false},         {"empty", "", false}, {"zero", "0", false},
        {"double zero", "00", false},      {"one", "1", true},   {"yes", "yes", true},
        {"the word false", "false", true},
    };
    for (const Case& c : cases) {
        quorlan::test::ScopedEnv variable(
            "QUORLAN_TEST_SWITCH", c.value ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(envSwitchOn("QUORLAN_TEST_SWITCH"), c.on) << c.name;
    }
}

TEST(DeviceDecisions, CompatReasonNamesTheFirstFailingTest) {
    struct Case {
        const char* name;
        std::function<void(GpuDescription&)> change;
        bool force;
        std::uint32_t instanceApi;
        const char* reason; // null: full path
    };
    const Case cases[] = {
        {"fit", [](GpuDescription&) {}, false, kApi13, nullptr},
        {"forced", [](GpuDescription&) {}, true, kApi13, "forzado con QUORLAN_VK_COMPAT"},
        {"gpu 1.2", [](GpuDescription& g) { g.apiVersion = kApi12; }, false, kApi13,
         "Vulkan anterior a 1.3"},
        {"instance 1.2 caps a 1.3 gpu", [](GpuDescription&) {}, false, kApi12,
         "Vulkan anterior a 1.3"},
        {"no demote", [](GpuDescription& g) { g.features13.shaderDemoteToHelperInvocation = 0; },
         false, kApi13, "sin dynamic rendering, synchronization2 o demote"},
        {"no first instance", [](GpuDescription& g) { g.features.drawIndirectFirstInstance = 0; },
         false, kApi13, "sin drawIndirectFirstInstance"},
        {"47 samplers", [](GpuDescription& g) { g.limits.maxPerStageDescriptorSamplers = 47; },
         false, kApi13, "pocas texturas por shader"},
        {"48 samplers", [](GpuDescription& g) { g.limits.maxPerStageDescriptorSamplers = 48; },
         false, kApi13, nullptr},
        {"47 sampled images",
         [](GpuDescription& g) { g.limits.maxPerStageDescriptorSampledImages = 47; }, false, kApi13,
         "pocas texturas por shader"},
        {"7 storage buffers",
         [](GpuDescription& g) { g.limits.maxPerStageDescriptorStorageBuffers = 7; }, false, kApi13,
         "pocos storage buffers por shader"},
        {"4 colour targets", [](GpuDescription& g) { g.limits.maxColorAttachments = 4; }, false,
         kApi13, "menos de 5 destinos de color"},
        {"255 invocations",
         [](GpuDescription& g) { g.limits.maxComputeWorkGroupInvocations = 255; }, false, kApi13,
         "grupos de computo pequenos"},
        {"256 invocations",
         [](GpuDescription& g) { g.limits.maxComputeWorkGroupInvocations = 256; }, false, kApi13,
         nullptr},
        {"lavapipe's 32 samplers",
         [](GpuDescription& g) { g.limits.maxPerStageDescriptorSamplers = 32; }, false, kApi13,
         "pocas texturas por shader"},
    };
    for (const Case& c : cases) {
        GpuDescription gpu = fullPathGpu();
        c.change(gpu);
        std::string reason = "untouched";
        const bool full = compatReason(gpu, c.instanceApi, c.force, &reason);
        EXPECT_EQ(full, c.reason == nullptr) << c.name;
        EXPECT_EQ(reason, c.reason ? c.reason : "untouched") << c.name;
    }
}

TEST(DeviceDecisions, ScoreOfOneGpu) {
    struct Case {
        const char* name;
        std::function<void(GpuDescription&)> change;
        bool force;
        std::uint32_t score;
    };
    const Case cases[] = {
        {"discrete, full path", [](GpuDescription&) {}, false, 100001 + 16384 + 30000},
        {"forced compatibility loses the bonus", [](GpuDescription&) {}, true, 100001 + 16384},
        {"integrated", [](GpuDescription& g) { g.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU; },
         false, 50001 + 16384 + 30000},
        {"cpu", [](GpuDescription& g) { g.type = VK_PHYSICAL_DEVICE_TYPE_CPU; }, false,
         1 + 16384 + 30000},
        {"no swapchain", [](GpuDescription& g) { g.extensions.clear(); }, false, 0},
        {"no surface format", [](GpuDescription& g) { g.surfaceFormatCount = 0; }, false, 0},
        {"no present mode", [](GpuDescription& g) { g.presentModeCount = 0; }, false, 0},
        {"cannot present", [](GpuDescription& g) { g.queueFamilies[0].canPresent = false; }, false,
         0},
        {"no graphics family",
         [](GpuDescription& g) { g.queueFamilies[0].flags = VK_QUEUE_COMPUTE_BIT; }, false, 0},
        {"api below 1.0", [](GpuDescription& g) { g.apiVersion = 0; }, false, 0},
        {"headless ignores surface queries and the swapchain",
         [](GpuDescription& g) {
             g.hasSurface = false;
             g.surfaceFormatCount = 0;
             g.queueFamilies[0].canPresent = false;
             g.extensions.clear();
         },
         false, 100001 + 16384 + 30000},
    };
    for (const Case& c : cases) {
        GpuDescription gpu = fullPathGpu();
        c.change(gpu);
        EXPECT_EQ(querySurfaceSupport(gpu, kApi13, c.force), c.score) << c.name;
    }
}

TEST(DeviceDecisions, GpuChoice) {
    GpuDescription discreteCompat = fullPathGpu("discrete, compatibility");
    discreteCompat.limits.maxPerStageDescriptorSamplers = 16;
    GpuDescription integratedFull = fullPathGpu("integrated, full path");
    integratedFull.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    GpuDescription unusable = fullPathGpu("unusable");
    unusable.presentModeCount = 0;
    GpuDescription cpu = fullPathGpu("cpu");
    cpu.type = VK_PHYSICAL_DEVICE_TYPE_CPU;

    struct Case {
        const char* name;
        std::vector<GpuDescription> gpus;
        int vrGpu;
        int chosen;
    };
    const Case cases[] = {
        {"two equal GPUs: the last enumerated", {fullPathGpu("a"), fullPathGpu("b")}, -1, 1},
        {"discrete in compatibility beats integrated full path",
         {integratedFull, discreteCompat},
         -1,
         1},
        {"same, other order", {discreteCompat, integratedFull}, -1, 0},
        {"the VR runtime's GPU wins", {fullPathGpu("a"), cpu}, 1, 1},
        {"an unusable VR GPU gets no bonus", {fullPathGpu("a"), unusable}, 1, 0},
        {"none usable", {unusable}, -1, -1},
        {"no GPU", {}, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pickGpu(c.gpus, kApi13, false, c.vrGpu), c.chosen) << c.name;
    }
}

TEST(DeviceDecisions, PresentQueue) {
    struct Case {
        const char* name;
        std::vector<GpuQueueFamily> families;
        bool surface;
        std::uint32_t graphics;
        std::uint32_t present;
    };
    const Case cases[] = {
        {"one family does all", {queueFamily(kAll, true)}, true, 0, 0},
        {"graphics cannot present, another can",
         {queueFamily(kAll, false), queueFamily(VK_QUEUE_TRANSFER_BIT, true)},
         true,
         0,
         1},
        {"a later family doing all three replaces both",
         {queueFamily(kAll, false), queueFamily(VK_QUEUE_TRANSFER_BIT, true),
          queueFamily(kAll, true)},
         true,
         2,
         2},
        {"graphics without compute does not count",
         {queueFamily(VK_QUEUE_GRAPHICS_BIT, true), queueFamily(kAll, false)},
         true,
         1,
         0},
        {"nothing presents", {queueFamily(kAll, false)}, true, 0, kNoQueueFamily},
        {"no surface: the graphics family",
         {queueFamily(VK_QUEUE_TRANSFER_BIT), queueFamily(kAll)},
         false,
         1,
         1},
    };
    for (const Case& c : cases) {
        GpuDescription gpu = fullPathGpu();
        gpu.queueFamilies = c.families;
        gpu.hasSurface = c.surface;
        const std::uint64_t result = findPresentQueue(gpu);
        EXPECT_EQ(static_cast<std::uint32_t>(result), c.graphics) << c.name;
        EXPECT_EQ(static_cast<std::uint32_t>(result >> 32), c.present) << c.name;
    }
}

TEST(DeviceDecisions, TransferQueue) {
    constexpr VkQueueFlags transferCompute = VK_QUEUE_TRANSFER_BIT | VK_QUEUE_COMPUTE_BIT;
    struct Case {
        const char* name;
        std::vector<GpuQueueFamily> families;
        bool noTransferQueue;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"pure transfer preferred over transfer+compute",
         {queueFamily(kAll, true), queueFamily(transferCompute),
          queueFamily(VK_QUEUE_TRANSFER_BIT)},
         false,
         2},
        {"only transfer+compute",
         {queueFamily(kAll, true), queueFamily(transferCompute)},
         false,
         1},
        {"coarse granularity never",
         {queueFamily(kAll, true), queueFamily(VK_QUEUE_TRANSFER_BIT, false, {8, 8, 1})},
         false,
         kNoQueueFamily},
        {"family without queues skipped",
         {queueFamily(kAll, true), queueFamily(VK_QUEUE_TRANSFER_BIT, false, {1, 1, 1}, 0)},
         false,
         kNoQueueFamily},
        {"graphics families never",
         {queueFamily(kAll, true), queueFamily(kAll)},
         false,
         kNoQueueFamily},
        {"switched off",
         {queueFamily(kAll, true), queueFamily(VK_QUEUE_TRANSFER_BIT)},
         true,
         kNoQueueFamily},
        {"single family (lavapipe)", {queueFamily(kAll, true)}, false, kNoQueueFamily},
    };
    for (const Case& c : cases) {
        GpuDescription gpu = fullPathGpu();
        gpu.queueFamilies = c.families;
        EXPECT_EQ(findTransferQueue(gpu, 0, 0, c.noTransferQueue), c.expected) << c.name;
    }
    GpuDescription env = fullPathGpu();
    env.queueFamilies = {queueFamily(kAll, true), queueFamily(VK_QUEUE_TRANSFER_BIT)};
    for (const char* value : {"0", ""}) {
        quorlan::test::ScopedEnv variable("QUORLAN_VK_NO_TRANSFER_QUEUE", value);
        EXPECT_EQ(plan(env, DeviceEnvironment::fromProcess()).transferFamily, 1u) << value;
    }
    quorlan::test::ScopedEnv off("QUORLAN_VK_NO_TRANSFER_QUEUE", "1");
    EXPECT_EQ(plan(env, DeviceEnvironment::fromProcess()).transferFamily, kNoQueueFamily);
}

TEST(DeviceDecisions, DepthFormat) {
    constexpr VkFormatFeatureFlags attachment = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    constexpr VkFormatFeatureFlags both = attachment | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    struct Case {
        const char* name;
        std::vector<GpuFormatSupport> formats;
        VkFormat expected;
        const char* logged;
    };
    const Case cases[] = {
        {"D32 not sampled, X8D24 both",
         {{VK_FORMAT_D32_SFLOAT, attachment}, {VK_FORMAT_X8_D24_UNORM_PACK32, both}},
         VK_FORMAT_X8_D24_UNORM_PACK32,
         "X8D24UnormPack32"},
        {"only the last candidate",
         {{VK_FORMAT_D24_UNORM_S8_UINT, both}},
         VK_FORMAT_D24_UNORM_S8_UINT,
         "D24UnormS8Uint"},
        {"D32 first when it fits",
         {{VK_FORMAT_D16_UNORM, both}, {VK_FORMAT_D32_SFLOAT, both}},
         VK_FORMAT_D32_SFLOAT,
         "D32Sfloat"},
        {"none fits", {{VK_FORMAT_D16_UNORM, attachment}}, VK_FORMAT_UNDEFINED, "Undefined"},
    };
    for (const Case& c : cases) {
        GpuDescription gpu = fullPathGpu();
        gpu.formats = c.formats;
        EXPECT_EQ(chooseDepthFormat(gpu), c.expected) << c.name;
        EXPECT_STREQ(depthFormatName(chooseDepthFormat(gpu)), c.logged) << c.name;
    }
}

TEST(DeviceDecisions, FullModeWithoutOptionalExtensions) {
    const DevicePlan p = plan(fullPathGpu());
    EXPECT_FALSE(p.compatibilityMode);
    EXPECT_EQ(p.extensions, std::vector<std::string>{"VK_KHR_swapchain"});
    EXPECT_FALSE(p.rayTracingEnabled || p.opacityMicromapsEnabled || p.rayTracingPipelineEnabled ||
                 p.invocationReorderEnabled || p.meshShadersEnabled || p.memoryBudgetEnabled ||
                 p.checkpointsEnabled || p.deviceFaultEnabled);
    EXPECT_TRUE(hasLine(p.linesBeforeDevice, false,
                        "[Vulkan] Micromaps de opacidad: no, pipeline de rayos: no, SER: no, "
                        "mesh shaders: no"));
    EXPECT_EQ(p.linesAfterDevice,
              (LogLines{{false, "[Vulkan] Trazado de rayos por hardware: no disponible"},
                        {false, "[Vulkan] Dispositivo logico creado (familia graficos = 0, "
                                "presentacion = 0)"}}));
    EXPECT_EQ(p.queueFamilies, std::vector<std::uint32_t>{0});
    const std::vector<VkStructureType> chain = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    EXPECT_EQ(p.features.order, chain);
    EXPECT_TRUE(p.features.v13.dynamicRendering && p.features.v13.synchronization2 &&
                p.features.v13.shaderDemoteToHelperInvocation && p.features.v13.maintenance4);
    EXPECT_TRUE(p.features.v12.separateDepthStencilLayouts);
    EXPECT_TRUE(p.features.core.features.drawIndirectFirstInstance);
    EXPECT_TRUE(p.indirectCountEnabled);
    EXPECT_TRUE(p.features.v12.drawIndirectCount && p.features.core.features.multiDrawIndirect);
}

TEST(DeviceDecisions, FullModeOptionalCapabilities) {
    struct Case {
        const char* name;
        std::function<void(GpuDescription&)> change;
        std::vector<std::string> extensions;
        bool rayTracing, micromaps, pipeline, reorder, mesh;
    };
    const Case cases[] = {
        {"everything",
         [](GpuDescription& g) {
             addRayTracing(g);
             offer(g, {"VK_EXT_opacity_micromap", "VK_KHR_ray_tracing_pipeline",
                       "VK_EXT_ray_tracing_invocation_reorder", "VK_EXT_mesh_shader"});
             g.micromap = g.rayTracingPipeline = g.rayTracingInvocationReorder = true;
             g.meshShader = g.taskShader = true;
         },
         {"VK_KHR_swapchain", "VK_KHR_acceleration_structure", "VK_KHR_ray_query",
          "VK_KHR_deferred_host_operations", "VK_EXT_opacity_micromap",
          "VK_KHR_ray_tracing_pipeline", "VK_EXT_ray_tracing_invocation_reorder",
          "VK_EXT_mesh_shader"},
         true,
         true,
         true,
         true,
         true},
        {"ray tracing without buffer device address",
         [](GpuDescription& g) {
             addRayTracing(g);
             g.features12.bufferDeviceAddress = VK_FALSE;
             offer(g, {"VK_EXT_opacity_micromap", "VK_KHR_ray_tracing_pipeline",
                       "VK_EXT_mesh_shader"});
             g.micromap = g.rayTracingPipeline = true;
             g.meshShader = g.taskShader = true;
         },
         {"VK_KHR_swapchain", "VK_EXT_mesh_shader"},
         false,
         false,
         false,
         false,
         true},
        {"reorder offered, ray tracing pipeline unsupported",
         [](GpuDescription& g) {
             addRayTracing(g);
             offer(g, {"VK_KHR_ray_tracing_pipeline", "VK_EXT_ray_tracing_invocation_reorder"});
             g.rayTracingInvocationReorder = true;
         },
         {"VK_KHR_swapchain", "VK_KHR_acceleration_structure", "VK_KHR_ray_query",
          "VK_KHR_deferred_host_operations"},
         true,
         false,
         false,
         false,
         false},
        {"mesh shaders without task shaders",
         [](GpuDescription& g) {
             offer(g, {"VK_EXT_mesh_shader"});
             g.meshShader = true;
         },
         {"VK_KHR_swapchain"},
         false,
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        GpuDescription gpu = fullPathGpu();
        c.change(gpu);
        const DevicePlan p = plan(gpu);
        EXPECT_EQ(p.extensions, c.extensions) << c.name;
        EXPECT_EQ(p.rayTracingEnabled, c.rayTracing) << c.name;
        EXPECT_EQ(p.opacityMicromapsEnabled, c.micromaps) << c.name;
        EXPECT_EQ(p.rayTracingPipelineEnabled, c.pipeline) << c.name;
        EXPECT_EQ(p.invocationReorderEnabled, c.reorder) << c.name;
        EXPECT_EQ(p.meshShadersEnabled, c.mesh) << c.name;
        EXPECT_EQ(p.features.v12.bufferDeviceAddress == VK_TRUE, c.rayTracing) << c.name;
        EXPECT_EQ(p.features.accelerationStructure.accelerationStructure == VK_TRUE, c.rayTracing)
            << c.name;
    }
}

TEST(DeviceDecisions, FeatureChainFollowsTheEnabledExtensions) {
    GpuDescription gpu = fullPathGpu();
    addRayTracing(gpu);
    offer(gpu, {"VK_EXT_mesh_shader", "VK_EXT_device_fault"});
    gpu.meshShader = gpu.taskShader = true;
    gpu.deviceFault = true;
    DevicePlan p = plan(gpu);
    const std::vector<VkStructureType> expected = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT,
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FAULT_FEATURES_EXT};
    EXPECT_EQ(p.features.order, expected);
    std::vector<VkStructureType> linked;
    for (auto* s = static_cast<VkBaseOutStructure*>(p.features.link()); s != nullptr;
         s = s->pNext) {
        linked.push_back(s->sType);
    }
    EXPECT_EQ(linked, expected);
    EXPECT_TRUE(p.features.fault.deviceFault);
    EXPECT_FALSE(p.features.fault.deviceFaultVendorBinary);
    EXPECT_TRUE(hasLine(p.linesBeforeDevice, false,
                        "[Vulkan] Diagnostico de fallos de la GPU (VK_EXT_device_fault)"));
}

TEST(DeviceDecisions, WithoutAWindowNoSwapchainExtension) {
    GpuDescription gpu = fullPathGpu();
    gpu.hasSurface = false;
    offer(gpu, {"VK_EXT_memory_budget"});
    EXPECT_EQ(plan(gpu).extensions, std::vector<std::string>{"VK_EXT_memory_budget"});
    gpu.limits.maxColorAttachments = 4;
    const DevicePlan compat = plan(gpu);
    EXPECT_TRUE(compat.compatibilityMode);
    EXPECT_EQ(compat.extensions, std::vector<std::string>{"VK_EXT_memory_budget"});
}

TEST(DeviceDecisions, CheckpointsNeedTheVariableSetAtAll) {
    GpuDescription gpu = fullPathGpu();
    offer(gpu, {"VK_NV_device_diagnostic_checkpoints"});
    DeviceEnvironment env;
    EXPECT_FALSE(plan(gpu, env).checkpointsEnabled);
    {
        quorlan::test::ScopedEnv checkpoints("QUORLAN_GPU_CHECKPOINTS", "0");
        env = DeviceEnvironment::fromProcess();
    }
    const DevicePlan p = plan(gpu, env);
    EXPECT_TRUE(p.checkpointsEnabled);
    EXPECT_TRUE(hasLine(p.linesBeforeDevice, false,
                        "[Vulkan] Marcas de diagnostico de la GPU "
                        "(VK_NV_device_diagnostic_checkpoints)"));
}

TEST(DeviceDecisions, OutsideExtensionLists) {
    GpuDescription gpu = fullPathGpu();
    offer(gpu, {"VK_KHR_external_memory", "VK_EXT_memory_budget", "VK_KHR_timeline_semaphore"});
    const DevicePlan p =
        plan(gpu, {}, {"VK_KHR_swapchain", "VK_KHR_missing", "VK_KHR_external_memory"},
             {"VK_KHR_external_memory", "VK_EXT_memory_budget", "VK_KHR_timeline_semaphore",
              "VK_KHR_win32_keyed_mutex"});
    EXPECT_EQ(p.extensions,
              (std::vector<std::string>{"VK_KHR_swapchain", "VK_EXT_memory_budget",
                                        "VK_KHR_external_memory", "VK_KHR_timeline_semaphore"}));
    EXPECT_TRUE(p.memoryBudgetEnabled);
    EXPECT_TRUE(hasLine(p.linesBeforeDevice, true,
                        "[Vulkan] OpenXR pide VK_KHR_missing y la GPU no la tiene"));
}

TEST(DeviceDecisions, FullModeQueuesAndIndirectDrawing) {
    GpuDescription gpu = fullPathGpu();
    gpu.queueFamilies = {queueFamily(VK_QUEUE_TRANSFER_BIT), queueFamily(kAll, false),
                         queueFamily(VK_QUEUE_TRANSFER_BIT, true)};
    gpu.features.multiDrawIndirect = VK_FALSE;
    const DevicePlan p = plan(gpu);
    EXPECT_EQ(p.queueFamilies, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(p.transferFamily, 0u);
    EXPECT_FALSE(p.indirectCountEnabled);
    EXPECT_FALSE(p.features.v12.drawIndirectCount || p.features.core.features.multiDrawIndirect);
    EXPECT_TRUE(hasLine(p.linesBeforeDevice, false,
                        "[Vulkan] Sin drawIndirectCount/multiDrawIndirect (GPU de movil): dibujo "
                        "indirecto comando a comando"));
    EXPECT_TRUE(hasLine(p.linesAfterDevice, false,
                        "[Vulkan] Cola de transferencia dedicada (familia 0): las subidas copian "
                        "alli"));
    EXPECT_TRUE(hasLine(p.linesAfterDevice, false,
                        "[Vulkan] Dispositivo logico creado (familia graficos = 1, presentacion = "
                        "2)"));
}

GpuDescription compatGpu(std::uint32_t api, std::initializer_list<const char*> extensions) {
    GpuDescription gpu = fullPathGpu();
    gpu.apiVersion = api;
    gpu.features13 = {};
    offer(gpu, extensions);
    gpu.dynamicRenderingKhr = true;
    gpu.synchronization2Khr = true;
    return gpu;
}

TEST(DeviceDecisions, CompatibilityModeCandidates) {
    const std::uint32_t v10 = VK_MAKE_API_VERSION(0, 1, 0, 0);
    const std::uint32_t v11 = VK_MAKE_API_VERSION(0, 1, 1, 0);
    struct Case {
        const char* name;
        GpuDescription gpu;
        bool emulate;
        std::vector<std::string> extensions;
        bool dynamicNative, sync2Native;
        std::vector<VkStructureType> chain;
        bool useFeatures2;
    };
    GpuDescription lavapipeLike = fullPathGpu();
    lavapipeLike.limits.maxPerStageDescriptorSamplers = 32;
    GpuDescription v13Emulated = lavapipeLike;
    const std::vector<Case> cases = {
        {"1.1 without depth_stencil_resolve",
         compatGpu(v11, {"VK_KHR_dynamic_rendering", "VK_KHR_create_renderpass2",
                         "VK_KHR_synchronization2"}),
         false,
         {"VK_KHR_swapchain", "VK_KHR_synchronization2"},
         false,
         true,
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES},
         true},
        {"1.1 with every candidate",
         compatGpu(v11, {"VK_KHR_dynamic_rendering", "VK_KHR_create_renderpass2",
                         "VK_KHR_depth_stencil_resolve", "VK_KHR_synchronization2"}),
         false,
         {"VK_KHR_swapchain", "VK_KHR_dynamic_rendering", "VK_KHR_depth_stencil_resolve",
          "VK_KHR_create_renderpass2", "VK_KHR_synchronization2"},
         true,
         true,
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES},
         true},
        {"1.2 with every candidate, budget and portability",
         compatGpu(kApi12, {"VK_KHR_dynamic_rendering", "VK_KHR_synchronization2",
                            "VK_EXT_memory_budget", "VK_KHR_portability_subset"}),
         false,
         {"VK_KHR_swapchain", "VK_KHR_dynamic_rendering", "VK_KHR_synchronization2",
          "VK_EXT_memory_budget", "VK_KHR_portability_subset"},
         true,
         true,
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES},
         true},
        {"1.2 asked to emulate",
         compatGpu(kApi12, {"VK_KHR_dynamic_rendering", "VK_KHR_synchronization2"}),
         true,
         {"VK_KHR_swapchain"},
         false,
         false,
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2},
         true},
        {"1.3 with too few samplers: native, no candidate extension",
         lavapipeLike,
         false,
         {"VK_KHR_swapchain"},
         true,
         true,
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES},
         true},
        {"1.3 asked to emulate",
         v13Emulated,
         true,
         {"VK_KHR_swapchain"},
         false,
         false,
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2},
         true},
        {"1.0: emulated, no chain, no budget",
         compatGpu(v10, {"VK_KHR_dynamic_rendering", "VK_EXT_memory_budget"}),
         false,
         {"VK_KHR_swapchain"},
         false,
         false,
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2},
         false},
    };
    for (const Case& c : cases) {
        DeviceEnvironment env;
        env.emulate = c.emulate;
        DevicePlan p = plan(c.gpu, env);
        EXPECT_TRUE(p.compatibilityMode) << c.name;
        EXPECT_EQ(p.extensions, c.extensions) << c.name;
        EXPECT_EQ(p.nativeDynamicRendering, c.dynamicNative) << c.name;
        EXPECT_EQ(p.nativeSynchronization2, c.sync2Native) << c.name;
        EXPECT_EQ(p.features.order, c.chain) << c.name;
        EXPECT_EQ(p.features.useFeatures2, c.useFeatures2) << c.name;
        EXPECT_EQ(p.features.link() == nullptr, !c.useFeatures2) << c.name;
        EXPECT_EQ(p.transferFamily, kNoQueueFamily) << c.name;
        EXPECT_FALSE(p.indirectCountEnabled || p.tessellationEnabled || p.rayTracingEnabled)
            << c.name;
    }
}

TEST(DeviceDecisions, CompatibilityModeLineAndFeatures) {
    GpuDescription gpu = fullPathGpu();
    gpu.limits.maxPerStageDescriptorSamplers = 32;
    gpu.limits.maxPerStageDescriptorSampledImages = 128;
    gpu.limits.maxPerStageDescriptorStorageBuffers = 32;
    gpu.features.textureCompressionBC = VK_FALSE;
    gpu.features.imageCubeArray = VK_TRUE;
    gpu.features.geometryShader = VK_TRUE; // not one of the features compatibility mode enables
    gpu.features.tessellationShader = VK_TRUE;
    gpu.queueFamilies = {queueFamily(kAll, true), queueFamily(VK_QUEUE_TRANSFER_BIT)};
    DeviceEnvironment env;
    env.checkpoints = true;
    offer(gpu, {"VK_NV_device_diagnostic_checkpoints"});
    const DevicePlan p = plan(gpu, env, {"VK_KHR_external_memory"});
    EXPECT_EQ(p.compatibilityReason, "pocas texturas por shader");
    EXPECT_EQ(p.linesAfterDevice,
              (LogLines{{false, "[Vulkan] Modo compatible (pocas texturas por shader): Vulkan 1.3, "
                                "dynamic rendering nativo, synchronization2 nativo, texturas por "
                                "shader 32/128, storage buffers 32, destinos de color 8"}}));
    EXPECT_TRUE(p.linesBeforeDevice.empty());
    EXPECT_FALSE(p.bcTexturesEnabled);
    EXPECT_FALSE(p.features.core.features.textureCompressionBC);
    EXPECT_TRUE(p.features.core.features.imageCubeArray);
    EXPECT_FALSE(p.features.core.features.geometryShader);
    EXPECT_FALSE(p.features.core.features.tessellationShader);
    EXPECT_TRUE(p.firstInstanceEnabled);
    EXPECT_FALSE(p.checkpointsEnabled);
    EXPECT_EQ(p.transferFamily, kNoQueueFamily);
    EXPECT_EQ(p.queueFamilies, std::vector<std::uint32_t>{0});
}

TEST(DeviceDecisions, DiagnosticReport) {
    GpuDescription gpu = fullPathGpu("Old GPU");
    gpu.apiVersion = VK_MAKE_API_VERSION(0, 1, 1, 7);
    gpu.extensions = {"VK_KHR_maintenance4"};
    gpu.features.depthClamp = VK_TRUE;
    gpu.limits.maxPushConstantsSize = 128;
    const LogLines lines = gpuDiagnosticReport(gpu);
    ASSERT_EQ(lines.size(), 14u);
    for (const LogLine& line : lines) {
        EXPECT_TRUE(line.error) << line.text;
    }
    EXPECT_EQ(lines[0].text, "[Vulkan] Old GPU: API 1.1.7, driver 42");
    EXPECT_EQ(lines[1].text, "[Vulkan]   falta la extension VK_KHR_swapchain");
    EXPECT_EQ(lines[2].text, "[Vulkan]   VK_KHR_dynamic_rendering: no");
    EXPECT_EQ(lines[10].text, "[Vulkan]   VK_KHR_maintenance4: si");
    EXPECT_EQ(lines[12].text,
              "[Vulkan]   dynamicRendering 1 synchronization2 1 demote 1 drawIndirectCount 1 "
              "multiDrawIndirect 1 drawIndirectFirstInstance 1 depthClamp 1 textureCompressionBC 0 "
              "ETC2 0 ASTC 0 geometryShader 0 shaderStorageImageExtendedFormats 0 independentBlend "
              "0 samplerAnisotropy 0 imageCubeArray 0 fragmentStoresAndAtomics 0");
    EXPECT_EQ(lines[13].text,
              "[Vulkan]   limites: maxImage2D 16384 maxPushConstants 128 maxBoundDescriptorSets 0 "
              "maxPerStageSamplers 64 maxPerStageSampledImages 64 maxPerStageStorageImages 0 "
              "maxColorAttachments 8 maxComputeSharedMemory 0");
}

TEST(DeviceDecisions, MemoryTypeSearch) {
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryTypeCount = 4;
    memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    memory.memoryTypes[1] = {
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1};
    memory.memoryTypes[2] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                 VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                             0};
    memory.memoryTypes[3] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    struct Case {
        const char* name;
        std::uint32_t bits;
        VkMemoryPropertyFlags required;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"no bits", 0, 0, kNoMemoryType},
        {"two fit: the lower", 0b1111, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0},
        {"bits exclude the first", 0b1100, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 2},
        {"host visible and device local", 0b1111,
         VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 2},
        {"nothing lazily allocated", 0b1111, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT,
         kNoMemoryType},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findMemoryTypeIndex(memory, c.bits, c.required), c.expected) << c.name;
    }
}

TEST(DeviceDecisions, DeviceLocalBudget) {
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryHeapCount = 3;
    memory.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    memory.memoryHeaps[1] = {16ull << 30, 0};
    memory.memoryHeaps[2] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{};
    budget.heapUsage[0] = 100;
    budget.heapUsage[1] = 1000;
    budget.heapUsage[2] = 10;
    budget.heapBudget[0] = 5000;
    budget.heapBudget[1] = 90000;
    budget.heapBudget[2] = 200;
    std::uint64_t used = 1;
    std::uint64_t total = 1;
    EXPECT_TRUE(deviceLocalBudget(memory, budget, used, total));
    EXPECT_EQ(used, 110u);
    EXPECT_EQ(total, 5200u);
    budget.heapBudget[0] = 0;
    budget.heapBudget[2] = 0;
    EXPECT_FALSE(deviceLocalBudget(memory, budget, used, total));
    EXPECT_EQ(total, 0u);
}

} // namespace
} // namespace quorlan::gfx
