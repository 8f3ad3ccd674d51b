// Runs the real QuorlanScriptHost against a block this test process creates, and reads the
// fixture module's source for the lines that crash reports must name.
#pragma once

#include "scripting/HostChannel.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorlan::test {

// The line of the fixture source that holds `marker`; 0 when none does.
int fixtureLine(const std::string& marker);

// An engine call as the fixture makes it: the opcode, and for a log call its level and text.
struct SeenCall {
    std::int32_t opcode = 0;
    std::int32_t level = 0;
    std::string text;
    std::int32_t batchProgress = 0;
};

class HostProcess {
public:
    // Starts the host for a fresh block; `playerPid` is the process it watches (this one when 0).
    explicit HostProcess(pid_t playerPid = 0);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    scripting::PlayerEnd& end() { return end_; }

    // One message; engine calls are recorded in calls(). Waits up to 60 s.
    scripting::SendResult send(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                               scripting::HostReply& reply);
    scripting::HostReply load(const std::string& module);
    scripting::HostReply create(std::uint32_t id, const std::string& className,
                                const std::string& properties = "{}");
    scripting::HostReply event(std::uint32_t id, std::int32_t number);

    std::vector<SeenCall>& calls() { return calls_; }
    // Blocks until the host ends: its wait status.
    int wait();

private:
    scripting::PlayerEnd end_;
    pid_t pid_ = -1;
    bool ready_ = false;
    bool reaped_ = false;
    int status_ = 0;
    std::vector<SeenCall> calls_;
};

} // namespace quorlan::test
