#include "GpuTestSupport.h"

#include "gfx/GpuTicket.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace quorlan::gfx {
namespace {

using test::HostEvent;
using test::TestBuffer;

class SubmissionTest : public test::GpuTest {
protected:
    test::HeadlessGpu gpu;
    VulkanDevice& device = gpu.device;

    std::size_t inFlightCount() {
        std::lock_guard lock(device.inFlightMutex);
        return device.inFlight.size();
    }
    // The pool lock is free again.
    bool poolFree() {
        std::unique_lock lock(device.poolMutex, std::try_to_lock);
        return lock.owns_lock();
    }
};

TEST_F(SubmissionTest, OneShotWorkHasRunWhenTheCallReturns) {
    TestBuffer buffer(device, 64, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    device.submitImmediate([&](const vk::raii::CommandBuffer& cmd) {
        cmd.fillBuffer(buffer.buffer, 0, 64, 0xCAFEF00Du);
    });
    EXPECT_EQ(buffer.mapped[0], 0x0D);
    EXPECT_EQ(buffer.mapped[63], 0xCA);
    EXPECT_EQ(inFlightCount(), 0u);
}

TEST_F(SubmissionTest, ARecordingThatFailsSubmitsNothingAndFreesThePool) {
    struct Case {
        const char* name;
        CommandRecorder record;
        bool badCall;
    };
    const Case cases[] = {
        {"empty function", CommandRecorder{}, true},
        {"throwing function",
         [](const vk::raii::CommandBuffer&) { throw std::runtime_error("grabacion rota"); }, false},
    };
    for (const Case& c : cases) {
        for (bool batched : {false, true}) {
            try {
                if (batched) {
                    device.submitBatched(c.record, {std::make_shared<int>(1)});
                } else {
                    device.submitImmediate(c.record);
                }
                ADD_FAILURE() << c.name << ": nothing thrown";
            } catch (const std::bad_function_call&) {
                EXPECT_TRUE(c.badCall) << c.name;
            } catch (const std::runtime_error& e) {
                EXPECT_FALSE(c.badCall) << c.name;
                EXPECT_STREQ(e.what(), "grabacion rota");
            }
            EXPECT_TRUE(poolFree()) << c.name;
            EXPECT_EQ(inFlightCount(), 0u) << c.name;
        }
    }
}

TEST_F(SubmissionTest, TicketsCompleteInSubmissionOrder) {
    HostEvent gate(device);
    std::vector<std::shared_ptr<GpuTicket>> tickets;
    tickets.push_back(
        device.submitBatched([&](const vk::raii::CommandBuffer& cmd) { gate.wait(cmd); }, {}));
    for (int i = 0; i < 2; ++i) {
        tickets.push_back(device.submitBatched([](const vk::raii::CommandBuffer&) {}, {}));
    }
    for (const auto& t : tickets) {
        EXPECT_FALSE(t->isReady());
    }
    gate.set();
    tickets.back()->wait();
    for (const auto& t : tickets) {
        EXPECT_TRUE(t->isReady());
    }
    tickets.front()->wait(); // ready: returns at once
    EXPECT_EQ(inFlightCount(), 3u);
    device.collectRetired();
    EXPECT_EQ(inFlightCount(), 0u);
}

TEST_F(SubmissionTest, DroppedTicketsStillRunAndTheirObjectsGoAtTheFirstCollection) {
    HostEvent gate(device);
    auto kept = std::make_shared<int>(7);
    std::weak_ptr<int> watch = kept;
    TestBuffer buffer(device, 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    device.submitBatched(
        [&](const vk::raii::CommandBuffer& cmd) {
            gate.wait(cmd);
            cmd.fillBuffer(buffer.buffer, 0, 16, 0x01010101u);
        },
        {std::move(kept)});
    device.collectRetired();
    EXPECT_FALSE(watch.expired());
    gate.set();
    device.waitIdle();
    EXPECT_EQ(buffer.mapped[15], 1);
    device.collectRetired();
    EXPECT_TRUE(watch.expired());
}

TEST_F(SubmissionTest, OnlyFinishedRecordsAreCollectedWhereverTheyStand) {
    // Three records whose fences the test controls: only the second is ever signalled.
    std::vector<std::weak_ptr<int>> watch;
    for (int i = 0; i < 3; ++i) {
        VulkanDevice::InFlightBatch record;
        record.ticket = std::make_shared<GpuTicket>(device);
        auto object = std::make_shared<int>(i);
        watch.push_back(object);
        record.keepAlive.push_back(std::move(object));
        if (i == 1) {
            const VkFence fence = record.ticket->fence();
            std::lock_guard lock(device.graphicsQueueMutex);
            vk::Queue(device.graphicsQueue).submit(vk::SubmitInfo(), fence);
        }
        std::lock_guard lock(device.inFlightMutex);
        device.inFlight.push_back(std::move(record));
    }
    device.waitIdle();
    device.collectRetired();
    EXPECT_FALSE(watch[0].expired());
    EXPECT_TRUE(watch[1].expired());
    EXPECT_FALSE(watch[2].expired());
    std::lock_guard lock(device.inFlightMutex);
    ASSERT_EQ(device.inFlight.size(), 2u);
    EXPECT_EQ(*std::static_pointer_cast<const int>(device.inFlight[0].keepAlive[0]), 0);
    EXPECT_EQ(*std::static_pointer_cast<const int>(device.inFlight[1].keepAlive[0]), 2);
    device.inFlight.clear(); // fences never submitted may simply go
}

TEST_F(SubmissionTest, RetiredObjectsOutliveTheWorkQueuedBeforeThem) {
    HostEvent gate(device);
    device.submitBatched([&](const vk::raii::CommandBuffer& cmd) { gate.wait(cmd); }, {});
    auto retired = std::make_shared<int>(1);
    auto shared = std::make_shared<int>(2);
    std::weak_ptr<int> watchRetired = retired;
    std::shared_ptr<int> ownerCopy = shared;
    device.retireAfterGpu({std::move(retired), nullptr, std::move(shared)});
    {
        std::lock_guard lock(device.inFlightMutex);
        ASSERT_EQ(device.inFlight.size(), 2u);
        EXPECT_EQ(device.inFlight[1].keepAlive.size(), 2u);
        EXPECT_TRUE(device.inFlight[1].commandBuffers.empty());
    }
    device.collectRetired();
    EXPECT_FALSE(watchRetired.expired());
    gate.set();
    device.waitIdle();
    device.collectRetired();
    EXPECT_TRUE(watchRetired.expired());
    EXPECT_EQ(ownerCopy.use_count(), 1); // survives through its owner
    EXPECT_EQ(inFlightCount(), 0u);

    device.retireAfterGpu({});
    device.retireAfterGpu({nullptr, nullptr});
    EXPECT_EQ(inFlightCount(), 0u);
}

TEST_F(SubmissionTest, OneShotSubmissionsFromTwoThreadsNeverRecordTogether) {
    std::atomic<int> recording{0};
    std::atomic<bool> overlapped{false};
    auto work = [&] {
        for (int i = 0; i < 20; ++i) {
            device.submitImmediate([&](const vk::raii::CommandBuffer&) {
                if (recording.fetch_add(1) != 0) {
                    overlapped = true;
                }
                recording.fetch_sub(1);
            });
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped.load());
}

TEST_F(SubmissionTest, UploadSubmissionsFollowTheCommandBuffersGiven) {
    auto kept = std::make_shared<int>(3);
    std::weak_ptr<int> watch = kept;
    EXPECT_EQ(device.submitUpload(nullptr, nullptr, std::move(kept)), nullptr);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(inFlightCount(), 0u);

    // lavapipe has no transfer family.
    vk::raii::CommandBuffers some(
        *device.device,
        vk::CommandBufferAllocateInfo(**device.commandPool, vk::CommandBufferLevel::ePrimary, 1));
    try {
        device.submitUpload(static_cast<VkCommandBuffer>(*some.front()), nullptr, nullptr);
        ADD_FAILURE() << "transfer commands accepted without a transfer queue";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "submitUpload: copias para una cola de transferencia que no existe.");
    }
    EXPECT_EQ(inFlightCount(), 0u);
}

TEST_F(SubmissionTest, ShutdownReleasesWhatIsStillInFlight) {
    auto kept = std::make_shared<int>(1);
    std::weak_ptr<int> watch = kept;
    {
        HostEvent gate(device);
        device.submitBatched([&](const vk::raii::CommandBuffer& cmd) { gate.wait(cmd); }, {});
        device.retireAfterGpu({std::move(kept)});
        gate.set();
        device.waitIdle(); // the event may go; the records stay until shutdown
    }
    EXPECT_FALSE(watch.expired());
    device.destroy();
    EXPECT_TRUE(watch.expired());
    device.destroy(); // a second one is harmless
    device.waitIdle();
}

} // namespace
} // namespace quorlan::gfx
