// The job system: work off the main thread on two process-wide pools, the worker pool for
// computation and the disk pool for reading and writing files. Every submission joins a shared
// completion counter that callers poll or wait on; a job's exception is reported on standard
// error and the first one of a counter is rethrown by `wait`.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

namespace quorlan::jobs {

// Completion of the jobs joined to it, shared by the submitter and those jobs.
struct JobCounter {
    std::atomic<std::int32_t> pending{0}; // joined jobs not finished yet
    std::atomic<bool> failed{false};      // set by the first job that threw
    std::exception_ptr error;             // that job's exception; written once, before it ends

    bool complete() const { return pending.load(std::memory_order_acquire) == 0; }
};

// A cancel flag that the owner of a job sets and the job reads before doing its work.
struct CancelToken {
    std::atomic<bool> cancelled{false};
};

struct JobStats {
    std::uint64_t executed = 0; // jobs run to the end (also those that threw), both pools
    std::int32_t workerQueued = 0;
    std::int32_t workerThreads = 0;
    std::int32_t ioQueued = 0;
    std::int32_t ioThreads = 0;
    std::uint64_t exceptions = 0; // jobs of both pools that threw
};

using Counter = std::shared_ptr<JobCounter>;

// Queues `job` on the worker pool. Priority 0 runs first, 2 last, anything else in between. With
// `counter` empty a new one is made; the counter the job joined is returned. `name` (static text
// or null) names the job in messages. A pool without threads runs the job before returning.
Counter submit(std::function<void()> job, Counter counter = nullptr, int priority = 1,
               const char* name = nullptr);

// The same on the disk pool, always with a new counter.
Counter submitIo(std::function<void()> job, int priority = 1, const char* name = nullptr);

// Returns once every job of `counter` has finished, running its queued jobs on the calling
// thread meanwhile (never anyone else's); then rethrows the counter's first job exception.
void wait(const Counter& counter);

// Calls body(begin, end) over disjoint chunks covering [0, count), no smaller than `grain`, on
// the worker pool and the calling thread, and returns when all have run. The first exception
// (the caller's own chunk first) is rethrown after every chunk has finished.
void parallelFor(std::uint64_t count, std::uint64_t grain,
                 const std::function<void(std::uint64_t begin, std::uint64_t end)>& body);

// Thread counts of the pools, starting them if needed.
int workerCount();
int ioWorkerCount();

JobStats stats();

// Restarts the worker pool with `n` threads (negative: the configured count; at most 64).
void setWorkerThreads(int n);

// Stops the disk pool, then the worker pool; every queued job runs before this returns. The
// pools start again on their next use.
void shutdown();

// Called with every message line the job system writes (kind 0 a job exception, 1 a terminate
// on a job thread); what it throws is ignored.
using MessageHook = void (*)(std::string_view line, int kind);
void setMessageHook(MessageHook hook);

// How many threads each pool gets from the hardware thread count, the value of jobs.Threads,
// QUORLAN_JOB_THREADS (null when unset) and stream.IoThreads.
struct ThreadCounts {
    int workers = 0;
    int io = 0;
};
ThreadCounts threadCounts(unsigned hardwareThreads, int jobsThreads, const char* jobThreadsEnv,
                          int ioThreads);

} // namespace quorlan::jobs
