// The device's background worker and streaming pool: task wrappers, the worker loop, the waits
// and the stops.
#include "gfx/VulkanDevice.h"

#include "core/CrashHandler.h"
#include "gfx/detail/DeviceThreads.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <system_error>

namespace quorlan::gfx {

namespace detail {

namespace {

std::thread standardStarter(std::function<void()> body) {
    return std::thread([body = std::move(body)] {
        crash::installThreadStack();
        body();
    });
}

std::atomic<ThreadStarter> gStarter{nullptr};

} // namespace

std::thread startDeviceThread(std::function<void()> body) {
    // Only the function pointer is published.
    ThreadStarter starter = gStarter.load(std::memory_order_acquire);
    return (starter != nullptr ? starter : standardStarter)(std::move(body));
}

void setDeviceThreadStarter(ThreadStarter starter) {
    gStarter.store(starter, std::memory_order_release);
}

} // namespace detail

namespace {

enum class TaskKind { Background, Streaming };

// The caller's task, run at most once whichever copy of its wrapper gets there first.
struct TaskHolder {
    explicit TaskHolder(std::function<void()> f) : task(std::move(f)) {}
    std::atomic<bool> taken{false}; // claims `task`; the claimer alone reads it
    std::function<void()> task;
};

std::function<void()> makeWrapper(const VulkanDevice* device, std::shared_ptr<TaskHolder> holder,
                                  TaskKind kind) {
    return [device, holder, kind] {
        std::function<void()> local;
        if (!holder->taken.exchange(true, std::memory_order_acq_rel)) {
            local = std::move(holder->task);
            holder->task = nullptr;
        }
        if (local) {
            const char* label = kind == TaskKind::Background
                                    ? "[Vulkan] Una tarea en segundo plano fallo"
                                    : "[Vulkan] Una tarea de streaming fallo";
            std::string failure;
            try {
                local();
            } catch (const std::exception& e) {
                failure = std::string(label) + ": " + e.what() + "\n";
            } catch (...) {
                failure = std::string(label) + ".\n";
            }
            local = nullptr;
            if (!failure.empty()) {
                std::cerr << failure;
                std::cerr.flush();
            }
        }
        std::lock_guard lock(device->taskMutex);
        device->pendingTasks.fetch_sub(1, std::memory_order_acq_rel);
        device->taskDone.notify_all();
    };
}

// Gives back the count of a task that will never run (its thread could not start).
void abandonTask(const VulkanDevice* device) {
    std::lock_guard lock(device->taskMutex);
    device->pendingTasks.fetch_sub(1, std::memory_order_acq_rel);
    device->taskDone.notify_all();
}

void workerLoop(std::mutex& mutex, std::condition_variable& wake,
                std::deque<std::function<void()>>& queue, const bool& stop) {
    for (;;) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stop || !queue.empty(); });
        if (queue.empty()) {
            return;
        }
        std::function<void()> next = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        next();
    }
}

// A stop joins these threads: from one of them it would wait for itself.
void refuseSelfJoin(const std::vector<std::thread>& threads) {
    for (const std::thread& t : threads) {
        if (t.get_id() == std::this_thread::get_id()) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
    }
}

} // namespace

int streamPoolSize(const char* value, unsigned hardwareThreads) {
    int requested = 3;
    if (value != nullptr) {
        // atoi's reading (blanks, a sign, digits up to the first other character) without its
        // undefined overflow.
        const long long asked = std::strtoll(value, nullptr, 10);
        if (asked >= 16) {
            requested = 16;
        } else if (asked >= 1) {
            requested = static_cast<int>(asked);
        }
    }
    if (hardwareThreads >= 2) {
        requested = std::min(requested, static_cast<int>(hardwareThreads) - 1);
    }
    return std::max(requested, 1);
}

void VulkanDevice::runTask(std::function<void()> task) const {
    if (!task) {
        return;
    }
    pendingTasks.fetch_add(1, std::memory_order_acq_rel);
    auto holder = std::make_shared<TaskHolder>(std::move(task));
    std::function<void()> wrapper = makeWrapper(this, holder, TaskKind::Background);
    std::unique_lock lock(taskMutex);
    std::function<void(std::function<void()>)> hook = taskHook;
    if (hook) {
        lock.unlock();
        try {
            hook(wrapper);
        } catch (...) {
            // A hook that failed before anything ran the task would lose it: run it here.
            if (!holder->taken.load(std::memory_order_acquire)) {
                wrapper();
            }
        }
        return;
    }
    if (!taskThread.joinable()) {
        taskStop = false;
        try {
            taskThread = detail::startDeviceThread(
                [this] { workerLoop(taskMutex, taskWake, taskQueue, taskStop); });
        } catch (...) {
            lock.unlock();
            abandonTask(this);
            throw;
        }
    }
    taskQueue.push_back(std::move(wrapper));
    lock.unlock();
    taskWake.notify_one();
}

void VulkanDevice::runStreamingTask(std::function<void()> task) const {
    if (!task) {
        return;
    }
    pendingTasks.fetch_add(1, std::memory_order_acq_rel);
    std::function<void()> wrapper =
        makeWrapper(this, std::make_shared<TaskHolder>(std::move(task)), TaskKind::Streaming);
    std::unique_lock lock(streamMutex);
    if (streamThreads.empty()) {
        const int size = streamPoolSize(std::getenv("QUORLAN_STREAM_THREADS"),
                                        std::thread::hardware_concurrency());
        streamStop = false;
        try {
            for (int i = 0; i < size; ++i) {
                streamThreads.push_back(detail::startDeviceThread(
                    [this] { workerLoop(streamMutex, streamWake, streamQueue, streamStop); }));
            }
        } catch (...) {
            // The threads already started stay and take later tasks; this one is not queued.
            lock.unlock();
            abandonTask(this);
            throw;
        }
    }
    streamQueue.push_back(std::move(wrapper));
    lock.unlock();
    streamWake.notify_one();
}

void VulkanDevice::stopTasks() const {
    stopTasks(std::chrono::seconds(10));
}

void VulkanDevice::stopTasks(std::chrono::steady_clock::duration limit) const {
    std::unique_lock lock(taskMutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (pendingTasks.load(std::memory_order_acquire) == 0) {
        return;
    }
    taskDone.wait_until(lock, deadline,
                        [this] { return pendingTasks.load(std::memory_order_acquire) == 0; });
    const std::int32_t left = pendingTasks.load(std::memory_order_acquire);
    if (left != 0) {
        std::cerr << "[Vulkan] Quedan " << left
                  << " tareas en segundo plano sin terminar (¿se apago antes el sistema de "
                     "jobs?)\n";
        std::cerr.flush();
    }
}

void VulkanDevice::setTaskHook(std::function<void(std::function<void()>)> hook) const {
    std::function<void(std::function<void()>)> old;
    std::lock_guard lock(taskMutex);
    old = std::exchange(taskHook, std::move(hook));
}

void VulkanDevice::stopStreamingPool() const {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(streamMutex);
        refuseSelfJoin(streamThreads);
        streamStop = true;
        threads = std::move(streamThreads);
        streamThreads.clear();
    }
    streamWake.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
    std::lock_guard lock(streamMutex);
    streamStop = false;
}

void VulkanDevice::stopTaskWorker() const {
    std::thread worker;
    {
        std::lock_guard lock(taskMutex);
        if (taskThread.get_id() == std::this_thread::get_id()) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
        taskStop = true;
        worker = std::move(taskThread);
    }
    taskWake.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
    std::lock_guard lock(taskMutex);
    taskStop = false;
}

} // namespace quorlan::gfx
