// Declared in this order at static initialisation; each unregisters itself at exit.
#include "scripting/CppScriptCVars.h"

namespace quorlan::scripting::cppvars {

using cvar::CVarFlag;

cvar::CVar<int> timeoutMs(
    "script.cpp.TimeoutMs", 2000,
    "Tiempo maximo de una llamada a un script de C++ (ms). Mas = bucle infinito: se corta",
    CVarFlag::Saved, 20, 600000);
cvar::CVar<int> memoryLimitMB(
    "script.cpp.MemoryLimitMB", 1024,
    "Memoria maxima del proceso de los scripts de C++ (MB). Al pasarse, las reservas fallan",
    CVarFlag::Saved, 32, 65536);
cvar::CVar<bool> optimize("script.cpp.Optimize", true,
                          "Compilar los scripts de C++ optimizados (-O2)", CVarFlag::Saved);
cvar::CVar<std::string> compiler(
    "script.cpp.Compiler", "",
    "Ruta de clang++.exe o cl.exe (vacio = el incluido con el motor, o clang/Visual Studio del "
    "sistema)",
    CVarFlag::Saved);
cvar::CVar<bool> enabled("script.cpp.Enabled", true, "Ejecutar los scripts de C++ en Play",
                         CVarFlag::Saved);
cvar::CVar<bool> hotReloadKeepState(
    "script.cpp.HotReloadKeepState", true,
    "Recarga en caliente (guardar un .cpp en Play): conservar propiedades y estado "
    "(onBeforeReload/onAfterReload) sin volver a llamar a awake/start",
    CVarFlag::Saved);
cvar::CVar<bool> batchCalls(
    "script.cpp.BatchCalls", true,
    "Enviar los eventos de cada fase (fixedUpdate, colisiones, start/update/lateUpdate) de todos "
    "los scripts en un solo mensaje al proceso (false: un mensaje por script y evento, para "
    "comparar)",
    CVarFlag::Saved);
cvar::CVar<int> maxRestarts(
    "script.cpp.MaxRestarts", 20,
    "Veces que se rearranca el proceso de scripts en una sesion de Play antes de rendirse",
    CVarFlag::Saved, 0, 1000);
cvar::CVar<bool> skipEmptyEvents(
    "script.cpp.SkipEmptyEvents", true,
    "No enviar los eventos que la clase no sobrescribe (update, fixedUpdate, colisiones...): un "
    "update() vacio no cuesta un viaje (false: enviarlos todos, para comparar)",
    CVarFlag::Saved);
cvar::CVar<bool> inProcess(
    "script.cpp.InProcess", true,
    "Juego exportado: cargar la DLL de los scripts en el propio juego, sin QuorlanScriptHost.exe "
    "(sin cambios de contexto; un fallo de hardware de un script cierra el juego). El editor "
    "siempre usa el proceso aparte",
    CVarFlag::Saved);

} // namespace quorlan::scripting::cppvars
