#include "scripting/NativeApis.h"

#include <array>

namespace quorlan::scripting::native {

namespace {

constexpr std::array<NativeApiRegistration, 22> kRegistrations{{
    {"registerDebugApi", registerDebugApi},
    {"registerCoreApi", registerCoreApi},
    {"registerSceneStreamingApi", registerSceneStreamingApi},
    {"registerConsole", registerConsole},
    {"registerEntityApi", registerEntityApi},
    {"registerCharacterApi", registerCharacterApi},
    {"registerInputApi", registerInputApi},
    {"registerNetworkApi", registerNetworkApi},
    {"registerHttpApi", registerHttpApi},
    {"registerWebSocketApi", registerWebSocketApi},
    {"registerEnvironmentApi", registerEnvironmentApi},
    {"registerGraphicsApi", registerGraphicsApi},
    {"registerMeshApi", registerMeshApi},
    {"registerEffectsApi", registerEffectsApi},
    {"registerWorldApi", registerWorldApi},
    {"registerGameplayApi", registerGameplayApi},
    {"registerDataPackApi", registerDataPackApi},
    {"registerSteamApi", registerSteamApi},
    {"registerTestApi", registerTestApi},
    {"registerVisualScriptRuntime", registerVisualScriptRuntime},
    {"registerAiApi", registerAiApi},
    {"registerVideoApi", registerVideoApi},
}};

} // namespace

std::span<const NativeApiRegistration> nativeApiRegistrations() {
    return kRegistrations;
}

void registerNativeApis(Impl& impl) {
    for (const NativeApiRegistration& registration : kRegistrations) {
        registration.registrar(impl);
    }
}

} // namespace quorlan::scripting::native
