#include "gfx/VulkanDevice.h"
#include "gfx/detail/DeviceThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace quorlan::gfx {
namespace {

TEST(StreamPoolSize, FollowsTheSettingAndLeavesAHardwareThreadFree) {
    struct Case {
        const char* name;
        const char* value;
        unsigned hardware;
        int expected;
    };
    const Case cases[] = {
        {"unset on 8", nullptr, 8, 3},
        {"12 on 8", "12", 8, 7},
        {"40 on 8 (16, then the hardware)", "40", 8, 7},
        {"5 on 8", "5", 8, 5},
        {"40 on 32 stops at 16", "40", 32, 16},
        {"0 keeps 3", "0", 8, 3},
        {"negative keeps 3", "-4", 8, 3},
        {"a word keeps 3", "many", 8, 3},
        {"blanks and trailing text", "  6 threads", 8, 6},
        {"huge number", "99999999999999999999", 8, 7},
        {"2 hardware threads", nullptr, 2, 1},
        {"1 hardware thread keeps the request", "5", 1, 5},
        {"unknown hardware keeps the request", nullptr, 0, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(streamPoolSize(c.value, c.hardware), c.expected) << c.name;
    }
}

// Tasks need no GPU: a device that was never created runs them.
class DeviceTasks : public ::testing::Test {
protected:
    void TearDown() override {
        device.stopTasks();
        device.stopStreamingPool();
        device.stopTaskWorker();
        detail::setDeviceThreadStarter(nullptr);
    }
    VulkanDevice device;
};

TEST_F(DeviceTasks, AThrowingTaskIsReportedAndCountsAsFinished) {
    struct Case {
        const char* name;
        bool streaming;
        std::function<void()> task;
        const char* message;
    };
    const Case cases[] = {
        {"background, standard exception", false, [] { throw std::runtime_error("boom"); },
         "[Vulkan] Una tarea en segundo plano fallo: boom\n"},
        {"background, anything else", false, [] { throw 7; },
         "[Vulkan] Una tarea en segundo plano fallo.\n"},
        {"streaming, standard exception", true, [] { throw std::runtime_error("x"); },
         "[Vulkan] Una tarea de streaming fallo: x\n"},
        {"streaming, anything else", true, [] { throw 7; },
         "[Vulkan] Una tarea de streaming fallo.\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        bool nextRan = false;
        if (c.streaming) {
            device.runStreamingTask(c.task);
        } else {
            device.runTask(c.task);
        }
        device.stopTasks();
        // The thread goes on with the next task.
        if (c.streaming) {
            device.runStreamingTask([&] { nextRan = true; });
        } else {
            device.runTask([&] { nextRan = true; });
        }
        device.stopTasks();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_TRUE(nextRan) << c.name;
        EXPECT_EQ(device.pendingTasks.load(), 0) << c.name;
    }
}

TEST_F(DeviceTasks, NothingQueuedMeansNoWaitNoMessageNoThread) {
    testing::internal::CaptureStderr();
    device.runTask({});
    device.runStreamingTask({});
    device.stopTasks();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(device.pendingTasks.load(), 0);
    EXPECT_FALSE(device.taskThread.joinable());
    EXPECT_TRUE(device.streamThreads.empty());
}

TEST_F(DeviceTasks, BackgroundTasksRunOneAtATimeInOrder) {
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 20; ++i) {
        device.runTask([&, i] {
            if (running.fetch_add(1) != 0) {
                overlapped = true;
            }
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    device.stopTaskWorker(); // runs everything queued first
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped);
}

TEST_F(DeviceTasks, StopsRunTheQueueFirstAndTheNextTaskStartsAgain) {
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        device.runStreamingTask([&] { ran.fetch_add(1); });
    }
    device.stopStreamingPool();
    EXPECT_EQ(ran.load(), 50);
    EXPECT_TRUE(device.streamThreads.empty());

    device.runStreamingTask([&] { ran.fetch_add(1); });
    EXPECT_FALSE(device.streamThreads.empty());
    device.runTask([&] { ran.fetch_add(1); });
    device.stopTaskWorker();
    device.runTask([&] { ran.fetch_add(1); });
    device.stopTasks();
    EXPECT_EQ(ran.load(), 53);
}

TEST_F(DeviceTasks, TasksMayQueueTasksAndTheWaitCoversBothKinds) {
    std::atomic<int> ran{0};
    device.runTask([&] {
        device.runStreamingTask([&] {
            device.runTask([&] { ran.fetch_add(1); });
            ran.fetch_add(1);
        });
        ran.fetch_add(1);
    });
    device.stopTasks();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(device.pendingTasks.load(), 0);
}

TEST_F(DeviceTasks, AWaitThatRunsOutNamesTheTasksLeft) {
    std::latch release(1);
    device.runTask([&] { release.wait(); });
    testing::internal::CaptureStderr();
    device.stopTasks(std::chrono::steady_clock::duration::zero());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Vulkan] Quedan 1 tareas en segundo plano sin terminar (¿se apago antes el sistema "
              "de jobs?)\n");
    release.count_down();
    device.stopTasks(); // the latch must outlive the task
}

TEST_F(DeviceTasks, AStopFromItsOwnThreadIsRefused) {
    std::error_code worker;
    std::error_code pool;
    device.runTask([&] {
        try {
            device.stopTaskWorker();
        } catch (const std::system_error& e) {
            worker = e.code();
        }
    });
    device.runStreamingTask([&] {
        try {
            device.stopStreamingPool();
        } catch (const std::system_error& e) {
            pool = e.code();
        }
    });
    device.stopTasks();
    EXPECT_EQ(worker, std::errc::resource_deadlock_would_occur);
    EXPECT_EQ(pool, std::errc::resource_deadlock_would_occur);
}

TEST_F(DeviceTasks, AHookTakesBackgroundTasksAndAFailingHookRunsThemHere) {
    std::vector<std::function<void()>> handed;
    device.setTaskHook([&](std::function<void()> wrapper) { handed.push_back(wrapper); });
    bool ran = false;
    device.runTask([&] { ran = true; });
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(device.taskThread.joinable());
    EXPECT_EQ(device.pendingTasks.load(), 1);
    handed[0]();
    handed[0](); // a second copy's call runs nothing
    EXPECT_TRUE(ran);

    const std::thread::id here = std::this_thread::get_id();
    std::thread::id ranOn;
    device.pendingTasks.store(0);
    device.setTaskHook([](std::function<void()>) { throw std::runtime_error("scheduler down"); });
    device.runTask([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, here);
    EXPECT_EQ(device.pendingTasks.load(), 0);
    device.setTaskHook({});
}

std::thread failingStarter(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(DeviceTasks, AThreadThatCannotStartGivesItsCountBack) {
    detail::setDeviceThreadStarter(failingStarter);
    bool ran = false;
    EXPECT_THROW(device.runTask([&] { ran = true; }), std::system_error);
    EXPECT_THROW(device.runStreamingTask([&] { ran = true; }), std::system_error);
    EXPECT_EQ(device.pendingTasks.load(), 0);
    testing::internal::CaptureStderr();
    device.stopTasks();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    detail::setDeviceThreadStarter(nullptr);
    device.runTask([&] { ran = true; });
    device.stopTasks();
    EXPECT_TRUE(ran);
}

TEST_F(DeviceTasks, ManyThreadsQueueingAtOnceLoseNothing) {
    std::atomic<int> ran{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                device.runStreamingTask([&] { ran.fetch_add(1); });
                device.runTask([&] { ran.fetch_add(1); });
            }
        });
    }
    for (std::thread& t : producers) {
        t.join();
    }
    device.stopTasks();
    EXPECT_EQ(ran.load(), 800);
}

} // namespace
} // namespace quorlan::gfx
