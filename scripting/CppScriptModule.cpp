// Bringing the game module up for a Play: in the player's own process when the game allows it,
// else in QuorlanScriptHost.
#include "scripting/CppScriptCVars.h"
#include "scripting/detail/CppScriptSystemImpl.h"

#include <cstdio>

namespace quorlan::scripting {

bool CppScriptSystem::Impl::loadModule() {
    const EngineCallHandler engine = handler();
    const std::u8string hostName = hostExe.filename().u8string();
    if (allowInProcess && cppvars::inProcess.value()) {
        std::string error;
        if (link.loadInProcess(modulePath, HostLink::takeLinkNumber(), &error, &classNames,
                               engine)) {
            return true;
        }
        const std::string line = "[C++] Scripts en el mismo proceso: " + error + " (se usa " +
                                 std::string(hostName.begin(), hostName.end()) + ")\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    std::string error;
    if (link.startHost(hostExe, modulePath, HostLink::takeLinkNumber(), &error, &classNames,
                       engine)) {
        return true;
    }
    reportError("", 0, error);
    loadFailed = true;
    return false;
}

} // namespace quorlan::scripting
