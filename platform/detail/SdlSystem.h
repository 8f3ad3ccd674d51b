// Starting and stopping SDL's subsystems with the engine's hints in place. Every user of SDL in
// the platform layer goes through here, so the hints are set before SDL reads them.
#pragma once

#include <cstdint>
#include <string>

namespace quorlan::platform::detail {

enum class SdlPart : std::uint8_t { Video, GameController };

// false, with SDL's reason in `error` when given, when the part cannot start.
bool startSdl(SdlPart part, std::string* error = nullptr);
// Balances one successful startSdl.
void stopSdl(SdlPart part);

} // namespace quorlan::platform::detail
