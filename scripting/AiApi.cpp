// The AI area of the script API; not built yet, so it registers nothing.
#include "scripting/NativeApis.h"

namespace quorlan::scripting::native {

void registerAiApi(Impl&) {}

} // namespace quorlan::scripting::native
