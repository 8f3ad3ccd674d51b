// The developer console and the test API; not built yet, so they install nothing and the script
// system answers with its fallback texts.
#include "scripting/NativeApis.h"

namespace quorlan::scripting::native {

void registerConsole(Impl&) {}

void registerTestApi(Impl&) {}

} // namespace quorlan::scripting::native
