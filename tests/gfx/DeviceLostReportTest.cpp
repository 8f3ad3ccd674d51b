#include "gfx/DeviceLost.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>

#include <stdexcept>

namespace quorlan::gfx {
namespace {

DeviceLostSources frameFenceLoss() {
    DeviceLostSources s;
    s.where = "fence del frame";
    s.detail = "la GPU no termino en 10 s (tope QUORLAN_GPU_TIMEOUT_MS): se trata como "
               "dispositivo perdido";
    s.deviceName = "llvmpipe (LLVM 15.0.6, 256 bits)";
    s.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 238);
    s.driverVersion = [] { return 0x5C0006u; };
    return s;
}

const std::string kHead = "Quorlan: se perdio el dispositivo de la GPU (ErrorDeviceLost)\n"
                          "Donde: fence del frame\n"
                          "Detalle: la GPU no termino en 10 s (tope QUORLAN_GPU_TIMEOUT_MS): se "
                          "trata como dispositivo perdido\n"
                          "GPU: llvmpipe (LLVM 15.0.6, 256 bits) (Vulkan 1.3.238)\n";
const std::string kDriver = "Driver: 0x00000000005c0006\n";
const std::string kNoMarks =
    "Marcas de la GPU: apagadas (QUORLAN_GPU_CHECKPOINTS=1 para saber en que pase iba)\n";
const std::string kNoFault = "VK_EXT_device_fault: no disponible en esta GPU\n";

TEST(DeviceLostReport, LinesInOrderWithEachSectionOnItsOwn) {
    static const char* const kShadows = "Sombras: actores";
    struct Case {
        const char* name;
        std::function<void(DeviceLostSources&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"plain frame fence time-out", [](DeviceLostSources&) {},
         kHead + kDriver + kNoMarks + kNoFault},
        {"no context and no detail",
         [](DeviceLostSources& s) {
             s.where = nullptr;
             s.detail.clear();
         },
         "Quorlan: se perdio el dispositivo de la GPU (ErrorDeviceLost)\nDonde: ?\n"
         "GPU: llvmpipe (LLVM 15.0.6, 256 bits) (Vulkan 1.3.238)\n" +
             kDriver + kNoMarks + kNoFault},
        {"driver query fails: the line is left out",
         [](DeviceLostSources& s) {
             s.driverVersion = []() -> std::uint32_t { throw std::runtime_error("x"); };
         },
         kHead + kNoMarks + kNoFault},
        {"checkpoints on, none returned",
         [](DeviceLostSources& s) {
             s.checkpointsEnabled = true;
             s.checkpoints = [] { return std::vector<GpuCheckpoint>{}; };
         },
         kHead + kDriver + "Ultimas marcas de la GPU:\n" + kNoFault},
        {"two checkpoints, one without a tag",
         [](DeviceLostSources& s) {
             s.checkpointsEnabled = true;
             s.checkpoints = [] {
                 return std::vector<GpuCheckpoint>{{"TopOfPipe", kShadows},
                                                   {"BottomOfPipe", nullptr}};
             };
         },
         kHead + kDriver +
             "Ultimas marcas de la GPU: [TopOfPipe: Sombras: actores] [BottomOfPipe: ?]\n" +
             kNoFault},
        {"checkpoint query fails",
         [](DeviceLostSources& s) {
             s.checkpointsEnabled = true;
             s.checkpoints = []() -> std::vector<GpuCheckpoint> {
                 throw std::runtime_error("sin cola");
             };
         },
         kHead + kDriver +
             "Ultimas marcas de la GPU:No se pudieron leer las marcas de la GPU: sin cola\n" +
             kNoFault},
        {"device fault section and its failure",
         [](DeviceLostSources& s) {
             s.deviceFaultEnabled = true;
             s.deviceFault = []() -> std::string { throw std::runtime_error("roto"); };
         },
         kHead + kDriver + kNoMarks + "VK_EXT_device_fault: roto\n"},
        {"device fault on but empty",
         [](DeviceLostSources& s) {
             s.deviceFaultEnabled = true;
             s.deviceFault = [] { return std::string(); };
         },
         kHead + kDriver + kNoMarks},
        {"memory in use",
         [](DeviceLostSources& s) {
             s.memoryBudget = [](std::uint64_t& used, std::uint64_t& budget) {
                 used = (300ull << 20) + 12345;
                 budget = 4096ull << 20;
                 return true;
             };
         },
         kHead + kDriver + kNoMarks + kNoFault + "VRAM: 300 de 4096 MB\n"},
        {"zero budget: no line",
         [](DeviceLostSources& s) {
             s.memoryBudget = [](std::uint64_t& used, std::uint64_t& budget) {
                 used = 5;
                 budget = 0;
                 return true;
             };
         },
         kHead + kDriver + kNoMarks + kNoFault},
    };
    for (const Case& c : cases) {
        DeviceLostSources sources = frameFenceLoss();
        c.change(sources);
        EXPECT_EQ(buildDeviceLostReport(sources), c.expected) << c.name;
    }
}

TEST(DeviceLostReport, DeviceFaultText) {
    struct Case {
        const char* name;
        std::string description;
        std::vector<DeviceFaultAddress> addresses;
        std::vector<DeviceFaultVendor> vendors;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing from the driver",
         "",
         {},
         {},
         "VK_EXT_device_fault: (sin descripcion)\n  (el driver no dio detalles)\n"},
        {"page-sized precision",
         "page fault",
         {{2, 0x12345, 0x1000}},
         {},
         "VK_EXT_device_fault: page fault\n  direccion 0: escritura no valida en "
         "0x0000000000012345 (rango 0x0000000000012000 - 0x0000000000013000)\n"},
        {"no precision and an unknown type",
         "",
         {{9, 0x12345, 0}},
         {},
         "VK_EXT_device_fault: (sin descripcion)\n  direccion 0: ? en 0x0000000000012345 (rango "
         "0x0000000000012345 - 0x0000000000012346)\n"},
        {"vendor records",
         "hang",
         {},
         {{"watchdog", 0xdead, 7}},
         "VK_EXT_device_fault: hang\n  fabricante 0: watchdog (codigo 0x000000000000dead, dato "
         "0x0000000000000007)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDeviceFault(c.description, c.addresses, c.vendors), c.expected) << c.name;
    }
    const char* const texts[] = {"ninguna",
                                 "lectura no valida",
                                 "escritura no valida",
                                 "ejecucion no valida",
                                 "instruccion (desconocida)",
                                 "instruccion no valida",
                                 "instruccion que fallo",
                                 "?"};
    for (std::uint32_t type = 0; type < 8; ++type) {
        EXPECT_STREQ(deviceFaultAddressText(type), texts[type]) << type;
    }
}

TEST(DeviceLostReport, FileNameIsTheLocalTime) {
    {
        test::ScopedEnv zone("TZ", "UTC");
        tzset();
        EXPECT_EQ(deviceLostFileName(0), "DeviceLost-19700101-000000.txt");
        EXPECT_EQ(deviceLostFileName(1'700'000'000), "DeviceLost-20231114-221320.txt");
    }
    tzset();
}

} // namespace
} // namespace quorlan::gfx
