#include "core/Jobs.h"

#include "core/CVar.h"
#include "core/CrashHandler.h"
#include "core/Folders.h"
#include "core/RawWrite.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlan::jobs {
namespace {

constexpr int kMaxWorkers = 64;
constexpr int kMaxAutoWorkers = 16;
constexpr int kMaxIoThreads = 8;
constexpr auto kSpinTime = std::chrono::nanoseconds(49'999'999);
constexpr auto kBackoffSleep = std::chrono::microseconds(500);
constexpr const char* kUnnamed = "sin nombre";

cvar::CVar<int>
    gJobThreads("jobs.Threads", -1,
                "Hilos del job system (-1 = nucleos - 2, 0 = todo en el hilo que llama)",
                cvar::CVarFlag::Saved, -1, kMaxWorkers);
cvar::CVar<int> gIoThreads("stream.IoThreads", -1,
                           "Hilos de disco del streaming (-1 = automatico: 2, o 1 en equipos de 4 "
                           "hilos o menos; 0 = en el hilo que llama)",
                           cvar::CVarFlag::Saved, -1, kMaxIoThreads);

enum PoolKind : std::uint8_t { kWorkerPool = 0, kDiskPool = 1 };

struct Job {
    std::function<void()> function;
    Counter counter;
    const char* name = nullptr;
};

thread_local const char* tCurrentJobName = nullptr;
thread_local std::uint8_t tCurrentPoolKind = kWorkerPool;
// The pool kind alone cannot tell a worker thread from any other: both read 0.
thread_local bool tOnJobThread = false;

std::atomic<bool> gTerminating{false};
std::atomic<std::terminate_handler> gPreviousTerminate{nullptr};
std::atomic<MessageHook> gMessageHook{nullptr};
std::atomic<std::uint64_t> gExceptionCount{0};

std::string exceptionText(const std::exception_ptr& error) {
    if (!error) {
        return "sin excepcion activa";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "excepcion desconocida (no deriva de std::exception)";
    }
}

void emitMessage(const std::string& line, int kind) {
    // One write, so lines of several threads never interleave inside the log.
    core::writeAll(STDERR_FILENO, line + "\n");
    if (MessageHook hook = gMessageHook.load(std::memory_order_acquire)) {
        try {
            hook(line, kind);
        } catch (...) {
        }
    }
}

void reportJobException(const Job& job, const std::exception_ptr& error, std::uint8_t kind) {
    gExceptionCount.fetch_add(1, std::memory_order_relaxed);
    std::string line = "[Jobs] La tarea '";
    line += job.name ? job.name : kUnnamed;
    line += kind == kDiskPool ? "' (disco)" : "'";
    line += " lanzo una excepcion: ";
    line += exceptionText(error);
    emitMessage(line, 0);
    // The swap lets exactly one job store its exception; the waiter reads it only after the
    // job's release of `pending`.
    if (job.counter && !job.counter->failed.exchange(true, std::memory_order_acq_rel)) {
        job.counter->error = error;
    }
}

[[noreturn]] void chainTerminate() {
    std::terminate_handler previous = gPreviousTerminate.load(std::memory_order_acquire);
    if (previous != nullptr) {
        previous();
    }
    std::abort();
}

// std::set_terminate is process-wide, so this runs for every thread: only a job thread gets the
// job note; any other terminate goes straight on to the handler that was there before.
void onTerminate() {
    if (!tOnJobThread) {
        chainTerminate();
    }
    if (!gTerminating.exchange(true, std::memory_order_acq_rel)) {
        try {
            std::string line = "[Jobs] std::terminate en un hilo ";
            line += tCurrentPoolKind == kDiskPool ? "de disco" : "trabajador";
            line += " durante la tarea '";
            line += tCurrentJobName ? tCurrentJobName : "ninguna";
            line += "': ";
            line += exceptionText(std::current_exception());
            emitMessage(line, 1);
            std::ofstream note(core::userTempDir() / "quorlan_jobs_terminate.txt",
                               std::ios::binary | std::ios::trunc);
            note << line << '\n';
        } catch (...) {
        }
    }
    chainTerminate();
}

void installTerminateHandler() {
    std::terminate_handler current = std::get_terminate();
    if (current != onTerminate) {
        gPreviousTerminate.store(current, std::memory_order_release);
        std::set_terminate(onTerminate);
    }
}

int envJobThreads(const char* text) {
    // Decimal like atoi, but a value out of range clamps instead of being undefined.
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

ThreadCounts configuredCounts();

class JobPool {
public:
    explicit JobPool(std::uint8_t kind) : kind_(kind) {}
    ~JobPool() {
        std::lock_guard start(startMutex_);
        stop();
    }
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    void push(Job job, int priority) {
        ensureStarted();
        std::unique_lock lock(queueMutex_);
        if (runningThreads_ == 0) {
            lock.unlock();
            runJob(job);
            return;
        }
        int queue = priority == 0 ? 0 : priority == 2 ? 2 : 1;
        queues_[queue].push_back(std::move(job));
        ++queued_;
        lock.unlock();
        wake_.notify_one();
    }

    void ensureStarted() {
        if (started_.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard start(startMutex_);
        if (!started_.load(std::memory_order_acquire)) {
            startThreads(configuredThreads());
        }
    }

    // Runs one queued job of `counter` on the calling thread; false when none is queued.
    bool helpOne(const JobCounter* counter) {
        Job job;
        {
            std::lock_guard lock(queueMutex_);
            if (!takeJobOf(counter, job)) {
                return false;
            }
            --queued_;
        }
        runJob(job);
        return true;
    }

    void restart(int threads) {
        std::lock_guard start(startMutex_);
        stop();
        startThreads(threads);
    }

    void stopUnderStartLock() {
        std::lock_guard start(startMutex_);
        stop();
    }

    int threadCount() {
        ensureStarted();
        std::lock_guard lock(queueMutex_);
        return runningThreads_;
    }

    void statistics(std::int32_t& queued, std::int32_t& threads) {
        std::lock_guard lock(queueMutex_);
        queued = queued_;
        threads = runningThreads_;
    }

    std::uint64_t executed() const { return executed_.load(std::memory_order_relaxed); }

private:
    int configuredThreads() const {
        ThreadCounts counts = configuredCounts();
        return kind_ == kWorkerPool ? counts.workers : counts.io;
    }

    // Caller holds the start mutex.
    void startThreads(int threads) {
        {
            std::lock_guard lock(queueMutex_);
            stopping_ = false;
            runningThreads_ = threads;
        }
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { workerMain(); });
        }
        // Publishes the threads and their count to the lock-free check in ensureStarted.
        started_.store(true, std::memory_order_release);
    }

    // Caller holds the start mutex. Every job queued before the stop has run when it returns.
    void stop() {
        {
            std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach(); // a pool stopped from its own job: nothing to wait for
            } else if (thread.joinable()) {
                thread.join();
            }
        }
        threads_.clear();
        std::deque<Job> left[3];
        {
            // From here on a submission runs inline instead of queueing for threads that are gone.
            std::lock_guard lock(queueMutex_);
            runningThreads_ = 0;
            for (int i = 0; i < 3; ++i) {
                left[i] = std::move(queues_[i]);
                queues_[i].clear();
            }
            queued_ = 0;
        }
        for (std::deque<Job>& queue : left) {
            for (Job& job : queue) {
                runJob(job);
            }
        }
        started_.store(false, std::memory_order_release);
    }

    // Caller holds the queue mutex.
    bool takeFront(Job& job) {
        for (std::deque<Job>& queue : queues_) {
            if (!queue.empty()) {
                job = std::move(queue.front());
                queue.pop_front();
                return true;
            }
        }
        return false;
    }

    // Caller holds the queue mutex.
    bool takeJobOf(const JobCounter* counter, Job& job) {
        for (std::deque<Job>& queue : queues_) {
            auto found = std::find_if(queue.begin(), queue.end(),
                                      [&](const Job& j) { return j.counter.get() == counter; });
            if (found != queue.end()) {
                job = std::move(*found);
                queue.erase(found);
                return true;
            }
        }
        return false;
    }

    void workerMain() {
        tCurrentPoolKind = kind_;
        tOnJobThread = true;
        crash::installThreadStack();
        installTerminateHandler();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(queueMutex_);
                wake_.wait(lock, [this] { return stopping_ || queued_ > 0; });
                // Threads drain the queues before they end, so a stop loses nothing.
                if (!takeFront(job)) {
                    return;
                }
                --queued_;
            }
            runJob(job);
        }
    }

    void runJob(Job& job) {
        const char* saved = tCurrentJobName;
        tCurrentJobName = job.name ? job.name : kUnnamed;
        try {
            job.function();
        } catch (...) {
            reportJobException(job, std::current_exception(), kind_);
        }
        tCurrentJobName = saved;
        job.function = nullptr; // what the job holds is released before anyone sees it finished
        executed_.fetch_add(1, std::memory_order_relaxed);
        // Release: the job's work (and a stored exception) is visible to whoever sees the count.
        job.counter->pending.fetch_sub(1, std::memory_order_acq_rel);
    }

    const std::uint8_t kind_;
    std::mutex startMutex_;
    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::deque<Job> queues_[3];        // guarded by queueMutex_
    std::int32_t queued_ = 0;          // guarded by queueMutex_
    std::int32_t runningThreads_ = 0;  // guarded by queueMutex_
    bool stopping_ = false;            // guarded by queueMutex_
    std::vector<std::thread> threads_; // guarded by startMutex_
    std::atomic<bool> started_{false};
    std::atomic<std::uint64_t> executed_{0};
};

JobPool& workerPool() {
    static JobPool pool(kWorkerPool);
    return pool;
}

JobPool& diskPool() {
    static JobPool pool(kDiskPool);
    return pool;
}

// Read each time a pool starts: later changes take effect on the next restart.
ThreadCounts configuredCounts() {
    return threadCounts(std::thread::hardware_concurrency(), gJobThreads.value(),
                        std::getenv("QUORLAN_JOB_THREADS"), gIoThreads.value());
}

Counter pushJob(JobPool& pool, std::function<void()> function, Counter counter, int priority,
                const char* name) {
    if (!counter) {
        counter = std::make_shared<JobCounter>();
    }
    counter->pending.fetch_add(1, std::memory_order_relaxed);
    pool.push(Job{std::move(function), counter, name}, priority);
    return counter;
}

} // namespace

ThreadCounts threadCounts(unsigned hardwareThreads, int jobsThreads, const char* jobThreadsEnv,
                          int ioThreads) {
    int hw = hardwareThreads == 0 ? 1 : static_cast<int>(std::min(hardwareThreads, 1024u));
    int jt = jobsThreads;
    if (jobThreadsEnv != nullptr && jobThreadsEnv[0] != '\0') {
        jt = envJobThreads(jobThreadsEnv);
    }
    ThreadCounts counts;
    counts.workers = jt >= 0 ? std::min(jt, kMaxWorkers) : std::clamp(hw - 2, 1, kMaxAutoWorkers);
    if (ioThreads >= 0) {
        counts.io = std::min(ioThreads, kMaxIoThreads);
    } else if (jt == 0) {
        counts.io = 0;
    } else {
        counts.io = hw < 5 ? 1 : 2;
    }
    return counts;
}

Counter submit(std::function<void()> job, Counter counter, int priority, const char* name) {
    return pushJob(workerPool(), std::move(job), std::move(counter), priority, name);
}

Counter submitIo(std::function<void()> job, int priority, const char* name) {
    return pushJob(diskPool(), std::move(job), nullptr, priority, name);
}

void wait(const Counter& counter) {
    if (!counter) {
        return;
    }
    if (counter->pending.load(std::memory_order_acquire) != 0) {
        diskPool().helpOne(counter.get());
    }
    if (counter->pending.load(std::memory_order_acquire) != 0) {
        auto start = std::chrono::steady_clock::now();
        while (counter->pending.load(std::memory_order_acquire) != 0) {
            if (workerPool().helpOne(counter.get())) {
                continue;
            }
            if (std::chrono::steady_clock::now() - start <= kSpinTime) {
                std::this_thread::yield();
            } else {
                std::this_thread::sleep_for(kBackoffSleep);
            }
        }
    }
    if (counter->failed.load(std::memory_order_acquire) && counter->error) {
        std::rethrow_exception(counter->error);
    }
}

void parallelFor(std::uint64_t count, std::uint64_t grain,
                 const std::function<void(std::uint64_t, std::uint64_t)>& body) {
    if (count == 0) {
        return;
    }
    grain = std::max<std::uint64_t>(grain, 1);
    auto workers = static_cast<std::uint64_t>(workerPool().threadCount());
    if (count <= grain || workers == 0) {
        body(0, count);
        return;
    }
    // About four chunks per participating thread, the caller included.
    std::uint64_t parts = (workers + 1) * 4;
    std::uint64_t chunk = std::max<std::uint64_t>((count + parts - 1) / parts, grain);
    Counter counter = std::make_shared<JobCounter>();
    for (std::uint64_t begin = chunk; begin < count; begin += chunk) {
        std::uint64_t end = std::min(begin + chunk, count);
        // The job borrows `body`: this function does not return before every chunk has run.
        submit([&body, begin, end] { body(begin, end); }, counter, 0, "parallelFor");
    }
    std::exception_ptr own;
    try {
        body(0, std::min(count, chunk));
    } catch (...) {
        own = std::current_exception();
    }
    if (own) {
        try {
            wait(counter);
        } catch (...) {
        }
        std::rethrow_exception(own);
    }
    wait(counter);
}

int workerCount() {
    return workerPool().threadCount();
}

int ioWorkerCount() {
    return diskPool().threadCount();
}

JobStats stats() {
    JobStats result;
    JobPool& worker = workerPool();
    JobPool& disk = diskPool();
    result.executed = worker.executed() + disk.executed();
    worker.statistics(result.workerQueued, result.workerThreads);
    disk.statistics(result.ioQueued, result.ioThreads);
    result.exceptions = gExceptionCount.load(std::memory_order_relaxed);
    return result;
}

void setWorkerThreads(int n) {
    JobPool& pool = workerPool();
    pool.restart(n < 0 ? configuredCounts().workers : std::min(n, kMaxWorkers));
}

void shutdown() {
    diskPool().stopUnderStartLock();
    workerPool().stopUnderStartLock();
}

void setMessageHook(MessageHook hook) {
    gMessageHook.store(hook, std::memory_order_release);
}

} // namespace quorlan::jobs
