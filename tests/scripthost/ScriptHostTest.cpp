// QuorlanScriptHost as the player sees it: the real program, the fixture module and a block this
// test process creates.
#include "tests/scripthost/HostTestSupport.h"
#include "tests/support/Process.h"

#include "scripting/ScriptHostBlock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::host {
namespace {

using scripting::HostReply;
using scripting::SendResult;
using test::HostProcess;

constexpr int kind(MessageKind k) {
    return static_cast<int>(k);
}

std::string moduleName() {
    return std::filesystem::path(QUORLAN_HOST_FIXTURE).filename().string();
}

std::vector<std::uint8_t> idPayload(std::uint32_t id) {
    cppproto::Writer w;
    w.writeU32(id);
    return w.bytes();
}

struct LoadedHost : HostProcess {
    LoadedHost() {
        EXPECT_TRUE(ready());
        const HostReply reply = load(QUORLAN_HOST_FIXTURE);
        EXPECT_EQ(reply.status, 0) << reply.text;
    }
};

TEST(ScriptHost, WrongCommandLinesEndWithCodeTwo) {
    const auto usage = test::runProcess(QUORLAN_SCRIPT_HOST, {"solo-uno"});
    ASSERT_TRUE(usage.exited);
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err, "Uso: QuorlanScriptHost <bloque> <pid del motor>\n");

    const std::string self = std::to_string(getpid());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"Local\\QuorlanScripts_no_existe", self},
          std::vector<std::string>{"Local\\QuorlanScripts_no_existe", "no-es-un-numero"}}) {
        const auto run = test::runProcess(QUORLAN_SCRIPT_HOST, args);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "");
    }
}

TEST(ScriptHost, LoadListsClassesAndMasksAndInitialisesWithTheLinkNumber) {
    HostProcess host;
    ASSERT_TRUE(host.ready());
    const HostReply reply = host.load(QUORLAN_HOST_FIXTURE);
    ASSERT_EQ(reply.status, 0) << reply.text;
    cppproto::Reader in(reply.extra.data(), reply.extra.size());
    const std::uint32_t count = in.readU32();
    ASSERT_EQ(count, 11u);
    EXPECT_EQ(in.readStr(), "Basico");
    for (std::uint32_t i = 1; i < count; ++i) {
        in.readStr();
    }
    ASSERT_EQ(in.readU32(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(in.readI32(), static_cast<std::int32_t>(100 + i));
    }
    EXPECT_TRUE(in.ok && in.atEnd());
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls()[0].text, "init 77");

    const HostReply again = host.load(QUORLAN_HOST_FIXTURE);
    EXPECT_EQ(again.status, 3);
    EXPECT_EQ(again.text, "ya hay una DLL cargada");
}

TEST(ScriptHost, ModulesThatCannotBeUsedAreRefused) {
    struct Case {
        std::string module;
        std::string text; // the start of the reply's text
    };
    const std::vector<Case> cases = {
        {"/no/existe/game_scripts.so", "no se pudo cargar /no/existe/game_scripts.so ("},
        {QUORLAN_HOST_FIXTURE_ABI3,
         "la DLL se compilo con otra version del SDK: vuelve a compilar los scripts"},
        {QUORLAN_HOST_FIXTURE_NO_CALL,
         "la DLL no es de scripts de Quorlan (faltan exportaciones del SDK)"},
    };
    for (const Case& c : cases) {
        HostProcess host;
        ASSERT_TRUE(host.ready());
        const HostReply reply = host.load(c.module);
        EXPECT_EQ(reply.status, 3) << c.module;
        EXPECT_EQ(reply.text.rfind(c.text, 0), 0u) << reply.text;
    }
}

TEST(ScriptHost, ModuleWithoutOptionalExportsGetsDefaultMasksAndAnswers) {
    HostProcess host;
    ASSERT_TRUE(host.ready());
    const HostReply loaded = host.load(QUORLAN_HOST_FIXTURE_MINIMAL);
    ASSERT_EQ(loaded.status, 0);
    cppproto::Reader in(loaded.extra.data(), loaded.extra.size());
    const std::uint32_t count = in.readU32();
    for (std::uint32_t i = 0; i < count; ++i) {
        in.readStr();
    }
    ASSERT_EQ(in.readU32(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(in.readI32(), -1);
    }
    ASSERT_EQ(host.create(1, "Basico").status, 0);

    cppproto::Writer message;
    message.writeU32(1);
    message.writeStr("hola");
    message.writeStr("{}");
    HostReply reply;
    host.send(kind(MessageKind::Message), message.bytes(), reply);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.text, "");

    host.send(kind(MessageKind::Snapshot), idPayload(1), reply);
    EXPECT_EQ(reply.status, 0);
    cppproto::Reader state(reply.extra.data(), reply.extra.size());
    EXPECT_EQ(state.readStr(), "{}");
}

TEST(ScriptHost, RefusalsNameWhatIsMissingAndTheHostGoesOn) {
    LoadedHost host;
    HostReply reply = host.create(1, "NoExiste");
    EXPECT_EQ(reply.status, 3);
    EXPECT_EQ(reply.text, "no hay ninguna clase NoExiste (QUORLAN_SCRIPT)");
    reply = host.create(1, "ConstructorFalla");
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.text, "el constructor no quiso");
    reply = host.event(9, 2);
    EXPECT_EQ(reply.status, 3);
    EXPECT_EQ(reply.text, "no existe la instancia");
    host.send(kind(MessageKind::Destroy), idPayload(9), reply);
    EXPECT_EQ(reply.status, 0);
    host.send(kind(MessageKind::Snapshot), idPayload(9), reply);
    EXPECT_EQ(reply.status, 0);
    cppproto::Reader state(reply.extra.data(), reply.extra.size());
    EXPECT_EQ(state.readStr(), "{}");
    for (int unknown : {0, 12, 100}) {
        host.send(unknown, {}, reply);
        EXPECT_EQ(reply.status, 3);
        EXPECT_EQ(reply.text, "mensaje desconocido");
    }
    ASSERT_EQ(host.create(1, "Basico").status, 0);
    reply = host.event(1, 2);
    EXPECT_EQ(reply.status, 0);
}

TEST(ScriptHost, ScriptErrorsAndCallbacksCarryTheModulesText) {
    LoadedHost host;
    ASSERT_EQ(host.create(1, "Falla").status, 0);
    HostReply reply = host.event(1, 2);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.text, "fallo a proposito");

    cppproto::Writer callback;
    callback.writeU64(3);
    callback.writeStr("[]");
    host.send(kind(MessageKind::Callback), callback.bytes(), reply);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.text, "callback fallo");
}

struct CrashCase {
    const char* className;
    std::string start;    // the text begins so
    std::string function; // the demangled function the place names ("" for none)
    const char* marker;   // the fixture line that faulted (nullptr: none checked)
    bool callers;         // "llamado desde" lines follow
};

TEST(ScriptHost, FaultsInsideAScriptAreDescribedAndTheHostKeepsServing) {
    const std::vector<CrashCase> cases = {
        {"LeeNulo", "acceso a memoria invalido [0xC0000005] al leer 0x0 (puntero nulo) en ",
         "fixture::readNull(", "LINE-READ", true},
        {"Escribe", "acceso a memoria invalido [0xC0000005] al escribir 0x12345678 en ",
         "fixture::writeFar(", "LINE-WRITE", true},
        {"DivideCero", "division entera por cero [0xC0000094] en ", "fixture::divide(",
         "LINE-DIVIDE", true},
        {"Recursion", "desbordamiento de pila (recursion infinita?) [0xC00000FD] en ",
         "fixture::recurse(", nullptr, false},
        {"Recursion", "desbordamiento de pila (recursion infinita?) [0xC00000FD] en ",
         "fixture::recurse(", nullptr, false},
        {"Lanza",
         "excepcion de C++ sin atrapar [0xE06D7363]: std::runtime_error: se escapa del script", "",
         nullptr, false},
    };
    LoadedHost host;
    ASSERT_EQ(host.create(100, "Basico").status, 0);
    std::uint32_t id = 1;
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_EQ(host.create(id, c.className).status, 0);
        const HostReply reply = host.event(id, 2);
        EXPECT_EQ(reply.status, 2);
        EXPECT_EQ(reply.text.rfind(c.start, 0), 0u) << reply.text;
        if (!c.function.empty()) {
            EXPECT_EQ(reply.text.find(c.start + moduleName() + "+0x"), 0u) << reply.text;
            EXPECT_NE(reply.text.find(" " + c.function), std::string::npos) << reply.text;
        }
        if (c.marker != nullptr) {
            const std::string line = "(fixture.cpp:" + std::to_string(test::fixtureLine(c.marker));
            EXPECT_NE(reply.text.find(line), std::string::npos) << reply.text;
        }
        EXPECT_EQ(reply.text.find("llamado desde") != std::string::npos, c.callers) << reply.text;
        // At most six callers, and none of the host's own.
        std::size_t callers = 0;
        for (std::size_t at = reply.text.find("\n    llamado desde "); at != std::string::npos;
             at = reply.text.find("\n    llamado desde ", at + 1)) {
            ++callers;
            EXPECT_NE(reply.text.compare(at + 19, 17, "QuorlanScriptHost"), 0) << reply.text;
        }
        EXPECT_LE(callers, 6u);
        // The same host goes on serving.
        EXPECT_EQ(host.event(100, 2).status, 0);
        ++id;
    }
}

TEST(ScriptHost, AbortEndsTheHostWithCodeThreeAndItsText) {
    LoadedHost host;
    ASSERT_EQ(host.create(1, "Aborta").status, 0);
    cppproto::Writer w;
    w.writeU32(1);
    w.writeI32(2);
    HostReply reply;
    EXPECT_EQ(host.send(kind(MessageKind::Event), w.bytes(), reply), SendResult::PeerGone);
    const int status = host.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(host.end().crashText(), "abort() durante un evento");
}

TEST(ScriptHost, FaultWhileLoadingEndsTheHostByItsSignalWithTheOperationNamed) {
    HostProcess host;
    ASSERT_TRUE(host.ready());
    cppproto::Writer w;
    w.writeStr(QUORLAN_HOST_FIXTURE_INIT_CRASH);
    w.writeU32(1);
    HostReply reply;
    EXPECT_EQ(host.send(kind(MessageKind::Load), w.bytes(), reply), SendResult::PeerGone);
    const int status = host.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(host.end().crashText(), "acceso a memoria invalido [0xC0000005] durante cargar la "
                                      "DLL (constructores estaticos)");
}

TEST(ScriptHost, EngineCallsFromAModuleThreadAreRefusedAndOwnedUpBeforeTheReply) {
    LoadedHost host;
    ASSERT_EQ(host.create(1, "Hilo").status, 0);
    host.calls().clear();
    const HostReply reply = host.event(1, 2);
    EXPECT_EQ(reply.status, 0) << reply.text;
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls()[0].opcode, 1);
    EXPECT_EQ(host.calls()[0].level, 2);
    EXPECT_EQ(host.calls()[0].text,
              "4 llamadas a la API desde otro hilo (rpc 13, 2): no se enviaron y devolvieron "
              "vacio. La API de Quorlan solo funciona en el hilo de los scripts");
    // Owned up to once.
    host.calls().clear();
    ASSERT_EQ(host.create(2, "Basico").status, 0);
    EXPECT_TRUE(host.calls().empty());
}

TEST(ScriptHost, BatchReportsTheFailingElementAndSkipsItsInstanceAfterwards) {
    LoadedHost host;
    ASSERT_EQ(host.create(1, "Basico").status, 0);
    ASSERT_EQ(host.create(2, "Falla").status, 0);
    ASSERT_EQ(host.create(3, "Basico").status, 0);
    const std::uint32_t ids[] = {1, 2, 3, 2, 1};
    cppproto::Writer w;
    w.writeU32(5);
    for (std::uint32_t id : ids) {
        w.writeU32(id);
        w.writeI32(2);
        cppproto::EventArgs args{};
        w.writeBytes(&args, sizeof(args));
    }
    // A torn sixth element is not run.
    w.writeU32(1);
    host.calls().clear();
    HostReply reply;
    ASSERT_EQ(host.send(kind(MessageKind::EventBatch), w.bytes(), reply), SendResult::Replied);
    EXPECT_EQ(reply.status, 0);
    cppproto::Reader in(reply.extra.data(), reply.extra.size());
    ASSERT_EQ(in.readU32(), 1u);
    EXPECT_EQ(in.readU32(), 1u);
    EXPECT_EQ(in.readU32(), 1u);
    EXPECT_EQ(in.readStr(), "fallo a proposito");
    EXPECT_TRUE(in.ok && in.atEnd());
    // The Basico events log from inside the batch, at positions 1, 3 and 5.
    std::vector<std::int32_t> positions;
    for (const auto& call : host.calls()) {
        positions.push_back(call.batchProgress);
    }
    EXPECT_EQ(positions, (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(host.end().batchProgress(), 0);
}

TEST(ScriptHost, DescriptionsGrowOnceAndNoMore) {
    LoadedHost host;
    auto callback = [&](std::uint64_t id, const std::string& args) {
        cppproto::Writer w;
        w.writeU64(id);
        w.writeStr(args);
        HostReply reply;
        host.send(kind(MessageKind::Callback), w.bytes(), reply);
        return reply.status;
    };
    ASSERT_EQ(callback(1, "70000"), 0);
    HostReply reply;
    host.send(kind(MessageKind::Describe), {}, reply);
    ASSERT_EQ(reply.status, 0) << reply.text;
    cppproto::Reader in(reply.extra.data(), reply.extra.size());
    EXPECT_EQ(in.readStr(), std::string(70000, 'd'));

    ASSERT_EQ(callback(2, ""), 0);
    host.send(kind(MessageKind::Describe), {}, reply);
    EXPECT_EQ(reply.status, 3);
    EXPECT_EQ(reply.text, "descripcion demasiado grande");
}

TEST(ScriptHost, SnapshotsTravelAndOneTooLargeForTheBlockIsRefused) {
    LoadedHost host;
    ASSERT_EQ(host.create(1, "Basico").status, 0);
    ASSERT_EQ(host.event(1, 2).status, 0);
    HostReply reply;
    host.send(kind(MessageKind::Snapshot), idPayload(1), reply);
    ASSERT_EQ(reply.status, 0);
    cppproto::Reader in(reply.extra.data(), reply.extra.size());
    EXPECT_EQ(in.readStr(), "{\"events\":1}");

    cppproto::Writer big;
    big.writeU64(4);
    big.writeStr(std::to_string(cppproto::kChannelPayloadBytes));
    host.send(kind(MessageKind::Callback), big.bytes(), reply);
    host.send(kind(MessageKind::Snapshot), idPayload(1), reply);
    EXPECT_EQ(reply.status, 3);
    EXPECT_EQ(reply.text, "respuesta demasiado grande");
    EXPECT_TRUE(reply.extra.empty());
    // Still serving.
    EXPECT_EQ(host.event(1, 2).status, 0);
}

TEST(ScriptHost, QuitIsAnsweredAndEndsTheHost) {
    LoadedHost host;
    HostReply reply;
    ASSERT_EQ(host.send(kind(MessageKind::Quit), {}, reply), SendResult::Replied);
    EXPECT_EQ(reply.status, 0);
    const int status = host.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ScriptHost, EndsWhenThePlayerEnds) {
    // A stand-in player: a child that waits until this process closes its pipe.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t player = fork();
    if (player == 0) {
        close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(gate[0]);
    HostProcess host(player);
    ASSERT_TRUE(host.ready());
    const auto killed = std::chrono::steady_clock::now();
    kill(player, SIGKILL);
    waitpid(player, nullptr, 0);
    const int status = host.wait();
    const auto took = std::chrono::steady_clock::now() - killed;
    close(gate[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::printf("the host ended %lld ms after the player\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

} // namespace
} // namespace quorlan::host
