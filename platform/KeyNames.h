// Names of keys, pad buttons, pad axes and pad families, and the parser that turns a key name back
// into its code. Saved bindings and input-action files hold these texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorlan::platform {

// "Unknown" for codes without a name.
std::string_view keyName(std::uint16_t key);
// "unknown" above 13.
std::string_view padButtonName(std::uint8_t button);
// "unknown" above 5.
std::string_view padAxisName(std::uint8_t axis);
// "unknown" for 0 and above 4.
std::string_view padKindName(std::uint8_t kind);
// The key code of a name (ASCII case ignored, with the aliases "alt", "esc", "ctrl", "shift",
// "control" and "return"); 0 when not recognised.
std::uint16_t parseKeyName(std::string_view text);

} // namespace quorlan::platform
