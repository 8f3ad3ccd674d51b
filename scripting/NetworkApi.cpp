// The networking, HTTP, WebSocket, Steam and video areas of the script API; not built yet, so they
// register nothing.
#include "scripting/NativeApis.h"

namespace quorlan::scripting::native {

void registerNetworkApi(Impl&) {}

void registerHttpApi(Impl&) {}

void registerWebSocketApi(Impl&) {}

void registerSteamApi(Impl&) {}

void registerVideoApi(Impl&) {}

} // namespace quorlan::scripting::native
