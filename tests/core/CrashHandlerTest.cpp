#include "core/CrashHandler.h"

#include "tests/support/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>

namespace quorlan::crash {
namespace {

// The handler names frames with the heap in use, which a ThreadSanitizer build of the probe
// would report; what is tested here is the report, not races.
std::vector<test::EnvChange> probeEnv(const std::filesystem::path& data) {
    return {{"XDG_DATA_HOME", data.string()}, {"TSAN_OPTIONS", "report_signal_unsafe=0"}};
}

struct ProbeRun {
    test::ProcessResult process;
    std::filesystem::path report;
    std::string text;
};

// Runs the probe with its data folder in `data` and finds its report through the pending note,
// the way a later start of the game would.
ProbeRun runProbe(const test::TempDir& data, const std::string& kind, const std::string& app,
                  const std::string& log = {}) {
    ProbeRun run;
    std::vector<std::string> args{kind, app};
    if (!log.empty()) {
        args.push_back(log);
    }
    run.process = test::runProcess(QUORLAN_CRASH_PROBE, args, probeEnv(data.path()));
    test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
    run.report = reportPendingCrash(app);
    if (!run.report.empty()) {
        run.text = test::TempDir::read(run.report);
    }
    return run;
}

std::vector<std::string> stackLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(report.substr(report.find("--- Pila ---")));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("  #", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(CrashHandler, EachWayToDieLeavesAReportAndEndsByItsSignal) {
    struct Case {
        const char* kind;
        int signal;
        const char* code;
        const char* reason;
        const char* detail; // another line the report must hold, or empty
        const char* function;
    };
    const Case cases[] = {
        {"null-read", SIGSEGV, "Codigo: 0xc0000005",
         "Motivo: acceso a memoria no valida (ACCESS_VIOLATION)",
         "Acceso: lectura en 0x18 (puntero nulo)\n", "probeNullRead"},
        {"high-write", SIGSEGV, "Codigo: 0xc0000005",
         "Motivo: acceso a memoria no valida (ACCESS_VIOLATION)", "Acceso: escritura en 0x7",
         "probeHighWrite"},
        {"execute", SIGSEGV, "Codigo: 0xc0000005",
         "Motivo: acceso a memoria no valida (ACCESS_VIOLATION)",
         "Acceso: ejecucion en 0x0 (puntero nulo)\n", "probeExecute"},
        {"abort", SIGABRT, "Codigo: 0xe0000002", "Motivo: abort()", "", "raiseTestCrash"},
        {"terminate", SIGABRT, "Codigo: 0xe0000001",
         "Motivo: std::terminate (excepcion de C++ sin capturar): fallo de prueba", "",
         "probeThrow"},
        {"overflow", SIGSEGV, "Codigo: 0xc00000fd",
         "Motivo: desbordamiento de pila (STACK_OVERFLOW)", "", "probeOverflow"},
        {"pure", SIGABRT, "Codigo: 0xe0000003", "Motivo: llamada a una funcion virtual pura", "",
         "callHook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        test::TempDir data;
        ProbeRun run = runProbe(data, c.kind, "Sonda");
        ASSERT_TRUE(run.process.signaled) << run.process.err;
        EXPECT_EQ(run.process.signal, c.signal);
        EXPECT_EQ(codeForSignal(run.process.signal),
                  c.signal == SIGSEGV ? kAccessViolation : kAbort);
        ASSERT_FALSE(run.report.empty()) << run.process.err;
        EXPECT_EQ(run.report.parent_path(), data.path() / "Quorlan" / "Crashes");
        EXPECT_EQ(run.text.rfind("Sonda se cerro por un error\nFecha: ", 0), 0u) << run.text;
        EXPECT_NE(run.text.find(std::string(c.code) + "\n"), std::string::npos) << run.text;
        EXPECT_NE(run.text.find(std::string(c.reason) + "\n"), std::string::npos) << run.text;
        EXPECT_NE(run.text.find(c.detail), std::string::npos) << run.text;
        EXPECT_EQ(run.text.find("Minidump"), std::string::npos);
        if (std::string(c.kind) == "high-write") {
            EXPECT_EQ(run.text.find("(puntero nulo)"), std::string::npos) << run.text;
        }
        std::vector<std::string> stack = stackLines(run.text);
        ASSERT_FALSE(stack.empty()) << run.text;
        EXPECT_EQ(stack[0].rfind("  #0  ", 0), 0u) << stack[0];
        bool named = false;
        for (const std::string& line : stack) {
            named = named || line.find(c.function) != std::string::npos;
        }
        EXPECT_TRUE(named) << run.text;
        EXPECT_NE(run.process.err.find("[Crash] " + std::string(c.code).substr(8) + " en "),
                  std::string::npos)
            << run.process.err;
    }
}

TEST(CrashHandler, ReportHoldsContextSystemAndNamedFunction) {
    test::TempDir data;
    ProbeRun run = runProbe(data, "null-read", "Sonda");
    for (const char* piece :
         {"\n\n--- Contexto ---\nAplicacion: Sonda\nEscena: Pruebas\nRAM: ", " GB libres de ",
          "\nNucleos: ", "\nMemoria del proceso: ", "\nModulo: core_crash_probe + 0x",
          "\nFuncion: ", "probeNullRead", "CrashProbe.cpp:"}) {
        EXPECT_NE(run.text.find(piece), std::string::npos) << piece << "\n" << run.text;
    }
    std::regex line(
        R"(  #0  core_crash_probe \+ 0x[0-9a-f]+  \S.*probeNullRead.*  \[CrashProbe\.cpp:\d+\])");
    std::vector<std::string> stack = stackLines(run.text);
    ASSERT_FALSE(stack.empty());
    EXPECT_TRUE(std::regex_match(stack[0], line)) << stack[0];
}

TEST(CrashHandler, AppNameIsMadeSafeForFileNames) {
    struct Case {
        const char* given;
        const char* stored;
    };
    const Case cases[] = {
        {"Mi:Juego*", "Mi_Juego_"},
        {"../fuera", ".._fuera"},
        {"", "Quorlan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        test::TempDir data;
        test::ProcessResult process =
            test::runProcess(QUORLAN_CRASH_PROBE, {"abort", c.given}, probeEnv(data.path()));
        EXPECT_TRUE(process.signaled);
        test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
        std::filesystem::path report = reportPendingCrash(c.stored);
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(report.filename().string().rfind(std::string(c.stored) + "_", 0), 0u) << report;
        EXPECT_EQ(test::TempDir::read(report).rfind(std::string(c.stored) + " se cerro", 0), 0u);
    }
}

TEST(CrashHandler, StackStopsAt48Frames) {
    test::TempDir data;
    ProbeRun run = runProbe(data, "deep", "Sonda");
    std::vector<std::string> stack = stackLines(run.text);
    ASSERT_EQ(stack.size(), 48u) << run.text;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        std::string number = std::to_string(i);
        std::string prefix = "  #" + number + (number.size() < 2 ? "  " : " ");
        EXPECT_EQ(stack[i].rfind(prefix, 0), 0u) << stack[i];
    }
}

TEST(CrashHandler, ReportEndsWithTheLastPartOfTheLog) {
    test::TempDir data;
    std::string log = (data / "juego.log").string();
    ProbeRun run = runProbe(data, "null-read", "Sonda", log);
    std::string whole = test::TempDir::read(log);
    ASSERT_EQ(whole.size(), 11000u);
    std::string header = "\n--- Ultimas lineas del registro ---\n";
    std::size_t at = run.text.find(header);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(run.text.substr(at + header.size()), whole.substr(whole.size() - 6000));
}

TEST(CrashHandler, RecentLinesReplaceTheLogAndAreCut) {
    test::TempDir data;
    std::string log = (data / "juego.log").string();
    ProbeRun run = runProbe(data, "recent", "Sonda", log);
    std::string header = "\n--- Ultimas lineas del registro ---\n";
    std::size_t at = run.text.find(header);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(run.text.substr(at + header.size()), "primera\n" + std::string(400, 'x') + "...\n");
}

TEST(CrashHandler, PendingNoteIsReadOnceAndDropped) {
    test::TempDir data;
    test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
    std::filesystem::path crashes = data.path() / "Quorlan" / "Crashes";
    std::filesystem::path report = data.write("Quorlan/Crashes/Juego_20250101_000000.txt", "x");
    data.write("Quorlan/Crashes/Juego.pending", report.string());
    EXPECT_EQ(reportPendingCrash("Juego"), report);
    EXPECT_FALSE(std::filesystem::exists(crashes / "Juego.pending"));
    EXPECT_TRUE(reportPendingCrash("Juego").empty());

    data.write("Quorlan/Crashes/Juego.pending", (crashes / "borrado.txt").string());
    EXPECT_TRUE(reportPendingCrash("Juego").empty());
    EXPECT_FALSE(std::filesystem::exists(crashes / "Juego.pending"));
}

TEST(CrashHandler, ReadTextFileGivesTheTail) {
    test::TempDir dir;
    std::string text(10000, 'a');
    text.replace(4000, 6000, std::string(6000, 'b'));
    std::filesystem::path file = dir.write("log.txt", text);
    EXPECT_EQ(readTextFile(file, 6000), std::string(6000, 'b'));
    EXPECT_EQ(readTextFile(file), text);
    EXPECT_TRUE(readTextFile(dir / "missing.txt").empty());
}

TEST(CrashHandler, CodesHaveTheirNames) {
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {kAccessViolation, "acceso a memoria no valida (ACCESS_VIOLATION)"},
        {kStackOverflow, "desbordamiento de pila (STACK_OVERFLOW)"},
        {kTerminate, "std::terminate (excepcion de C++ sin capturar)"},
        {kInvalidParameter, "parametro no valido en la biblioteca de C"},
        {0x12345678, "excepcion"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(codeName(c.code), c.name) << std::hex << c.code;
    }
    EXPECT_EQ(codeForSignal(SIGBUS), kPageError);
    EXPECT_EQ(codeForSignal(SIGILL), kIllegalInstruction);
    EXPECT_EQ(codeForSignal(SIGFPE), kIntegerDivideByZero);
    EXPECT_EQ(codeForSignal(SIGTERM), 0u);
}

} // namespace
} // namespace quorlan::crash
