#include "navigation/NavigationSystem.h"

namespace quorlan::ai {
namespace {

CrowdSystem* gCrowds = nullptr;

} // namespace

void setCrowdSystem(CrowdSystem* system) {
    gCrowds = system;
}

CrowdSystem* crowdSystem() {
    return gCrowds;
}

} // namespace quorlan::ai
