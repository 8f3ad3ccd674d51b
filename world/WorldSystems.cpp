#include "world/WorldSystems.h"

namespace quorlan::worldpart {
namespace {

WorldPartitionSystem* gInstance = nullptr;

} // namespace

void setInstance(WorldPartitionSystem* system) {
    gInstance = system;
}

WorldPartitionSystem* instance() {
    return gInstance;
}

} // namespace quorlan::worldpart

namespace quorlan::fluid {
namespace {

FluidSystem* gInstance = nullptr;

} // namespace

void setInstance(FluidSystem* system) {
    gInstance = system;
}

FluidSystem* instance() {
    return gInstance;
}

} // namespace quorlan::fluid
