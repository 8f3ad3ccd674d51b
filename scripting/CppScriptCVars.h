// The "script.cpp." console variables of the C++ script runtime, all saved in CVars.json. Readers
// take the current value each time they need it, so a change applies at the next use.
#pragma once

#include "core/CVar.h"

#include <string>

namespace quorlan::scripting::cppvars {

extern cvar::CVar<int> timeoutMs;
extern cvar::CVar<int> memoryLimitMB;
extern cvar::CVar<bool> optimize;
extern cvar::CVar<std::string> compiler;
extern cvar::CVar<bool> enabled;
extern cvar::CVar<bool> hotReloadKeepState;
extern cvar::CVar<bool> batchCalls;
extern cvar::CVar<int> maxRestarts;
extern cvar::CVar<bool> skipEmptyEvents;
extern cvar::CVar<bool> inProcess;

} // namespace quorlan::scripting::cppvars
