// Runs one device-lost situation in a process of its own (the lost flag and the time-out are
// process-wide) and prints what the test checks: "threw: <text>" for the errors it saw, and the
// number of validation messages at the end.
#include "tests/gfx/GpuWork.h"

#include "gfx/DeviceLost.h"
#include "gfx/GpuTicket.h"
#include "gfx/detail/WaitIdle.h"

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace quorlan::gfx;

namespace {

using Gpu = quorlan::gfx::test::HeadlessGpu;

// Work that waits on an event the host sets only after the watchdog has given up.
int hungTicket(Gpu& gpu) {
    quorlan::gfx::test::HostEvent gate(gpu.device);
    auto ticket =
        gpu.device.submitBatched([&](const vk::raii::CommandBuffer& cmd) { gate.wait(cmd); }, {});
    try {
        ticket->wait();
        std::cout << "no error\n";
    } catch (const vk::DeviceLostError& e) {
        std::cout << "threw: " << e.what() << "\n";
    }
    std::cout << "ready after the loss: " << ticket->isReady() << "\n";
    gate.set();
    gpu.device.waitIdle();
    gpu.device.collectRetired();
    return 0;
}

// The one-shot command buffer still runs after the time-out: it must not be freed under the GPU.
int hungImmediate(Gpu& gpu) {
    quorlan::gfx::test::HostEvent gate(gpu.device);
    try {
        gpu.device.submitImmediate([&](const vk::raii::CommandBuffer& cmd) { gate.wait(cmd); });
        std::cout << "no error\n";
    } catch (const vk::DeviceLostError& e) {
        std::cout << "threw: " << e.what() << "\n";
    }
    gpu.device.collectRetired(); // still running: nothing may be freed yet
    {
        std::lock_guard lock(gpu.device.inFlightMutex);
        std::cout << "parked: " << gpu.device.inFlight.size() << "\n";
    }
    gate.set();
    gpu.device.waitIdle();
    gpu.device.collectRetired();
    {
        std::lock_guard lock(gpu.device.inFlightMutex);
        std::cout << "parked after idle: " << gpu.device.inFlight.size() << "\n";
    }
    return 0;
}

// Two threads report at once; later retirements release at once; the notice reaches a callback
// registered after the loss exactly once.
int racingReports(Gpu& gpu) {
    std::thread a([&] { gpu.device.reportDeviceLost("hilo A", "uno"); });
    std::thread b([&] { gpu.device.reportDeviceLost("hilo B", "dos"); });
    a.join();
    b.join();
    std::cout << "lost: " << isDeviceLost() << "\n";
    auto object = std::make_shared<int>(1);
    std::weak_ptr<int> watch = object;
    gpu.device.retireAfterGpu({std::move(object)});
    std::cout << "retired at once: " << watch.expired() << "\n";

    int calls = 0;
    deliverDeviceLostNotice(); // no callback yet: stays pending
    setDeviceLostCallback([&](const DeviceLostInfo& info) {
        ++calls;
        std::cout << "notice: " << info.where << " file " << !info.reportPath.empty() << "\n";
        throw std::runtime_error("aviso roto");
    });
    deliverDeviceLostNotice();
    deliverDeviceLostNotice();
    std::cout << "calls: " << calls << "\n";
    setDeviceLostCallback({});
    return 0;
}

struct DuringUnwinding {
    const VulkanDevice& device;
    ~DuringUnwinding() {
        detail::waitIdleGuarded(device, [] { throw vk::DeviceLostError("vkDeviceWaitIdle"); });
        std::cout << "returned while unwinding\n";
    }
};

// A device wait that finds the device lost: thrown normally, swallowed during unwinding.
int lostWaitIdle(Gpu& gpu) {
    try {
        detail::waitIdleGuarded(gpu.device, [] { throw vk::DeviceLostError("vkDeviceWaitIdle"); });
    } catch (const vk::DeviceLostError& e) {
        std::cout << "threw: " << e.what() << "\n";
    }
    try {
        DuringUnwinding guard{gpu.device};
        throw std::runtime_error("otra");
    } catch (const std::runtime_error& e) {
        std::cout << "caught: " << e.what() << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string mode = argv[1];
    int result = 2;
    {
        Gpu gpu(true, "gfx_device_lost_probe");
        if (mode == "ticket") {
            result = hungTicket(gpu);
        } else if (mode == "immediate") {
            result = hungImmediate(gpu);
        } else if (mode == "race") {
            result = racingReports(gpu);
        } else if (mode == "waitidle") {
            result = lostWaitIdle(gpu);
        }
    }
    std::cout << "validation messages: " << validationMessageCount() << "\n";
    return result;
}
