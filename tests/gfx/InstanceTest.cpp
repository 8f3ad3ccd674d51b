#include "GpuTestSupport.h"

#include "gfx/DeviceDecisions.h"

#include <gtest/gtest.h>

namespace quorlan::gfx {
namespace {

using quorlan::test::ScopedEnv;
using test::GpuTest;
using test::hasLine;

TEST(Instance, ApiVersion) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> loader;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"no version query", std::nullopt, VK_MAKE_API_VERSION(0, 1, 0, 0)},
        {"1.3.280 kept", VK_MAKE_API_VERSION(0, 1, 3, 280), VK_MAKE_API_VERSION(0, 1, 3, 280)},
        {"1.4.5 capped", VK_MAKE_API_VERSION(0, 1, 4, 5), VK_MAKE_API_VERSION(0, 1, 4, 0)},
        {"2.0 capped", VK_MAKE_API_VERSION(0, 2, 0, 0), VK_MAKE_API_VERSION(0, 1, 4, 0)},
        {"exactly 1.0.0", VK_MAKE_API_VERSION(0, 1, 0, 0), VK_MAKE_API_VERSION(0, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseInstanceApiVersion(c.loader), c.expected) << c.name;
    }
    try {
        chooseInstanceApiVersion(VK_MAKE_API_VERSION(0, 0, 9, 0));
        ADD_FAILURE() << "a loader below 1.0 must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No hay Vulkan en este equipo (o el driver es demasiado antiguo).");
    }
}

TEST(Instance, ExtensionChoice) {
    const std::vector<std::string> offered = {
        "VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_get_physical_device_properties2",
        "VK_EXT_debug_utils", "VK_KHR_external_memory_capabilities"};
    const std::uint32_t v10 = VK_MAKE_API_VERSION(0, 1, 0, 0);
    const std::uint32_t v13 = VK_MAKE_API_VERSION(0, 1, 3, 0);
    const std::vector<std::string> window = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    struct Case {
        const char* name;
        std::vector<std::string> offered;
        std::vector<std::string> surface;
        std::uint32_t api;
        bool validation;
        std::vector<std::string> requested, optional;
        std::vector<std::string> expected;
        bool validationAfter;
        LogLines lines;
    };
    const std::vector<Case> cases = {
        {"window, 1.3", offered, window, v13, false, {}, {}, window, false, {}},
        {"1.0 adds properties2",
         offered,
         window,
         v10,
         false,
         {},
         {},
         {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_get_physical_device_properties2"},
         false,
         {}},
        {"validation with debug utils",
         offered,
         window,
         v13,
         true,
         {},
         {},
         {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_debug_utils"},
         true,
         {}},
        {"validation without debug utils",
         {"VK_KHR_surface", "VK_KHR_xlib_surface"},
         window,
         v13,
         true,
         {},
         {},
         window,
         false,
         {{false, "[Vulkan] VK_EXT_debug_utils no disponible; se desactiva la validacion."}}},
        {"requested: duplicates once, missing reported",
         offered,
         window,
         v13,
         false,
         {"VK_KHR_surface", "VK_KHR_missing", "VK_KHR_external_memory_capabilities"},
         {},
         {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_external_memory_capabilities"},
         false,
         {{true, "[Vulkan] OpenXR pide VK_KHR_missing y no esta disponible"}}},
        {"optional: silently skipped when missing",
         offered,
         window,
         v13,
         false,
         {},
         {"VK_KHR_other", "VK_KHR_get_physical_device_properties2"},
         {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_get_physical_device_properties2"},
         false,
         {}},
        {"no window", offered, {}, v13, false, {}, {}, {}, false, {}},
    };
    for (const Case& c : cases) {
        const InstanceExtensionChoice choice = chooseInstanceExtensions(
            c.offered, c.api, c.validation, c.surface, c.requested, c.optional);
        EXPECT_EQ(choice.extensions, c.expected) << c.name;
        EXPECT_EQ(choice.validation, c.validationAfter) << c.name;
        EXPECT_EQ(choice.lines, c.lines) << c.name;
    }
    try {
        chooseInstanceExtensions({"VK_KHR_surface"}, v13, false, window, {}, {});
        ADD_FAILURE() << "a missing surface extension must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Extension de instancia obligatoria ausente: VK_KHR_xlib_surface");
    }
}

TEST(Instance, ValidationLines) {
    EXPECT_EQ(validationLine(true, "bad"), "[Vulkan/ERROR] bad");
    EXPECT_EQ(validationLine(false, "slow"), "[Vulkan/AVISO] slow");
    EXPECT_EQ(validationLine(false, nullptr), "[Vulkan/AVISO] (sin mensaje)");
}

std::string expectedApi(const VulkanInstance& instance) {
    return versionText(std::min(instance.context->enumerateInstanceVersion(),
                                static_cast<std::uint32_t>(VK_MAKE_API_VERSION(0, 1, 4, 0))));
}

using InstanceTest = GpuTest;

TEST_F(InstanceTest, CreationLogsVersionAndValidation) {
    struct Case {
        const char* name;
        bool validation;
        const char* sync;
        const char* gpuAv;
        const char* layerPath; // null: the system's layers
        std::vector<std::string> extra;
        bool validationOn;
    };
    const Case cases[] = {
        {"validation asked", true, nullptr, nullptr, nullptr, {}, true},
        {"validation off", false, "1", "1", nullptr, {}, false},
        {"synchronization validation",
         true,
         "1",
         "0",
         nullptr,
         {"[Vulkan] Validacion ampliada: sincronizacion"},
         true},
        {"layer missing",
         true,
         nullptr,
         nullptr,
         "/nonexistent",
         {"[Vulkan] Capa de validacion no disponible; se desactiva."},
         false},
    };
    for (const Case& c : cases) {
        ScopedEnv sync("QUORLAN_VK_SYNC_VALIDATION", test::envValue(c.sync));
        ScopedEnv gpuAv("QUORLAN_VK_GPU_AV", test::envValue(c.gpuAv));
        ScopedEnv layers("VK_LAYER_PATH", test::envValue(c.layerPath));
        VulkanInstance instance;
        EngineInfo info;
        info.validation = c.validation;
        testing::internal::CaptureStdout();
        createVulkanInstance(instance, info, {}, {});
        const std::vector<std::string> out = test::lines(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(hasLine(out, "[Vulkan] Instancia creada (API " + expectedApi(instance) +
                                     ", validacion " + (c.validationOn ? "ON" : "OFF") + ")"))
            << c.name;
        EXPECT_EQ(out.size(), c.extra.size() + 1) << c.name;
        for (const std::string& line : c.extra) {
            EXPECT_TRUE(hasLine(out, line)) << c.name << ": " << line;
        }
        EXPECT_EQ(instance.validation, c.validationOn) << c.name;
        EXPECT_EQ(instance.debugMessenger != nullptr, c.validationOn) << c.name;
        instance.destroy();
        EXPECT_FALSE(instance.validation);
        EXPECT_EQ(instance.instance, nullptr);
    }
}

TEST_F(InstanceTest, QueriesAndDestroyWithoutCreate) {
    VulkanInstance instance;
    EXPECT_TRUE(instanceSupportsExtensions(instance, "VK_KHR_surface"));
    EXPECT_FALSE(instanceSupportsExtensions(instance, "VK_KHR_surfac"));
    instance.validation = true;
    instance.destroy();
    EXPECT_FALSE(instance.validation);
    EXPECT_EQ(instance.handle(), nullptr);
}

} // namespace
} // namespace quorlan::gfx
