// The player's link to the game module: QuorlanScriptHost over the shared block, or the module
// loaded into the player itself. Until a host can be started here the link never runs, and every
// request answers as a link whose host is not running.
#pragma once

#include "scripting/HostChannel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::scripting {

class HostLink {
public:
    // Results of request: 0 done, 1 the script failed, 2 refused, 3 host or module not running,
    // 4 time-out.
    static constexpr std::int32_t kDone = 0;
    static constexpr std::int32_t kScriptFailed = 1;
    static constexpr std::int32_t kRefused = 2;
    static constexpr std::int32_t kNotRunning = 3;
    static constexpr std::int32_t kTimedOut = 4;

    // True while a host or an in-process module serves requests.
    bool running() const { return false; }
    bool inProcess() const { return false; }

    // Sends one message and waits for its reply. A time-out below 1 means script.cpp.TimeoutMs.
    std::int32_t request(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                         std::string* error, std::vector<std::uint8_t>* replyExtra,
                         std::int32_t timeoutMs, const EngineCallHandler& handler);

    // Applies a new memory limit to the running host without restarting it; nothing without one.
    void setMemoryLimitMB(std::int32_t) {}

    // Ends the host or unloads the in-process instances; safe on a closed link.
    void close() {}
};

} // namespace quorlan::scripting
