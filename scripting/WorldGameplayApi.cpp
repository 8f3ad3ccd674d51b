// The environment, world, gameplay and data pack areas of the script API; not built yet, so they
// register nothing.
#include "scripting/NativeApis.h"

namespace quorlan::scripting::native {

void registerEnvironmentApi(Impl&) {}

void registerWorldApi(Impl&) {}

void registerGameplayApi(Impl&) {}

void registerDataPackApi(Impl&) {}

} // namespace quorlan::scripting::native
