// The "physics." console variables, saved in CVars.json. Readers take the current value at the
// point of use, so a change from the console applies at once.
#pragma once

#include "core/CVar.h"

namespace quorlan::physics::cvars {

extern cvar::CVar<bool> asyncMesh;
extern cvar::CVar<int> asyncMeshMinTriangles;
extern cvar::CVar<int> asyncMeshMaxWaitFrames;
extern cvar::CVar<bool> asyncTerrain;
extern cvar::CVar<float> asyncTerrainBudgetMs;
extern cvar::CVar<int> asyncTerrainMaxWaitFrames;
extern cvar::CVar<bool> deferMeshLoad;
extern cvar::CVar<bool> incrementalEditSync;
extern cvar::CVar<int> editSyncChecksPerFrame;
extern cvar::CVar<int> deferMeshMaxFrames;

} // namespace quorlan::physics::cvars
