// WebSocket connections of scripts. Not built yet: no connection is ever opened, so there is
// nothing to close at shutdown.
#pragma once

namespace quorlan::net {

class WebSocket {
public:
    static void shutdownAll(int /*timeLimitMs*/) {}
};

} // namespace quorlan::net
