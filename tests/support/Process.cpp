#include "tests/support/Process.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quorlan::test {

namespace {

struct Spawned {
    TempDir capture;
    pid_t pid = -1;
    int error = 0;
};

void spawn(Spawned& child, const std::filesystem::path& program,
           const std::vector<std::string>& args, const std::vector<EnvChange>& env) {
    std::string outPath = (child.capture / "out").string();
    std::string errPath = (child.capture / "err").string();

    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool changed = false;
        for (const EnvChange& change : env) {
            changed = changed || change.first == name;
        }
        if (!changed) {
            envText.push_back(std::move(text));
        }
    }
    for (const EnvChange& change : env) {
        if (change.second) {
            envText.push_back(change.first + "=" + *change.second);
        }
    }
    std::vector<char*> envp;
    for (std::string& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argText) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    child.error =
        posix_spawn(&child.pid, argText[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
}

void collect(Spawned& child, int status, ProcessResult& result) {
    result.started = true;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
    result.out = TempDir::read(child.capture / "out");
    result.err = TempDir::read(child.capture / "err");
}

} // namespace

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<EnvChange>& env) {
    ProcessResult result;
    Spawned child;
    spawn(child, program, args, env);
    if (child.error != 0) {
        result.err = std::strerror(child.error);
        return result;
    }
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    collect(child, status, result);
    return result;
}

SignalledResult runProcessUntil(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::vector<EnvChange>& env,
                                const std::function<bool()>& ready, int signal,
                                std::chrono::seconds limit) {
    SignalledResult result;
    Spawned child;
    spawn(child, program, args, env);
    if (child.error != 0) {
        result.process.err = std::strerror(child.error);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return result;
        }
        if (!result.signalSent) {
            bool expired = std::chrono::steady_clock::now() >= deadline;
            if (expired || ready()) {
                result.timedOut = expired;
                kill(child.pid, signal);
                result.signalSent = true;
            }
        }
        // Polling the child's files; nothing here decides the outcome by how long it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    collect(child, status, result.process);
    return result;
}

} // namespace quorlan::test
