// The player's link to the game module: QuorlanScriptHost started for real with the fixture
// module, and the same module loaded into this process.
#include "scripting/HostLink.h"

#include "scripting/CppScriptCVars.h"
#include "scripting/CppScriptSystem.h"
#include "scripting/detail/CppScriptSystemImpl.h"
#include "tests/scripting/CleanProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

using Bytes = std::vector<std::uint8_t>;
using host::MessageKind;
using test::inCleanProcess;

constexpr int kind(MessageKind k) {
    return static_cast<int>(k);
}

// Engine calls the fixture made: log texts in order.
struct Engine {
    std::vector<std::string> logs;
    std::function<void()> onLog;
    EngineCallHandler handler() {
        return [this](cppproto::Rpc opcode, cppproto::Reader& in, cppproto::Writer&) {
            if (opcode == cppproto::Rpc::Log) {
                in.readI32();
                logs.push_back(in.readStr());
                if (onLog) {
                    onLog();
                }
            }
        };
    }
};

Bytes createPayload(std::uint32_t id, const std::string& className) {
    cppproto::Writer w;
    w.writeU32(id);
    w.writeStr(className);
    w.writeU64(id + 1);
    w.writeStr("{\"vida\":3}");
    return w.bytes();
}

Bytes eventPayload(std::uint32_t id, std::int32_t event) {
    cppproto::Writer w;
    w.writeU32(id);
    w.writeI32(event);
    cppproto::EventArgs args{};
    w.writeBytes(&args, sizeof(args));
    return w.bytes();
}

Bytes batchPayload(const std::vector<std::uint32_t>& ids) {
    cppproto::Writer w;
    w.writeU32(static_cast<std::uint32_t>(ids.size()));
    for (std::uint32_t id : ids) {
        w.writeU32(id);
        w.writeI32(2);
        cppproto::EventArgs args{};
        w.writeBytes(&args, sizeof(args));
    }
    return w.bytes();
}

// A link with the fixture up, in a host (false) or in this process (true).
struct Fixture {
    HostLink link;
    Engine engine;
    std::vector<std::string> classes;
    std::string error;

    explicit Fixture(bool inProcess, const char* module = QUORLAN_HOST_FIXTURE) {
        const bool up =
            inProcess ? link.loadInProcess(module, HostLink::takeLinkNumber(), &error, &classes,
                                           engine.handler())
                      : link.startHost(QUORLAN_SCRIPT_HOST, module, HostLink::takeLinkNumber(),
                                       &error, &classes, engine.handler());
        EXPECT_TRUE(up) << error;
    }
    std::int32_t send(std::int32_t k, const Bytes& payload, Bytes* extra = nullptr,
                      std::int32_t timeoutMs = 60000) {
        return link.request(k, payload, &error, extra, timeoutMs, engine.handler());
    }
};

class BothModes : public testing::TestWithParam<bool> {};

TEST_P(BothModes, ModuleComesUpWithItsClassesAndInitCall) {
    test::inModuleProcess(GetParam(), [&] {
        Fixture f(GetParam());
        EXPECT_TRUE(f.link.running());
        EXPECT_EQ(f.link.inProcess(), GetParam());
        ASSERT_EQ(f.classes.size(), 11u);
        EXPECT_EQ(f.classes.front(), "Basico");
        ASSERT_EQ(f.link.classEventMasks().size(), 11u);
        EXPECT_EQ(f.link.classEventMasks()[3], 103u);
        ASSERT_EQ(f.engine.logs.size(), 1u);
        EXPECT_EQ(f.engine.logs[0], "init " + std::to_string(f.link.linkNumber()));
        EXPECT_EQ(f.link.engineCallsServed(), 1u);
    });
}

TEST_P(BothModes, RequestsGiveTheSameResultsInBothModes) {
    test::inModuleProcess(GetParam(), [&] {
        Fixture f(GetParam());
        struct Step {
            int kind;
            Bytes payload;
            std::int32_t result;
            std::string text;
        };
        const std::vector<Step> steps = {
            {kind(MessageKind::Create), createPayload(1, "Basico"), HostLink::kDone, ""},
            {kind(MessageKind::Create), createPayload(2, "Falla"), HostLink::kDone, ""},
            {kind(MessageKind::Create), createPayload(3, "Nadie"), HostLink::kRefused,
             "no hay ninguna clase Nadie (QUORLAN_SCRIPT)"},
            {kind(MessageKind::Create), createPayload(3, "ConstructorFalla"),
             HostLink::kScriptFailed, "el constructor no quiso"},
            {kind(MessageKind::Event), eventPayload(1, 2), HostLink::kDone, ""},
            {kind(MessageKind::Event), eventPayload(2, 2), HostLink::kScriptFailed,
             "fallo a proposito"},
            {kind(MessageKind::Event), eventPayload(9, 2), HostLink::kRefused,
             "no existe la instancia"},
            {kind(MessageKind::Destroy), eventPayload(9, 0), HostLink::kDone, ""},
            {kind(MessageKind::Destroy), eventPayload(2, 0), HostLink::kDone, ""},
            {kind(MessageKind::Event), eventPayload(2, 2), HostLink::kRefused,
             "no existe la instancia"},
        };
        for (const Step& step : steps) {
            EXPECT_EQ(f.send(step.kind, step.payload), step.result) << f.error;
            EXPECT_EQ(f.error, step.text);
        }
        EXPECT_EQ(f.engine.logs.back(), "update 1 {\"vida\":3}");

        Bytes extra;
        EXPECT_EQ(f.send(kind(MessageKind::Snapshot), eventPayload(1, 0), &extra), HostLink::kDone);
        cppproto::Reader state(extra.data(), extra.size());
        EXPECT_EQ(state.readStr(), "{\"events\":1}");
    });
}

TEST_P(BothModes, BatchReportsTheFailingEventAtItsPosition) {
    test::inModuleProcess(GetParam(), [&] {
        Fixture f(GetParam());
        ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(1, "Basico")), 0);
        ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(2, "Falla")), 0);
        Bytes extra;
        ASSERT_EQ(f.send(kind(MessageKind::EventBatch), batchPayload({1, 2, 1, 2, 1}), &extra), 0);
        cppproto::Reader in(extra.data(), extra.size());
        ASSERT_EQ(in.readU32(), 1u);
        EXPECT_EQ(in.readU32(), 1u);
        EXPECT_EQ(in.readU32(), 1u);
        EXPECT_EQ(in.readStr(), "fallo a proposito");
        EXPECT_EQ(f.engine.logs.size(), 4u); // init and three updates
    });
}

TEST_P(BothModes, EngineCallsFromAModuleThreadGetNothing) {
    test::inModuleProcess(GetParam(), [&] {
        Fixture f(GetParam());
        ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(1, "Hilo")), 0);
        // The fixture aborts when a refused call hands back an answer.
        EXPECT_EQ(f.send(kind(MessageKind::Event), eventPayload(1, 2)), HostLink::kDone) << f.error;
    });
}

INSTANTIATE_TEST_SUITE_P(HostLink, BothModes, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InProcess" : "Host"; });

TEST(HostLink, HostsThatCannotStartLeaveTheLinkClosed) {
    test::TempDir dir;
    dir.write("QuorlanScriptHost", "no es un programa");
    struct Case {
        std::filesystem::path program;
        std::filesystem::path module;
        std::string error;
    };
    const std::vector<Case> cases = {
        {QUORLAN_SCRIPT_HOST, "", "no hay DLL de scripts de C++ compilada"},
        {QUORLAN_SCRIPT_HOST, dir / "no_existe.so", "no hay DLL de scripts de C++ compilada"},
        {dir / "Falta", QUORLAN_HOST_FIXTURE, "falta Falta junto al ejecutable"},
        {dir / "QuorlanScriptHost", QUORLAN_HOST_FIXTURE,
         "no se pudo arrancar QuorlanScriptHost (error 13)"},
        {"/bin/true", QUORLAN_HOST_FIXTURE, "el proceso de scripts no arranco"},
        {QUORLAN_SCRIPT_HOST, QUORLAN_HOST_FIXTURE_ABI3,
         "no se pudo cargar la DLL de scripts: la DLL se compilo con otra version del SDK: vuelve "
         "a compilar los scripts"},
    };
    for (const Case& c : cases) {
        HostLink link;
        std::string error;
        EXPECT_FALSE(
            link.startHost(c.program, c.module, HostLink::takeLinkNumber(), &error, nullptr, {}));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(link.running());
        EXPECT_EQ(link.hostPid(), 0);
        EXPECT_EQ(link.request(kind(MessageKind::Event), {}, &error, nullptr, 0, {}),
                  HostLink::kNotRunning);
        EXPECT_EQ(error, "el proceso de scripts no esta en marcha");
    }
}

TEST(HostLink, ClassListsOfALoadReplyAreReadLeniently) {
    auto str = [](cppproto::Writer& w, const std::string& text) { w.writeStr(text); };
    struct Case {
        const char* what;
        Bytes extra;
        std::vector<std::string> names;
        std::vector<std::uint32_t> masks;
    };
    std::vector<Case> cases;
    {
        cppproto::Writer w;
        w.writeU32(2);
        str(w, "A");
        str(w, "B");
        w.writeU32(2);
        w.writeI32(5);
        w.writeI32(-1);
        cases.push_back({"whole", w.bytes(), {"A", "B"}, {5, 0xFFFFFFFFu}});
    }
    {
        cppproto::Writer w;
        w.writeU32(1000);
        str(w, "A");
        cases.push_back({"count larger than the names", w.bytes(), {"A"}, {0xFFFFFFFFu}});
    }
    {
        cppproto::Writer w;
        w.writeU32(2);
        str(w, "A");
        w.writeU32(50);
        w.writeU8('x');
        cases.push_back({"a name runs past the end", w.bytes(), {"A"}, {0xFFFFFFFFu}});
    }
    {
        cppproto::Writer w;
        w.writeU32(2);
        str(w, "A");
        str(w, "B");
        w.writeU32(9);
        w.writeU32(3);
        cases.push_back({"masks missing or too many", w.bytes(), {"A", "B"}, {3, 0xFFFFFFFFu}});
    }
    cases.push_back({"nothing", {}, {}, {}});
    for (const Case& c : cases) {
        std::vector<std::string> names{"old"};
        std::vector<std::uint32_t> masks{1, 2, 3};
        readClassLists(c.extra, names, masks);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(masks, c.masks) << c.what;
    }
}

TEST(HostLink, LinkNumbersAreNeverReused) {
    const std::uint32_t a = HostLink::takeLinkNumber();
    const std::uint32_t b = HostLink::takeLinkNumber();
    EXPECT_GT(b, a);
}

TEST(HostLink, EndlessLoopTimesOutAndStopsTheHost) {
    Fixture f(false);
    ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(1, "Bucle")), 0);
    const pid_t pid = f.link.hostPid();
    // 5 ms asked: the host gets the 20 ms floor, the text says 5.
    EXPECT_EQ(f.send(kind(MessageKind::Event), eventPayload(1, 2), nullptr, 5),
              HostLink::kTimedOut);
    EXPECT_EQ(f.error, "tardo mas de 5 ms (bucle infinito?): se corto (script.cpp.TimeoutMs)");
    EXPECT_FALSE(f.link.running());
    EXPECT_EQ(kill(pid, 0), -1); // stopped and reaped
    f.link.close();
    EXPECT_EQ(f.link.hostPid(), 0);
}

TEST(HostLink, AbortInTheHostIsReportedWithItsTextAndCode) {
    Fixture f(false);
    ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(1, "Aborta")), 0);
    EXPECT_EQ(f.send(kind(MessageKind::Event), eventPayload(1, 2)), HostLink::kNotRunning);
    EXPECT_EQ(f.error, "abort() durante un evento [codigo 0x00000003]");
    EXPECT_FALSE(f.link.running());
}

TEST(HostLink, HostKilledFromOutsideGetsTheOutOfMemoryNote) {
    Fixture f(false);
    ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(1, "Basico")), 0);
    // While the update's engine call is served, something else kills the host.
    f.engine.onLog = [&] { test::killChildAndWait(f.link.hostPid()); };
    EXPECT_EQ(f.send(kind(MessageKind::Event), eventPayload(1, 2)), HostLink::kNotRunning);
    EXPECT_EQ(f.error, "el proceso de scripts se cerro (sin memoria: sube "
                       "script.cpp.MemoryLimitMB) [codigo 0xC0000017]");
}

TEST(HostLink, HostEndsWithThePlayerThatStartedIt) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t player = fork();
    if (player == 0) {
        close(report[0]);
        HostLink link;
        std::string error;
        pid_t host = 0;
        if (link.startHost(QUORLAN_SCRIPT_HOST, QUORLAN_HOST_FIXTURE, HostLink::takeLinkNumber(),
                           &error, nullptr, {})) {
            host = link.hostPid();
        }
        if (write(report[1], &host, sizeof(host)) != sizeof(host)) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    close(report[1]);
    pid_t host = 0;
    ASSERT_EQ(read(report[0], &host, sizeof(host)), static_cast<ssize_t>(sizeof(host)));
    close(report[0]);
    ASSERT_GT(host, 0);
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, host, 0));
    ASSERT_GE(watch, 0);
    kill(player, SIGKILL);
    waitpid(player, nullptr, 0);
    // The host's end makes its pidfd readable; nothing else would.
    pollfd ended{watch, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, -1), 1);
    close(watch);
}

TEST(HostLink, ExitStatusesMapToTheDesignsCodes) {
    struct Case {
        int status;
        bool killedByPlayer;
        std::uint32_t code;
        bool outOfMemory;
        bool abortWithoutText;
    };
    auto signaled = [](int signal) { return signal; }; // a wait status of a death by signal
    auto exited = [](int code) { return code << 8; };
    const std::vector<Case> cases = {
        {exited(0), false, 0, false, false},
        {exited(3), false, 3, false, false},
        {exited(4), false, 0xC0000017, true, false},
        {signaled(SIGSEGV), false, 0xC0000005, false, false},
        {signaled(SIGFPE), false, 0xC0000094, false, false},
        {signaled(SIGILL), false, 0xC000001D, false, false},
        {signaled(SIGBUS), false, 0xC0000006, false, false},
        {signaled(SIGTRAP), false, 0x80000003, false, false},
        {signaled(SIGABRT), false, 0xE0000002, false, true},
        {signaled(SIGKILL), false, 0xC0000017, true, false},
        {signaled(SIGKILL), true, 128 + SIGKILL, false, false},
        {signaled(SIGTERM), false, 128 + SIGTERM, false, false},
    };
    for (const Case& c : cases) {
        const HostLink::HostEndText end = HostLink::mapExitStatus(c.status, c.killedByPlayer);
        EXPECT_EQ(end.code, c.code) << c.status;
        EXPECT_EQ(end.outOfMemory, c.outOfMemory) << c.status;
        EXPECT_EQ(end.abortWithoutText, c.abortWithoutText) << c.status;
    }
}

TEST(HostLink, AMessageFromInsideAnEngineCallIsRefused) {
    Fixture f(false);
    ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(1, "Basico")), 0);
    std::int32_t nested = -1;
    std::string nestedError;
    f.engine.onLog = [&] {
        nested = f.link.request(kind(MessageKind::Event), eventPayload(1, 2), &nestedError, nullptr,
                                0, {});
    };
    EXPECT_EQ(f.send(kind(MessageKind::Event), eventPayload(1, 2)), HostLink::kDone);
    EXPECT_EQ(nested, HostLink::kRefused);
    EXPECT_EQ(nestedError, "no se puede enviar un mensaje al proceso de scripts desde una llamada "
                           "al motor (mensaje anidado)");
    f.engine.onLog = nullptr;
    EXPECT_EQ(f.send(kind(MessageKind::Event), eventPayload(1, 2)), HostLink::kDone);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
std::string dataLimitOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max data size", 0) == 0) {
            std::istringstream fields(line.substr(13));
            std::string soft;
            fields >> soft;
            return soft;
        }
    }
    return {};
}

TEST(HostLink, MemoryLimitIsSetAtStartAndChangedBeforeTheNextMessage) {
    ASSERT_TRUE(cppvars::memoryLimitMB.setFromText("100"));
    Fixture f(false);
    cppvars::memoryLimitMB.reset();
    EXPECT_EQ(dataLimitOf(f.link.hostPid()), std::to_string(100ll << 20));
    f.link.setMemoryLimitMB(16); // raised to the 32 MiB floor
    EXPECT_EQ(dataLimitOf(f.link.hostPid()), std::to_string(100ll << 20));
    ASSERT_EQ(f.send(kind(MessageKind::Create), createPayload(1, "Basico")), 0);
    EXPECT_EQ(dataLimitOf(f.link.hostPid()), std::to_string(32ll << 20));
}
#endif

TEST(HostLink, InProcessRefusesWhatOnlyAHostDoes) {
    inCleanProcess([] {
        Fixture f(true);
        EXPECT_EQ(f.send(kind(MessageKind::Describe), {}), HostLink::kRefused);
        EXPECT_EQ(f.error, "no disponible con los scripts en el mismo proceso");
        EXPECT_EQ(f.send(kind(MessageKind::Load), {}), HostLink::kRefused);
        f.link.close();
        EXPECT_FALSE(f.link.inProcess());
        EXPECT_EQ(f.send(kind(MessageKind::Event), eventPayload(1, 2)), HostLink::kNotRunning);
    });
}

TEST(HostLink, InProcessModuleStaysAndAnotherPathIsRefused) {
    inCleanProcess([] {
        {
            Fixture first(true);
            ASSERT_EQ(first.send(kind(MessageKind::Create), createPayload(1, "Basico")), 0);
        }
        // Loaded again from the same path: the module is reused and starts without instances.
        Fixture again(true);
        EXPECT_EQ(again.send(kind(MessageKind::Event), eventPayload(1, 2)), HostLink::kRefused);

        HostLink other;
        std::string error;
        EXPECT_FALSE(other.loadInProcess(QUORLAN_HOST_FIXTURE_MINIMAL, HostLink::takeLinkNumber(),
                                         &error, nullptr, {}));
        EXPECT_EQ(error,
                  std::string("no se pudo cargar la DLL de scripts: ya hay otra DLL de scripts "
                              "cargada en el juego (") +
                      QUORLAN_HOST_FIXTURE + ")");
    });
}

void systemFallsBackToAHost();

TEST(HostLink, InProcessRefusesModulesOfAnotherKind) {
    struct Case {
        const char* module;
        std::string error;
    };
    const std::vector<Case> cases = {
        {QUORLAN_HOST_FIXTURE_ABI3, "no se pudo cargar la DLL de scripts: la DLL se compilo con "
                                    "otra version del SDK: vuelve a exportar el juego"},
        {QUORLAN_HOST_FIXTURE_NO_CALL, "no se pudo cargar la DLL de scripts: la DLL no es de "
                                       "scripts de Quorlan (faltan exportaciones del SDK)"},
    };
    for (const Case& c : cases) {
        inCleanProcess([&] {
            HostLink link;
            std::string error;
            EXPECT_FALSE(
                link.loadInProcess(c.module, HostLink::takeLinkNumber(), &error, nullptr, {}));
            EXPECT_EQ(error, c.error);
            EXPECT_FALSE(link.running());
        });
    }
}

TEST(HostLink, SystemFallsBackToAHostWhenInProcessFails) {
    inCleanProcess([] { systemFallsBackToAHost(); });
}

void systemFallsBackToAHost() {
    CppScriptSystem system;
    auto& impl = system.impl();
    impl.allowInProcess = true;
    impl.modulePath = QUORLAN_HOST_FIXTURE_ABI3;
    impl.hostExe = QUORLAN_SCRIPT_HOST;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(impl.loadModule());
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("[C++] Scripts en el mismo proceso: no se pudo cargar la DLL de "
                           "scripts: la DLL se compilo con otra version del SDK: vuelve a "
                           "exportar el juego (se usa QuorlanScriptHost)\n"),
              std::string::npos)
        << written;
    EXPECT_TRUE(impl.loadFailed);
    ASSERT_EQ(system.errors().size(), 1u);
    EXPECT_EQ(system.errors()[0].text, "no se pudo cargar la DLL de scripts: la DLL se compilo "
                                       "con otra version del SDK: vuelve a compilar los scripts");

    // Allowed but switched off: straight to the host, no line.
    impl.loadFailed = false;
    impl.modulePath = QUORLAN_HOST_FIXTURE;
    ASSERT_TRUE(cppvars::inProcess.setFromText("false"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(impl.loadModule());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    cppvars::inProcess.reset();
    EXPECT_FALSE(system.isInProcess());
    EXPECT_EQ(system.classNames().size(), 11u);
}

} // namespace
} // namespace quorlan::scripting
