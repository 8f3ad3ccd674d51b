// How the device starts its worker and streaming threads. Tests swap the starter to see what a
// failed start leaves behind; nothing else does.
#pragma once

#include <functional>
#include <thread>

namespace quorlan::gfx::detail {

using ThreadStarter = std::thread (*)(std::function<void()> body);

// Starts a device thread (its stack-overflow guard first); throws std::system_error on failure.
std::thread startDeviceThread(std::function<void()> body);
// Null brings back the standard starter.
void setDeviceThreadStarter(ThreadStarter starter);

} // namespace quorlan::gfx::detail
