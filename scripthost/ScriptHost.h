// QuorlanScriptHost: runs the game module in a process of its own for the player. It attaches to
// the block named on its command line, loads the module when asked, and serves the player's
// messages one at a time on its main thread; engine calls of the module travel back to the
// player inside the message that caused them.
#pragma once

#include <cstdint>

namespace quorlan::host {

inline constexpr const char* kUsage = "Uso: QuorlanScriptHost <bloque> <pid del motor>\n";

// The program: 0 after quit or when the player has gone, 2 for a bad command line or a block it
// cannot open, 3 from a last-resort handler.
int hostMain(int argc, char** argv);

// The module's engine-call entry: sends the call to the player from the script thread; from any
// other thread it sends nothing, answers empty and is reported with the next reply.
std::uint32_t rpc(std::int32_t opcode, const std::uint8_t* data, std::uint32_t length,
                  const std::uint8_t** reply);

} // namespace quorlan::host
