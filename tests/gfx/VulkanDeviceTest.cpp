#include "GpuTestSupport.h"

#include "gfx/Compat.h"
#include "gfx/GpuAllocator.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quorlan::gfx {
namespace {

using quorlan::test::ScopedEnv;
using test::GpuTest;
using test::hasLine;
using test::hasLineStartingWith;
using test::HeadlessGpu;

using VulkanDeviceTest = GpuTest;

TEST_F(VulkanDeviceTest, BringUpOnLavapipeLogsEveryDecision) {
    testing::internal::CaptureStdout();
    {
        HeadlessGpu gpu;
        VulkanDevice& d = gpu.device;
        const std::vector<std::string> out = test::lines(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(hasLineStartingWith(out, "[Vulkan] Instancia creada (API 1.3."));
        EXPECT_TRUE(hasLineStartingWith(out, "[Vulkan] GPU seleccionada: llvmpipe"));
        EXPECT_TRUE(hasLine(out,
                            "[Vulkan] Modo compatible (pocas texturas por shader): Vulkan 1.3, "
                            "dynamic rendering nativo, synchronization2 nativo, texturas por "
                            "shader 32/128, storage buffers 32, destinos de color 8"));
        EXPECT_TRUE(hasLine(out, "[Vulkan] Formato de profundidad: D32Sfloat"));
        EXPECT_FALSE(hasLineStartingWith(out, "[Vulkan] Dispositivo logico creado"));

        EXPECT_TRUE(gpu.instance.validation);
        EXPECT_TRUE(d.debugNamesEnabled);
        EXPECT_TRUE(d.compatibilityMode);
        EXPECT_EQ(d.compatibilityReason, "pocas texturas por shader");
        EXPECT_EQ(d.graphicsFamily, 0u);
        EXPECT_EQ(d.presentFamily, 0u);
        EXPECT_EQ(d.transferFamily, 0xFFFFFFFFu);
        EXPECT_NE(d.graphicsQueue, nullptr);
        EXPECT_EQ(d.presentQueue, d.graphicsQueue);
        EXPECT_EQ(d.transferQueue, nullptr);
        EXPECT_EQ(d.depthFormat, VK_FORMAT_D32_SFLOAT);
        EXPECT_TRUE(d.enabledExtensions.empty()); // no window, no swapchain
        EXPECT_EQ(d.limits.maxPerStageDescriptorSamplers, 32u);
        EXPECT_FALSE(d.indirectCountEnabled);
        EXPECT_FALSE(d.rayTracingEnabled);
        ASSERT_NE(d.allocator, nullptr);
        EXPECT_EQ(d.allocator->liveAllocations(), test::kDeviceAllocations);

        EXPECT_EQ(compat::boundDevice(), &d);
        EXPECT_TRUE(compat::features().compatibilityMode);
        EXPECT_TRUE(compat::features().dynamicRendering);
        EXPECT_TRUE(compat::features().synchronization2);
        EXPECT_FALSE(compat::features().separateDepthStencilLayouts);
        EXPECT_STREQ(compat::features().reason, "pocas texturas por shader");
    }
    EXPECT_EQ(compat::boundDevice(), nullptr);
    EXPECT_STREQ(compat::features().reason, "");
}

TEST_F(VulkanDeviceTest, EmulationAndForcedCompatibility) {
    struct Case {
        const char* name;
        const char* compat;
        const char* emulate;
        const char* line;
        bool nativeRendering;
    };
    const Case cases[] = {
        {"emulation asked", nullptr, "1",
         "[Vulkan] Modo compatible (pocas texturas por shader): Vulkan 1.3, dynamic rendering "
         "emulado, synchronization2 emulado, texturas por shader 32/128, storage buffers 32, "
         "destinos de color 8",
         false},
        {"emulation off by 0", nullptr, "0",
         "[Vulkan] Modo compatible (pocas texturas por shader): Vulkan 1.3, dynamic rendering "
         "nativo, synchronization2 nativo, texturas por shader 32/128, storage buffers 32, "
         "destinos de color 8",
         true},
        {"forced", "yes", nullptr,
         "[Vulkan] Modo compatible (forzado con QUORLAN_VK_COMPAT): Vulkan 1.3, dynamic rendering "
         "nativo, synchronization2 nativo, texturas por shader 32/128, storage buffers 32, "
         "destinos de color 8",
         true},
    };
    for (const Case& c : cases) {
        ScopedEnv compat("QUORLAN_VK_COMPAT", test::envValue(c.compat));
        ScopedEnv emulate("QUORLAN_VK_EMULATE", test::envValue(c.emulate));
        testing::internal::CaptureStdout();
        HeadlessGpu gpu;
        const std::vector<std::string> out = test::lines(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(hasLine(out, c.line)) << c.name;
        EXPECT_EQ(compat::features().dynamicRendering, c.nativeRendering) << c.name;
        EXPECT_EQ(compat::features().synchronization2, c.nativeRendering) << c.name;
    }
}

TEST_F(VulkanDeviceTest, DestroyTwiceAndDestroyUncreatedAreHarmless) {
    VulkanDevice never;
    never.destroy();
    never.destroy();

    HeadlessGpu gpu;
    VulkanDevice& d = gpu.device;
    d.destroy();
    d.destroy();
    EXPECT_EQ(d.device, nullptr);
    EXPECT_EQ(d.physicalDevice, nullptr);
    EXPECT_EQ(d.allocator, nullptr);
    EXPECT_EQ(d.graphicsFamily, 0xFFFFFFFFu);
    EXPECT_EQ(d.presentFamily, 0xFFFFFFFFu);
    EXPECT_EQ(d.graphicsQueue, nullptr);
    EXPECT_TRUE(d.deviceName.empty());
    EXPECT_EQ(d.depthFormat, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(d.apiVersion, 0u);
    EXPECT_EQ(compat::boundDevice(), nullptr);
    // What create fixed for the device's life stays readable.
    EXPECT_TRUE(d.compatibilityMode);
    EXPECT_EQ(d.limits.maxPerStageDescriptorSamplers, 32u);
}

TEST(VulkanDevice, CreateNeedsAnInstance) {
    VulkanInstance instance;
    VulkanSurface surface;
    VulkanDevice device;
    try {
        device.create(instance, surface, nullptr, {}, {});
        ADD_FAILURE() << "a device without an instance must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No hay instancia de Vulkan: se crea antes que el dispositivo.");
    }
    EXPECT_EQ(device.device, nullptr);
}

TEST_F(VulkanDeviceTest, ALateDestroyDoesNotUnbindANewerDevice) {
    HeadlessGpu first;
    first.device.destroy();
    {
        HeadlessGpu second;
        EXPECT_EQ(compat::boundDevice(), &second.device);
        first.device.destroy();
        EXPECT_EQ(compat::boundDevice(), &second.device);
    }
    EXPECT_EQ(compat::boundDevice(), nullptr);
}

TEST_F(VulkanDeviceTest, DestructorWithoutDestroyReleasesAndUnbinds) {
    HeadlessGpu gpu;
    {
        VulkanDevice unwinding;
        unwinding.create(gpu.instance, gpu.surface, nullptr, {}, {});
        EXPECT_EQ(compat::boundDevice(), &unwinding);
    }
    EXPECT_EQ(compat::boundDevice(), nullptr);
}

TEST(VulkanDeviceLeak, ABufferAliveAtShutdownKeepsItsBookkeepingAndNeverReachesTheDeadDevice) {
    // Validation would rightly report the leaked memory when the device goes; this test is
    // about what happens after that.
    HeadlessGpu gpu(false);
    GpuAllocator* allocator = gpu.device.allocator.get();
    VkBufferCreateInfo info = vkx::record<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = 4096;
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    GpuAllocation* allocation = nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // The driver's side of this buffer and its memory is left to the process's end on purpose.
    __lsan_disable();
#endif
    VkBuffer buffer = allocator->createBuffer(info, {}, &allocation);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif

    testing::internal::CaptureStderr();
    gpu.device.destroy();
    allocator->destroyBuffer(buffer, allocation);
    const std::vector<std::string> err = test::lines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(hasLine(err, "[Vulkan] Quedan 1 recursos sin liberar al cerrar el dispositivo (no "
                             "se destruye el asignador)"));
    EXPECT_TRUE(hasLine(err, "[Vulkan] Se libera memoria de la GPU despues de cerrar el "
                             "dispositivo (se ignora)"));
    EXPECT_EQ(gpu.device.allocator, nullptr);
    EXPECT_EQ(allocator->liveAllocations(), 0u);
}

TEST_F(VulkanDeviceTest, MemoryTypesBudgetNamesAndExtensions) {
    HeadlessGpu gpu;
    VulkanDevice& d = gpu.device;
    EXPECT_EQ(d.findMemoryType(0b1, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0u);
    try {
        d.findMemoryType(0, 0);
        ADD_FAILURE() << "type bits 0 must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No hay ningun tipo de memoria compatible con lo solicitado.");
    }
    std::uint64_t used = 1;
    std::uint64_t budget = 1;
    EXPECT_FALSE(d.memoryBudgetEnabled); // lavapipe has no budget extension
    EXPECT_FALSE(d.memoryBudget(used, budget));
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(budget, 0u);

    EXPECT_TRUE(d.supportsExtensions("VK_KHR_swapchain"));
    EXPECT_FALSE(d.supportsExtensions("VK_KHR_swapchai"));

    // Names reach the layer without complaint; impossible names are ignored.
    d.setDebugName(VK_OBJECT_TYPE_COMMAND_POOL,
                   reinterpret_cast<std::uint64_t>(static_cast<VkCommandPool>(**d.commandPool)),
                   "commandPool");
    d.setDebugName(VK_OBJECT_TYPE_COMMAND_POOL, 0, "no handle");
    d.setDebugName(VK_OBJECT_TYPE_COMMAND_POOL, 1, "");
    d.setDebugName(VK_OBJECT_TYPE_COMMAND_POOL, 1, nullptr);
}

TEST(VulkanDevice, VerboseSwitch) {
    struct Case {
        const char* name;
        const char* logLevel;
        const char* verbose;
        bool on;
    };
    const Case cases[] = {
        {"nothing", nullptr, nullptr, false},     {"debug", "debug", nullptr, true},
        {"TRACE", "TRACE", nullptr, true},        {"mixed case Debug", "Debug", nullptr, false},
        {"debugger", "debugger", nullptr, false}, {"verbose 0", nullptr, "0", false},
        {"verbose 00", nullptr, "00", false},     {"verbose empty", nullptr, "", false},
        {"verbose no", nullptr, "no", true},      {"verbose false", nullptr, "false", true},
        {"verbose 1", "info", "1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vulkanVerboseFrom(c.logLevel, c.verbose), c.on) << c.name;
    }
}

} // namespace
} // namespace quorlan::gfx
