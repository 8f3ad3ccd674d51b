// The visual-script runtime's registration; not built yet, so it registers nothing.
#include "scripting/NativeApis.h"

namespace quorlan::scripting::native {

void registerVisualScriptRuntime(Impl&) {}

} // namespace quorlan::scripting::native
