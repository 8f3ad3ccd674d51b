#include "core/Jobs.h"

#include "core/CVarRegistry.h"
#include "tests/support/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorlan::jobs {
namespace {

std::mutex gLinesMutex;
std::vector<std::string> gLines;

void collectLine(std::string_view line, int kind) {
    std::lock_guard lock(gLinesMutex);
    gLines.push_back(std::to_string(kind) + " " + std::string(line));
}

std::vector<std::string> takeLines() {
    std::lock_guard lock(gLinesMutex);
    return std::exchange(gLines, {});
}

// Holds one worker busy until released, without any sleeping: the job signals that it runs and
// then waits for the test.
class Gate {
public:
    Counter block() {
        Counter counter = submit([this] {
            started_.set_value();
            release_.get_future().wait();
        });
        started_.get_future().wait();
        return counter;
    }
    void open() { release_.set_value(); }

private:
    std::promise<void> started_;
    std::promise<void> release_;
};

class Jobs : public testing::Test {
protected:
    void SetUp() override {
        shutdown();
        takeLines();
        setMessageHook(collectLine);
    }
    void TearDown() override {
        setMessageHook(nullptr);
        cvar::CVarRegistry::instance().set("jobs.Threads", "-1");
        cvar::CVarRegistry::instance().set("stream.IoThreads", "-1");
        shutdown();
    }

    test::ScopedEnv noEnvOverride_{"QUORLAN_JOB_THREADS", std::nullopt};
};

TEST(JobThreadCounts, FollowHardwareSettingsAndEnvironment) {
    struct Case {
        const char* name;
        unsigned hw;
        int jobsThreads;
        const char* env;
        int ioThreads;
        int workers;
        int io;
    };
    const Case cases[] = {
        {"16 threads automatic", 16, -1, nullptr, -1, 14, 2},
        {"64 threads capped at 16", 64, -1, nullptr, -1, 16, 2},
        {"2 threads give 1", 2, -1, nullptr, -1, 1, 1},
        {"unknown hardware counts as 1", 0, -1, nullptr, -1, 1, 1},
        {"8 threads: disk 2", 8, -1, nullptr, -1, 6, 2},
        {"4 threads: disk 1", 4, -1, nullptr, -1, 2, 1},
        {"jobs.Threads 3", 8, 3, nullptr, -1, 3, 2},
        {"jobs.Threads 0 leaves both inline", 8, 0, nullptr, -1, 0, 0},
        {"jobs.Threads 0 with disk threads asked", 8, 0, nullptr, 3, 0, 3},
        {"stream.IoThreads capped at 8", 8, -1, nullptr, 20, 6, 8},
        {"env replaces the variable", 8, 3, "5", -1, 5, 2},
        {"env abc counts as 0", 8, 3, "abc", -1, 0, 0},
        {"env -3 is automatic", 16, 3, "-3", -1, 14, 2},
        {"env 100 gives 64", 8, -1, "100", -1, 64, 2},
        {"env huge clamps", 8, -1, "99999999999999999999", -1, 64, 2},
        {"empty env is unset", 8, 3, "", -1, 3, 2},
    };
    for (const Case& c : cases) {
        ThreadCounts counts = threadCounts(c.hw, c.jobsThreads, c.env, c.ioThreads);
        EXPECT_EQ(counts.workers, c.workers) << c.name;
        EXPECT_EQ(counts.io, c.io) << c.name;
    }
}

TEST_F(Jobs, SubmittedJobsRunAndComplete) {
    std::atomic<int> sum{0};
    Counter counter = submit([&] { sum += 1; });
    for (int i = 2; i <= 100; ++i) {
        EXPECT_EQ(submit([&, i] { sum += i; }, counter), counter);
    }
    wait(counter);
    EXPECT_TRUE(counter->complete());
    EXPECT_EQ(sum.load(), 5050);
    Counter io = submitIo([&] { sum += 1; }, 2, "lectura");
    wait(io);
    EXPECT_EQ(sum.load(), 5051);
    wait(nullptr);
}

TEST_F(Jobs, FirstExceptionWinsAndWaitRethrowsIt) {
    setWorkerThreads(1);
    Gate gate;
    Counter blocker = gate.block();
    // With the only worker held, this thread runs both jobs itself while waiting, in queue order.
    Counter counter = submit([] { throw std::runtime_error("primero"); }, nullptr, 1, "carga");
    submit([] { throw std::runtime_error("segundo"); }, counter, 1, "carga");
    std::uint64_t before = stats().exceptions;
    for (int round = 0; round < 2; ++round) {
        try {
            wait(counter);
            ADD_FAILURE() << "wait did not rethrow";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "primero");
        }
    }
    gate.open();
    wait(blocker);
    EXPECT_EQ(stats().exceptions - before, 2u);
    EXPECT_EQ(takeLines(),
              (std::vector<std::string>{"0 [Jobs] La tarea 'carga' lanzo una excepcion: primero",
                                        "0 [Jobs] La tarea 'carga' lanzo una excepcion: segundo"}));
}

TEST_F(Jobs, ExceptionTextsNameThePoolAndTheJob) {
    Counter disk = submitIo([] { throw std::logic_error("sin archivo"); });
    EXPECT_THROW(wait(disk), std::logic_error);
    Counter odd = submit([] { throw 42; }, nullptr, 1, "rara");
    EXPECT_THROW(wait(odd), int);
    Counter named = submitIo([] { throw std::runtime_error("x"); }, 1, "Scene.loadAsync");
    EXPECT_THROW(wait(named), std::runtime_error);
    EXPECT_EQ(takeLines(),
              (std::vector<std::string>{
                  "0 [Jobs] La tarea 'sin nombre' (disco) lanzo una excepcion: sin archivo",
                  "0 [Jobs] La tarea 'rara' lanzo una excepcion: excepcion desconocida (no deriva "
                  "de std::exception)",
                  "0 [Jobs] La tarea 'Scene.loadAsync' (disco) lanzo una excepcion: x"}));
}

TEST_F(Jobs, HigherPriorityRunsFirstAndEqualOnesInOrder) {
    setWorkerThreads(1);
    Gate gate;
    Counter blocker = gate.block();
    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> allRan;
    auto add = [&](int priority, const char* name) {
        submit(
            [&, name] {
                std::lock_guard lock(mutex);
                order.push_back(name);
                if (order.size() == 5) {
                    allRan.set_value();
                }
            },
            nullptr, priority);
    };
    add(2, "p2");
    add(1, "p1");
    add(7, "p7");
    add(-1, "p-1");
    add(0, "p0");
    gate.open();
    // Not jobs::wait, which would run queued jobs here: the one worker alone picks the order.
    allRan.get_future().wait();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"p0", "p1", "p7", "p-1", "p2"}));
}

TEST_F(Jobs, WaitRunsOnlyItsOwnJobs) {
    setWorkerThreads(1);
    Gate gate;
    Counter blocker = gate.block();
    std::atomic<bool> otherRan{false};
    std::thread::id ownRanOn;
    Counter other = submit([&] { otherRan = true; });
    Counter own = submit([&] { ownRanOn = std::this_thread::get_id(); });
    wait(own);
    EXPECT_EQ(ownRanOn, std::this_thread::get_id());
    EXPECT_FALSE(otherRan.load());
    EXPECT_FALSE(other->complete());
    gate.open();
    wait(other);
    wait(blocker);
    EXPECT_TRUE(otherRan.load());
}

TEST_F(Jobs, StopDrainsTheQueues) {
    setWorkerThreads(1);
    Gate gate;
    Counter blocker = gate.block();
    std::atomic<int> ran{0};
    Counter counter;
    for (int i = 0; i < 50; ++i) {
        counter = submit([&] { ++ran; }, counter, i % 3);
    }
    Counter disk = submitIo([&] { ++ran; });
    std::uint64_t before = stats().executed;
    std::thread stopper([] { shutdown(); });
    gate.open();
    stopper.join();
    EXPECT_EQ(ran.load(), 51);
    EXPECT_TRUE(counter->complete());
    EXPECT_TRUE(blocker->complete());
    EXPECT_GE(stats().executed - before, 51u);
    JobStats after = stats();
    EXPECT_EQ(after.workerThreads, 0);
    EXPECT_EQ(after.workerQueued, 0);
    // The next use starts the pool again.
    wait(submit([&] { ++ran; }));
    EXPECT_EQ(ran.load(), 52);
    EXPECT_GT(stats().workerThreads, 0);
}

TEST_F(Jobs, ZeroThreadsRunEverythingInline) {
    ASSERT_TRUE(cvar::CVarRegistry::instance().set("jobs.Threads", "0"));
    shutdown();
    EXPECT_EQ(workerCount(), 0);
    EXPECT_EQ(ioWorkerCount(), 0);
    std::thread::id ranOn;
    Counter counter = submit([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_TRUE(counter->complete());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    Counter disk = submitIo([&] { ranOn = {}; });
    EXPECT_TRUE(disk->complete());
    // The exception stays in the counter until someone waits.
    Counter failed = submit([] { throw std::runtime_error("inline"); });
    EXPECT_TRUE(failed->complete());
    EXPECT_THROW(wait(failed), std::runtime_error);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    parallelFor(1000, 1, [&](std::uint64_t b, std::uint64_t e) { calls.emplace_back(b, e); });
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1000}}));
}

TEST_F(Jobs, ParallelForCoversTheRangeInChunks) {
    setWorkerThreads(6);
    struct Case {
        const char* name;
        std::uint64_t count;
        std::uint64_t grain;
        std::uint64_t firstChunk; // 0: no call at all
        std::size_t chunks;
    };
    const Case cases[] = {
        {"empty", 0, 1, 0, 0},
        {"count within grain", 50, 64, 50, 1},
        {"grain 0, count 1", 1, 0, 1, 1},
        {"four chunks per thread", 1000, 1, 36, 28},
        {"grain larger than a quarter", 1000, 300, 300, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        std::thread::id firstOn;
        parallelFor(c.count, c.grain, [&](std::uint64_t b, std::uint64_t e) {
            std::lock_guard lock(mutex);
            calls.emplace_back(b, e);
            if (b == 0) {
                firstOn = std::this_thread::get_id();
            }
        });
        ASSERT_EQ(calls.size(), c.chunks);
        if (c.chunks == 0) {
            continue;
        }
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls.front().second, c.firstChunk);
        EXPECT_EQ(firstOn, std::this_thread::get_id());
        std::uint64_t next = 0;
        for (const auto& [begin, end] : calls) {
            EXPECT_EQ(begin, next);
            EXPECT_GT(end, begin);
            next = end;
        }
        EXPECT_EQ(next, c.count);
    }
}

TEST_F(Jobs, ParallelForRethrowsAfterEveryChunkRan) {
    setWorkerThreads(4);
    struct Case {
        const char* name;
        std::uint64_t throwingChunkBegin;
        const char* expected;
    };
    const Case cases[] = {
        {"caller's chunk", 0, "chunk 0"},
        {"a worker's chunk", 500, "chunk 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<std::uint64_t> covered{0};
        try {
            parallelFor(1000, 100, [&](std::uint64_t b, std::uint64_t e) {
                covered += e - b;
                if (b == c.throwingChunkBegin) {
                    throw std::runtime_error("chunk " + std::to_string(b));
                }
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.expected);
        }
        EXPECT_EQ(covered.load(), 1000u);
    }
}

TEST_F(Jobs, StatsCountExecutedJobs) {
    std::uint64_t before = stats().executed;
    Counter counter;
    for (int i = 0; i < 10; ++i) {
        counter = submit([] {}, counter);
    }
    wait(counter);
    wait(submitIo([] {}));
    JobStats after = stats();
    EXPECT_EQ(after.executed - before, 11u);
    EXPECT_EQ(after.workerThreads, workerCount());
    EXPECT_EQ(after.ioThreads, ioWorkerCount());
}

// Terminate and crashes on job threads end the process, so they run in the probe program.
struct JobProbe {
    test::TempDir data;
    test::ProcessResult process;
    std::string report;
    std::string note;

    explicit JobProbe(const std::string& kind) {
        process = test::runProcess(QUORLAN_CRASH_PROBE, {kind, "Sonda"},
                                   {{"XDG_DATA_HOME", (data / "datos").string()},
                                    {"XDG_CACHE_HOME", (data / "cache").string()},
                                    {"QUORLAN_JOB_THREADS", "2"}});
        std::string pending =
            test::TempDir::read(data / "datos" / "Quorlan" / "Crashes" / "Sonda.pending");
        report = pending.empty() ? "" : test::TempDir::read(pending);
        note = test::TempDir::read(data / "cache" / "Quorlan" / "quorlan_jobs_terminate.txt");
    }
};

TEST(JobsTerminate, OnAJobThreadLeavesANoteAndACrashReport) {
    JobProbe probe("job-terminate");
    ASSERT_TRUE(probe.process.signaled);
    EXPECT_EQ(probe.process.signal, SIGABRT);
    std::string line = "[Jobs] std::terminate en un hilo trabajador durante la tarea 'explota': "
                       "fallo en tarea";
    EXPECT_EQ(probe.note, line + "\n");
    EXPECT_NE(probe.process.err.find(line + "\n"), std::string::npos) << probe.process.err;
    EXPECT_NE(probe.report.find("Codigo: 0xe0000001\n"), std::string::npos) << probe.report;
    EXPECT_NE(probe.report.find("Motivo: std::terminate (excepcion de C++ sin capturar): fallo en "
                                "tarea\n"),
              std::string::npos);
}

TEST(JobsTerminate, OnTheMainThreadIsNoJobFailure) {
    JobProbe probe("main-terminate");
    ASSERT_TRUE(probe.process.signaled);
    EXPECT_EQ(probe.process.signal, SIGABRT);
    EXPECT_EQ(probe.note, "");
    EXPECT_EQ(probe.process.err.find("[Jobs]"), std::string::npos) << probe.process.err;
    EXPECT_NE(probe.report.find("Motivo: std::terminate (excepcion de C++ sin capturar): fallo en "
                                "el hilo principal\n"),
              std::string::npos)
        << probe.report;
}

TEST(JobsTerminate, StackOverflowOnAJobThreadIsReported) {
    JobProbe probe("job-overflow");
    ASSERT_TRUE(probe.process.signaled);
    EXPECT_EQ(probe.process.signal, SIGSEGV);
    EXPECT_NE(probe.report.find("Codigo: 0xc00000fd\n"), std::string::npos) << probe.report;
    // The full 48 frames of the runaway recursion: the handler ran on the thread's own alternate
    // stack. (Names are checked on the main thread; here they may be missing when naming the
    // frames could not finish, which a sanitizer build makes likely.)
    std::size_t frames = 0;
    for (std::size_t at = probe.report.find("\n  #"); at != std::string::npos;
         at = probe.report.find("\n  #", at + 1)) {
        ++frames;
    }
    EXPECT_EQ(frames, 48u) << probe.report;
}

} // namespace
} // namespace quorlan::jobs
