// Round trip of one message over the player's channel to a script host (a forked process that
// answers at once), beside a bare futex ping-pong between two processes: the floor any hand-over
// between processes pays. Both report p50 and p99 in microseconds.
#include "scripting/HostChannel.h"

#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using quorlan::scripting::HostEnd;
using quorlan::scripting::HostReply;
using quorlan::scripting::HostWait;
using quorlan::scripting::PlayerEnd;
using quorlan::scripting::SendResult;
using Clock = std::chrono::steady_clock;

void reportPercentiles(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

void channelRoundTrip(benchmark::State& state) {
    static std::uint32_t link = 0;
    const std::string name =
        quorlan::host::makeBlockName(static_cast<std::uint32_t>(getpid()), ++link);
    PlayerEnd player;
    std::string error;
    if (!player.create(name, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        HostEnd host;
        if (!host.open(name, parent)) {
            _exit(1);
        }
        host.announceReady();
        std::vector<std::uint8_t> message;
        while (host.waitForTurn() == HostWait::Turn) {
            const std::int32_t kind = host.takeMessage(message);
            host.reply(0, "");
            if (kind == static_cast<std::int32_t>(quorlan::host::MessageKind::Quit)) {
                break;
            }
        }
        _exit(0);
    }
    player.watchPeer(child);
    while (!player.hostReady() && player.peerAlive()) {
        player.waitHostReady(std::chrono::milliseconds(5));
    }
    player.unlinkName();

    // One event message: instance id, event number and the 72-byte argument record.
    const std::vector<std::uint8_t> payload(80, 0);
    std::vector<double> samples;
    HostReply reply;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const SendResult r =
            player.send(4, payload.data(), payload.size(), {}, std::chrono::seconds(10), reply);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (r != SendResult::Replied) {
            state.SkipWithError("the host did not answer");
            break;
        }
    }
    player.send(5, nullptr, 0, {}, std::chrono::seconds(10), reply);
    waitpid(child, nullptr, 0);
    reportPercentiles(state, samples);
}
BENCHMARK(channelRoundTrip)->Iterations(20000)->UseRealTime();

long futex(std::atomic<std::int32_t>* word, int op, std::int32_t value) {
    return syscall(SYS_futex, reinterpret_cast<int*>(word), op, value, nullptr, nullptr, 0);
}

// Waits until the word holds `wanted`, sleeping on the futex without spinning.
void waitFor(std::atomic<std::int32_t>& word, std::int32_t wanted) {
    for (std::int32_t v; (v = word.load(std::memory_order_acquire)) != wanted;) {
        futex(&word, FUTEX_WAIT, v);
    }
}

void futexPingPong(benchmark::State& state) {
    void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* word = new (shared) std::atomic<std::int32_t>(0);
    const pid_t child = fork();
    if (child == 0) {
        for (;;) {
            waitFor(*word, 1);
            word->store(2, std::memory_order_release);
            futex(word, FUTEX_WAKE, INT_MAX);
        }
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        word->store(1, std::memory_order_release);
        futex(word, FUTEX_WAKE, INT_MAX);
        waitFor(*word, 2);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    munmap(shared, 4096);
    reportPercentiles(state, samples);
}
BENCHMARK(futexPingPong)->Iterations(20000)->UseRealTime();

} // namespace
