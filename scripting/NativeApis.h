// The registration functions of the native API areas. The script system calls them once, in the
// fixed order of nativeApiRegistrations(): hooks of one list run in registration order and a name
// registered again replaces its entry in place, so the order is part of the behaviour. An area
// whose functions are not built yet registers nothing.
#pragma once

#include "scripting/ScriptSystem.h"

#include <span>

namespace quorlan::scripting::native {

using Impl = ScriptSystem::Impl;

// Core, scene and entities.
void registerDebugApi(Impl& impl);
void registerCoreApi(Impl& impl);
void registerSceneStreamingApi(Impl& impl);
void registerEntityApi(Impl& impl);
// Input, characters, graphics, meshes and effects.
void registerCharacterApi(Impl& impl);
void registerInputApi(Impl& impl);
void registerGraphicsApi(Impl& impl);
void registerMeshApi(Impl& impl);
void registerEffectsApi(Impl& impl);
// Environment, UI, world, gameplay and data packs.
void registerEnvironmentApi(Impl& impl);
void registerWorldApi(Impl& impl);
void registerGameplayApi(Impl& impl);
void registerDataPackApi(Impl& impl);
// Networking, HTTP, WebSocket, Steam and video.
void registerNetworkApi(Impl& impl);
void registerHttpApi(Impl& impl);
void registerWebSocketApi(Impl& impl);
void registerSteamApi(Impl& impl);
void registerVideoApi(Impl& impl);
// Console and tests.
void registerConsole(Impl& impl);
void registerTestApi(Impl& impl);
// Visual scripts and AI.
void registerVisualScriptRuntime(Impl& impl);
void registerAiApi(Impl& impl);

struct NativeApiRegistration {
    const char* name;
    void (*registrar)(Impl&);
};

// The 22 areas in the order they register.
std::span<const NativeApiRegistration> nativeApiRegistrations();
void registerNativeApis(Impl& impl);

} // namespace quorlan::scripting::native
