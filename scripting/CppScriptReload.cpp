// Hot reload: the running module goes, each live instance's properties and state kept for the
// rebuilt module, which the next synchronisation loads and restores without awake or start.
#include "scripting/CppScriptCVars.h"
#include "scripting/detail/CppScriptSystemImpl.h"

#include <cstdio>

namespace quorlan::scripting {
namespace {

constexpr const char* kTestClass = "QuorlanTests";
constexpr const char* kTestReason =
    "prueba cortada: se recargaron los scripts en caliente y su corrutina (co_await) no "
    "sobrevive al cambio de DLL; vuelve a ejecutar las pruebas";
constexpr const char* kCoroutineWarning =
    "[C++] Aviso: la recarga en caliente no conserva las corrutinas vivas (co_await): se "
    "detuvieron con la DLL anterior y la instancia nueva empieza sin ellas. Vuelve a lanzarlas "
    "en onAfterReload() (guarda su progreso en onBeforeReload) o pon "
    "script.cpp.HotReloadKeepState en false para reiniciar los scripts con awake()/start().\n";
constexpr const char* kTestsWarning =
    "[C++] Aviso: habia pruebas (QuorlanTests) a medias: se dieron por fallidas al recargar. "
    "Vuelve a ejecutarlas (Stop y Play) con los scripts ya recargados.\n";

constexpr std::int32_t kindOf(host::MessageKind kind) {
    return static_cast<std::int32_t>(kind);
}

} // namespace

void CppScriptSystem::hotReload() {
    Impl& s = *impl_;
    if (!s.playing) {
        return;
    }
    s.reloadStates.clear();

    std::vector<std::uint32_t> ids;
    for (const auto& [entity, record] : s.instances) {
        ids.push_back(entity);
    }
    bool anyLive = false;
    std::vector<std::uint32_t> tests;
    for (std::uint32_t entity : ids) {
        if (!s.hostAlive()) {
            break;
        }
        const auto it = s.instances.find(entity);
        if (it != s.instances.end() && it->second.created && s.excluded.count(entity) == 0) {
            anyLive = true;
            if (it->second.className == kTestClass) {
                tests.push_back(entity);
            }
        }
    }

    bool testsFailed = false;
    if (!tests.empty() && s.failRunningTests(kTestReason)) {
        testsFailed = true;
        for (std::uint32_t entity : tests) {
            const auto it = s.instances.find(entity);
            if (it == s.instances.end() || !it->second.created || !s.hostAlive()) {
                continue;
            }
            cppproto::Writer destroy;
            destroy.writeU32(it->second.id);
            s.request(kindOf(host::MessageKind::Destroy), destroy.bytes(), nullptr, nullptr);
            if (const auto again = s.instances.find(entity); again != s.instances.end()) {
                again->second.created = false;
                s.reloadStates[entity] = ReloadState{"{}", true, again->second.active};
            }
        }
    }

    int snapshots = 0;
    if (cppvars::hotReloadKeepState.value() && s.hostAlive()) {
        for (std::uint32_t entity : ids) {
            if (!s.hostAlive()) {
                break;
            }
            const auto it = s.instances.find(entity);
            if (it == s.instances.end() || !it->second.created || s.excluded.count(entity) != 0) {
                continue;
            }
            const InstanceRecord record = it->second;
            cppproto::Writer message;
            message.writeU32(record.id);
            std::string text;
            std::vector<std::uint8_t> extra;
            const std::int32_t result =
                s.request(kindOf(host::MessageKind::Snapshot), message.bytes(), &text, &extra);
            std::string state = "{}";
            if (!extra.empty()) {
                cppproto::Reader in(extra.data(), extra.size());
                state = in.readStr();
            }
            if (result != HostLink::kDone) {
                s.reportError("", 0,
                              record.className + " (" + s.entityName(entity) +
                                  "): recarga sin su estado: " + text);
            }
            s.reloadStates[entity] = ReloadState{state, record.started, record.active};
            ++snapshots;
        }
    }
    if (cppvars::hotReloadKeepState.value() && s.hostAlive()) {
        s.request(kindOf(host::MessageKind::Quit), {}, nullptr, nullptr);
    }

    s.unloadModule();
    s.loadFailed = false;
    s.excluded.clear();
    ++s.reloads;
    std::printf("[C++] Scripts recargados en caliente (%d con su estado)\n", snapshots);
    std::fflush(stdout);
    if (anyLive && !s.coroutineWarned) {
        s.coroutineWarned = true;
        std::fputs(kCoroutineWarning, stderr);
    }
    if (testsFailed) {
        std::fputs(kTestsWarning, stderr);
    }
    std::fflush(stderr);
}

} // namespace quorlan::scripting
