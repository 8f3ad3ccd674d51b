// Runs a program as a child process for tests that need a real process: its exit code or the
// signal that ended it, and what it wrote on standard output and error.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlan::test {

struct ProcessResult {
    bool started = false;
    bool exited = false; // ended through exit; `exitCode` holds its status
    int exitCode = -1;
    bool signaled = false; // ended by a signal; `signal` holds it
    int signal = 0;
    std::string out;
    std::string err;
};

// One change to the child's environment: a value sets the variable, std::nullopt removes it.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Starts `program` with `args` (argv[0] is the program path), the current environment with
// `env` applied and standard input from /dev/null, and waits for it to end.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<EnvChange>& env = {});

// As runProcess, but polls `ready` while the child runs and sends it `signal` once `ready`
// answers true (or once `limit` has passed, so a child that never gets ready cannot hang the
// test; `timedOut` then says so). A child that ends by itself is simply waited for.
struct SignalledResult {
    ProcessResult process;
    bool signalSent = false;
    bool timedOut = false;
};
SignalledResult runProcessUntil(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::vector<EnvChange>& env,
                                const std::function<bool()>& ready, int signal,
                                std::chrono::seconds limit = std::chrono::seconds(120));

} // namespace quorlan::test
