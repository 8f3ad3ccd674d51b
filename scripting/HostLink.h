// The player's link to the game module: QuorlanScriptHost over the shared block (mode 0), or the
// module loaded into the player itself (mode 1). Both answer requests with the same result codes.
#pragma once

#include "scripting/HostChannel.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::scripting {

// The class list of a load reply: u32 count and that many str names, then u32 count and event
// masks. Read leniently (the host writes it): names stop at the first that does not fit, and
// every class whose mask is missing gets all bits.
void readClassLists(const std::vector<std::uint8_t>& extra, std::vector<std::string>& names,
                    std::vector<std::uint32_t>& masks);

class HostLink {
public:
    // Results of request: 0 done, 1 the script failed, 2 refused, 3 host or module not running,
    // 4 time-out.
    static constexpr std::int32_t kDone = 0;
    static constexpr std::int32_t kScriptFailed = 1;
    static constexpr std::int32_t kRefused = 2;
    static constexpr std::int32_t kNotRunning = 3;
    static constexpr std::int32_t kTimedOut = 4;

    // How long a host may take to attach, and the least time-out of the load message.
    static constexpr std::chrono::seconds kStartLimit{10};
    static constexpr std::int32_t kLoadTimeoutFloorMs = 30000;
    static constexpr std::int32_t kTimeoutFloorMs = 20;

    HostLink() = default;
    ~HostLink();
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // The next link number of the process (from 1); every attempt to open a link takes one.
    static std::uint32_t takeLinkNumber();

    // True while a host or an in-process module serves requests.
    bool running() const;
    bool inProcess() const { return mode_ == 1; }

    // Starts QuorlanScriptHost for the module and loads it (the engine calls of the module's
    // initialisation go to `handler`). False with the reason; the link is then closed.
    bool startHost(const std::filesystem::path& hostProgram, const std::filesystem::path& module,
                   std::uint32_t linkNumber, std::string* error,
                   std::vector<std::string>* classNames, const EngineCallHandler& handler);

    // Loads the module into this process (it then stays loaded until the process ends) and
    // initialises it with `linkNumber`. False with the reason; the link is then closed.
    bool loadInProcess(const std::filesystem::path& module, std::uint32_t linkNumber,
                       std::string* error, std::vector<std::string>* classNames,
                       const EngineCallHandler& handler);

    // Sends one message and waits for its reply. A time-out below 1 means script.cpp.TimeoutMs
    // (no time-out applies in process).
    std::int32_t request(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                         std::string* error, std::vector<std::uint8_t>* replyExtra,
                         std::int32_t timeoutMs, const EngineCallHandler& handler);

    // Records a new memory limit for the running host; any thread may call it. The thread that
    // owns the link applies it before its next message (applyPendingMemoryLimit).
    void setMemoryLimitMB(std::int32_t megabytes);
    void applyPendingMemoryLimit();

    // Ends the host or unloads the in-process instances; safe on a closed link.
    void close();

    std::uint32_t linkNumber() const { return linkNumber_; }
    std::uint64_t engineCallsServed() const;
    std::uint64_t requestsSent() const { return requestsSent_; }
    const std::vector<std::uint32_t>& classEventMasks() const { return classEventMasks_; }
    // The host process (0 when none); its process group has the same number.
    pid_t hostPid() const { return pid_; }
    // The batch event the host was running last (1-based), 0 at rest or without a host.
    std::int32_t batchProgress() const { return end_.batchProgress(); }

    // Exceptions and exit statuses of a lost host, as the player reports them.
    struct HostEndText {
        std::uint32_t code = 0;
        bool outOfMemory = false;
        bool abortWithoutText = false;
    };
    // Maps a wait status of the host to the design's codes (see HostLink.cpp).
    static HostEndText mapExitStatus(int waitStatus, bool killedByPlayer);

private:
    bool spawnHost(const std::filesystem::path& hostProgram, const std::filesystem::path& module,
                   const std::string& blockName, std::string* error);
    void killHost();
    // Reaps the host once it ended; the status stays for the texts.
    bool reap(bool wait);
    std::string lostHostText();
    std::int32_t requestInProcess(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                                  std::string* error, std::vector<std::uint8_t>* replyExtra,
                                  const EngineCallHandler& handler);

    PlayerEnd end_;
    pid_t pid_ = 0;
    bool reaped_ = false;
    int waitStatus_ = 0;
    bool killedByPlayer_ = false;
    std::uint32_t linkNumber_ = 0;
    std::uint64_t requestsSent_ = 0;
    std::uint64_t inProcessCalls_ = 0;
    std::vector<std::uint32_t> classEventMasks_;
    std::uint8_t mode_ = 0;
    bool inRequest_ = false;
    std::atomic<std::int32_t> pendingMemoryLimitMB_{0};
};

} // namespace quorlan::scripting
