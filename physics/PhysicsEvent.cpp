#include "physics/PhysicsEvent.h"

namespace quorlan::physics {

PhysicsEvent PhysicsEvent::swapped() const {
    PhysicsEvent e = *this;
    e.entity = other;
    e.other = entity;
    e.normal = normal * -1.0f;
    e.relativeVelocity = relativeVelocity * -1.0f;
    return e;
}

const char* eventKindName(std::uint32_t kind) {
    static constexpr const char* kNames[] = {"CollisionEnter",   "CollisionStay", "CollisionExit",
                                             "TriggerEnter",     "TriggerStay",   "TriggerExit",
                                             "ParticleCollision"};
    return kind < 7 ? kNames[kind] : "?";
}

bool isTriggerKind(std::uint32_t kind) {
    return kind >= kTriggerEnter && kind <= kTriggerExit;
}

} // namespace quorlan::physics
