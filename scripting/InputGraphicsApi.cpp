// The input, character, graphics, mesh and effects areas of the script API; not built yet, so they
// register nothing.
#include "scripting/NativeApis.h"

namespace quorlan::scripting::native {

void registerCharacterApi(Impl&) {}

void registerInputApi(Impl&) {}

void registerGraphicsApi(Impl&) {}

void registerMeshApi(Impl&) {}

void registerEffectsApi(Impl&) {}

} // namespace quorlan::scripting::native
