#include "prof/Profiler.h"

#include <atomic>

namespace quorlan::prof {
namespace {

std::atomic<bool> gLoading{false};

} // namespace

void beginFrame() {}
void endFrame() {}
void beginZone(const char*) {}
void endZone() {}

void setLoading(bool loading) {
    gLoading.store(loading, std::memory_order_relaxed);
}

bool loading() {
    return gLoading.load(std::memory_order_relaxed);
}

void setCaptureCallback(std::function<void(const std::string&)>) {}

std::optional<FrameStats> frameStats(int) {
    return std::nullopt;
}

} // namespace quorlan::prof

namespace quorlan::replay {
namespace {

ReplaySystem* gInstance = nullptr;

} // namespace

void setInstance(ReplaySystem* system) {
    gInstance = system;
}

ReplaySystem* instance() {
    return gInstance;
}

} // namespace quorlan::replay
