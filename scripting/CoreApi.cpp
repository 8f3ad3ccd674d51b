// The core, scene and entity areas of the script API; not built yet, so they register nothing.
#include "scripting/NativeApis.h"

namespace quorlan::scripting::native {

void registerDebugApi(Impl&) {}

void registerCoreApi(Impl&) {}

void registerSceneStreamingApi(Impl&) {}

void registerEntityApi(Impl&) {}

} // namespace quorlan::scripting::native
