#include "GpuTestSupport.h"

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::gfx {
namespace {

struct ProbeRun {
    quorlan::test::ProcessResult process;
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::vector<std::filesystem::path> reports; // DeviceLost-*.txt in the Crashes folder
};

ProbeRun runProbe(const quorlan::test::TempDir& data, const std::string& mode,
                  const char* timeoutMs) {
    ProbeRun run;
    run.process =
        quorlan::test::runProcess(QUORLAN_DEVICE_LOST_PROBE, {mode},
                                  {{"XDG_DATA_HOME", data.path().string()},
                                   {"QUORLAN_GPU_TIMEOUT_MS", test::envValue(timeoutMs)}});
    run.out = test::lines(run.process.out);
    run.err = test::lines(run.process.err);
    const std::filesystem::path crashes = data.path() / "Quorlan" / "Crashes";
    if (std::filesystem::is_directory(crashes)) {
        for (const auto& entry : std::filesystem::directory_iterator(crashes)) {
            if (entry.path().filename().string().rfind("DeviceLost-", 0) == 0) {
                run.reports.push_back(entry.path());
            }
        }
    }
    return run;
}

std::size_t countLinesStartingWith(const std::vector<std::string>& all, const std::string& p) {
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& line) { return line.rfind(p, 0) == 0; }));
}

// A GPU hung on demand: the work waits on an event the host sets only after the watchdog gave
// up. Each case is its own process, since the time-out is read once per process.
TEST(DeviceLost, AHungGpuBecomesOneReportAndAnError) {
    struct Case {
        const char* name;
        const char* mode;
        const char* timeoutMs;
        const char* what;
        bool warned;
        const char* seconds;
        std::vector<std::string> extraOut;
    };
    const Case cases[] = {
        {"ticket, 2.5 s",
         "ticket",
         "2500",
         "espera de un envio (GpuTicket)",
         true,
         "3",
         {"ready after the loss: 0"}},
        {"one-shot, 1 s",
         "immediate",
         "1000",
         "comando de un solo uso",
         false,
         "1",
         {"parked: 1", "parked after idle: 0"}},
    };
    for (const Case& c : cases) {
        quorlan::test::TempDir data;
        const ProbeRun run = runProbe(data, c.mode, c.timeoutMs);
        ASSERT_TRUE(run.process.exited) << c.name << "\n" << run.process.err;
        EXPECT_EQ(run.process.exitCode, 0) << c.name;
        const std::string detail = std::string("la GPU no termino en ") + c.seconds +
                                   " s (tope QUORLAN_GPU_TIMEOUT_MS): se trata como dispositivo "
                                   "perdido";
        const std::string warning =
            std::string("[Vulkan] La GPU lleva 2 s sin terminar (") + c.what + ")...";
        EXPECT_EQ(test::hasLine(run.err, warning), c.warned) << c.name;
        EXPECT_TRUE(
            test::hasLineStartingWith(run.out, std::string("threw: ") + c.what + ": " + detail))
            << c.name;
        for (const std::string& line : c.extraOut) {
            EXPECT_TRUE(test::hasLine(run.out, line)) << c.name << ": " << line;
        }
        EXPECT_TRUE(test::hasLine(run.out, "validation messages: 0")) << c.name;

        // The report on standard error, then the file it names.
        EXPECT_EQ(countLinesStartingWith(run.err, "[Vulkan] Quorlan: se perdio el dispositivo"), 1u)
            << c.name;
        EXPECT_TRUE(test::hasLine(run.err, std::string("Donde: ") + c.what)) << c.name;
        EXPECT_TRUE(test::hasLine(run.err, "Detalle: " + detail)) << c.name;
        EXPECT_TRUE(test::hasLineStartingWith(run.err, "GPU: llvmpipe")) << c.name;
        EXPECT_TRUE(test::hasLineStartingWith(run.err, "Driver: 0x00000000")) << c.name;
        EXPECT_TRUE(test::hasLine(run.err, "Marcas de la GPU: apagadas "
                                           "(QUORLAN_GPU_CHECKPOINTS=1 para saber en que pase "
                                           "iba)"))
            << c.name;
        EXPECT_TRUE(test::hasLine(run.err, "VK_EXT_device_fault: no disponible en esta GPU"))
            << c.name;
        ASSERT_EQ(run.reports.size(), 1u) << c.name;
        EXPECT_TRUE(test::hasLine(run.err, "[Vulkan] Informe de la perdida del dispositivo: " +
                                               run.reports[0].string()))
            << c.name;
        const std::string file = quorlan::test::TempDir::read(run.reports[0]);
        EXPECT_EQ(
            file.rfind("Quorlan: se perdio el dispositivo de la GPU (ErrorDeviceLost)\nDonde: " +
                           std::string(c.what) + "\nDetalle: " + detail + "\nGPU: llvmpipe",
                       0),
            0u)
            << c.name << "\n"
            << file;
    }
}

TEST(DeviceLost, OnlyTheFirstReportIsWrittenAndTheNoticeGoesOutOnce) {
    quorlan::test::TempDir data;
    const ProbeRun run = runProbe(data, "race", nullptr);
    ASSERT_TRUE(run.process.exited) << run.process.err;
    EXPECT_EQ(run.process.exitCode, 0);
    EXPECT_EQ(countLinesStartingWith(run.err, "[Vulkan] Quorlan: se perdio el dispositivo"), 1u);
    EXPECT_EQ(countLinesStartingWith(run.err, "Donde: hilo "), 1u);
    EXPECT_EQ(run.reports.size(), 1u);
    EXPECT_TRUE(test::hasLine(run.out, "lost: 1"));
    EXPECT_TRUE(test::hasLine(run.out, "retired at once: 1"));
    EXPECT_TRUE(test::hasLineStartingWith(run.out, "notice: hilo "));
    EXPECT_TRUE(test::hasLine(run.out, "calls: 1"));
    EXPECT_TRUE(
        test::hasLine(run.err, "[Vulkan] El aviso de dispositivo perdido fallo: aviso roto"));
    EXPECT_TRUE(test::hasLine(run.out, "validation messages: 0"));
}

TEST(DeviceLost, AWaitIdleOnALostDeviceThrowsExceptWhileUnwinding) {
    quorlan::test::TempDir data;
    const ProbeRun run = runProbe(data, "waitidle", nullptr);
    ASSERT_TRUE(run.process.exited) << run.process.err;
    EXPECT_EQ(run.process.exitCode, 0);
    EXPECT_TRUE(test::hasLineStartingWith(run.out, "threw: vkDeviceWaitIdle"));
    EXPECT_TRUE(test::hasLine(run.out, "returned while unwinding"));
    EXPECT_TRUE(test::hasLine(run.out, "caught: otra"));
    EXPECT_EQ(countLinesStartingWith(
                  run.err, "[Vulkan] Dispositivo perdido (ErrorDeviceLost) en waitIdle: "),
              2u);
    EXPECT_TRUE(test::hasLine(run.err, "Donde: waitIdle"));
    EXPECT_EQ(run.reports.size(), 1u);
}

} // namespace
} // namespace quorlan::gfx
