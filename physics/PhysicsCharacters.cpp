// Character controllers: one mover per entity with a CharacterController, built from the
// component and the entity's scale, synchronised every frame, stepped once per fixed step
// (script velocities or the built-in movement with gravity, jumps, crouching and turning),
// written back to the entity interpolated, and its contacts turned into collision events.
#include "ecs/Components.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "physics/CharacterMotion.h"
#include "physics/PhysicsComponents.h"
#include "physics/detail/PhysicsImpl.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quorlan::physics {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kMaxSlopeRadians = 1.553343f;

const BodyRecord* recordOf(const btCollisionObject& object) {
    return static_cast<const BodyRecord*>(object.getUserPointer());
}

float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

core::Vec3 finiteOr(const core::Vec3& v, const core::Vec3& fallback) {
    return {finiteOr(v.x, fallback.x), finiteOr(v.y, fallback.y), finiteOr(v.z, fallback.z)};
}

core::Vec3 absolute(const core::Vec3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

float maxSlopeOf(const CharacterController& c) {
    float a = finiteOr(c.slope_limit, 0) * core::kDegToRad;
    return std::clamp(a, 0.0f, kMaxSlopeRadians);
}

float paddingOf(const CharacterController& c) {
    return std::clamp(finiteOr(c.skin_width, 0.02f), 0.001f, 0.2f);
}

CharacterShape makeShape(const CharacterController& c, const core::Vec3& scale, bool crouching) {
    core::Vec3 s = absolute(finiteOr(scale, {1, 1, 1}));
    float r = std::max(0.01f, std::max(s.x, s.z) * finiteOr(c.radius, 0.4f));
    float minH = 2 * r + 0.01f;
    float full = std::max(minH, s.y * finiteOr(c.height, 2));
    float h = full;
    if (crouching) {
        float wanted = s.y * finiteOr(c.crouch_height, 1.2f);
        h = wanted > full ? full : std::max(minH, wanted);
    }
    core::Vec3 centre = finiteOr(c.center, {0, 1, 0});
    CharacterShape shape;
    shape.radius = r;
    shape.halfHeight = std::max(0.005f, h / 2 - r);
    // The crouching capsule keeps its bottom where the standing one has it.
    shape.offset =
        btVector3(scale.x * centre.x, scale.y * centre.y - 0.5f * (full - h), scale.z * centre.z);
    if (!std::isfinite(shape.offset.x()) || !std::isfinite(shape.offset.z())) {
        shape.offset = btVector3(0, shape.offset.y(), 0);
    }
    auto holder = std::make_shared<ShapeHolder>();
    auto capsule = std::make_unique<btCapsuleShape>(r, 2 * shape.halfHeight);
    holder->top = capsule.get();
    holder->top->calculateLocalInertia(1, holder->unitInertia);
    holder->centreOfMass = btTransform(btQuaternion::getIdentity(), shape.offset);
    holder->shapes.push_back(std::move(capsule));
    shape.holder = std::move(holder);
    return shape;
}

std::uint64_t configHashOf(const CharacterController& c, std::int32_t layer,
                           const core::Vec3& scale) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto fold = [&h](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
        }
    };
    for (float v :
         {c.height, c.radius, c.center.x, c.center.y, c.center.z, c.crouch_height, c.skin_width}) {
        fold(std::bit_cast<std::uint32_t>(v));
    }
    fold(std::uint32_t(layer));
    for (float v : {scale.x, scale.y, scale.z}) {
        fold(std::uint32_t(std::int32_t(std::lround(std::clamp(v * 1000.0f, -2e9f, 2e9f)))));
    }
    return h;
}

// What a character's sweeps meet: no sensors, nothing of its own entity or of a ragdoll it
// carries, no pair kept apart by scripts, and only layers its layer collides with.
class CharacterBodyFilter final : public CharacterMoverFilter {
public:
    CharacterBodyFilter(const PhysicsSystem::Impl& d, std::uint32_t entity, ObjectLayer layer,
                        bool push)
        : d_(d), entity_(entity), layer_(layer), push_(push) {}

    bool accepts(const btCollisionObject& object) const override {
        const BodyRecord* r = recordOf(object);
        if (r == nullptr || r->sensor || r->entity == entity_) {
            return false;
        }
        if (r->entity != kNoEntity) {
            auto owner = d_.ragdollOwners.find(r->entity);
            if (owner != d_.ragdollOwners.end() && owner->second == entity_) {
                return false;
            }
        }
        if (d_.ragdollPartBodies.count(r->id) != 0) {
            return false;
        }
        if (r->entity != kNoEntity && !d_.ignoredPairs.empty()) {
            std::uint64_t key =
                (std::uint64_t{std::max(r->entity, entity_)} << 32) | std::min(r->entity, entity_);
            if (d_.ignoredPairs.count(key) != 0) {
                return false;
            }
        }
        return layerPairCollides(d_.settings, d_.overrides.includeMatrix(), layer_, r->objectLayer);
    }
    bool mayPush(const btCollisionObject&) const override { return push_; }

private:
    const PhysicsSystem::Impl& d_;
    std::uint32_t entity_;
    ObjectLayer layer_;
    bool push_;
};

core::Vec3 worldScaleOf(const ecs::Entity& e) {
    core::Vec3 p;
    core::Quat q;
    core::Vec3 s;
    core::decompose(e.worldMatrix(), p, q, s);
    return s;
}

bool differs(const core::Vec3& a, const core::Vec3& b, float tolerance) {
    return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance ||
           std::fabs(a.z - b.z) > tolerance;
}

} // namespace

void PhysicsSystem::Impl::createCharacter(ecs::World& w, ecs::Entity e, CharacterEntry& entry) {
    const CharacterController& c = w.registry().get<CharacterController>(e.id);
    core::Vec3 p;
    core::Quat q;
    core::Vec3 s;
    core::decompose(e.worldMatrix(), p, q, s);
    const ecs::EntityInfo* info = w.registry().tryGet<ecs::EntityInfo>(e.id);
    entry.scale = s;
    entry.layer = info ? info->layer : 0;
    entry.configHash = configHashOf(c, entry.layer, s);
    entry.standingShape = makeShape(c, s, false);
    entry.crouchingShape = makeShape(c, s, true);
    entry.crouching = false;
    entry.lastWrittenPosition = entry.previousPosition = entry.currentPosition = p;
    entry.yaw = entry.previousYaw = yawOf(q);

    auto mover = std::make_unique<CharacterMover>();
    mover->position = toBt(p);
    mover->shape = entry.standingShape;
    mover->padding = paddingOf(c);
    mover->walkableCos = std::cos(maxSlopeOf(c));
    mover->mass = std::max(1.0f, finiteOr(c.mass, 70));
    mover->maxStrength = c.push_rigidbodies ? std::max(0.0f, finiteOr(c.push_strength, 0)) : 0;
    entry.character = std::move(mover);

    std::uint32_t id = ecs::toBits(e.id);
    entry.innerBody =
        createBody(entry.standingShape.holder, p, core::kIdentityQuat, Motion::Kinematic,
                   makeObjectLayer(std::clamp(entry.layer, 0, 31), false), id, false,
                   [](BodySettings& b) { b.allowSleep = false; });
    if (entry.innerBody != kNoBody) {
        characterInnerBodies.insert(entry.innerBody);
    }
    CharacterBodyFilter filter(*this, id, makeObjectLayer(std::clamp(entry.layer, 0, 31), false),
                               c.push_rigidbodies);
    entry.character->refreshContacts(*dynamics, filter);
}

void PhysicsSystem::Impl::destroyCharacter(std::uint32_t entity, CharacterEntry& entry) {
    (void)entity;
    if (!entry.character) {
        return;
    }
    if (entry.innerBody != kNoBody) {
        bodyOwners.erase(entry.innerBody);
        characterInnerBodies.erase(entry.innerBody);
        endContactsOf(entry.innerBody);
        destroyBody(entry.innerBody);
        entry.innerBody = kNoBody;
    }
    std::vector<PhysicsEvent> pending;
    for (auto& [key, contact] : entry.contacts) {
        if (contact.reported && world != nullptr) {
            PhysicsEvent ev;
            ev.kind = kCollisionExit;
            ev.entity = {ecs::EntityId{entity}, world};
            ev.other = {ecs::EntityId{contact.otherEntity}, world};
            ev.point = contact.point;
            ev.normal = contact.normal;
            ev.relativeVelocity = contact.relativeVelocity;
            ev.contactCount = 1;
            ev.step = stepCount;
            pending.push_back(ev);
        }
    }
    entry.contacts.clear();
    entry.character.reset();
    for (const PhysicsEvent& ev : pending) {
        dispatchEvent(ev);
    }
}

void PhysicsSystem::Impl::clearCharacters() {
    // The world goes with everything in it: no events, no body removal one by one.
    characters.clear();
    characterInnerBodies.clear();
}

void PhysicsSystem::Impl::teleportCharacter(CharacterEntry& entry, const core::Vec3& p) {
    CharacterMover& m = *entry.character;
    m.position = toBt(p);
    if (BodyRecord* r = record(entry.innerBody)) {
        setBodyPose(*r, p, core::kIdentityQuat, false);
    }
    entry.lastWrittenPosition = entry.previousPosition = entry.currentPosition = p;
}

void PhysicsSystem::Impl::syncCharacters(ecs::World& w, bool simulating) {
    ++characterPass;
    ecs::Registry& reg = w.registry();
    const ecs::StorageBase* storage = reg.find<CharacterController>();
    if (simulating && storage != nullptr) {
        std::vector<ecs::EntityId> ids(storage->entities().begin(), storage->entities().end());
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            ecs::Entity e{*it, &w};
            std::uint32_t key = ecs::toBits(*it);
            if (!e.activeInHierarchy() || ragdolls.count(key) != 0) {
                continue;
            }
            const CharacterController& c = reg.get<CharacterController>(*it);
            CharacterEntry& entry = characters[key];
            entry.pass = characterPass;
            const ecs::EntityInfo* info = reg.tryGet<ecs::EntityInfo>(*it);
            std::int32_t layer = info ? info->layer : 0;
            core::Vec3 scale = worldScaleOf(e);
            std::uint64_t hash = configHashOf(c, layer, scale);
            if (entry.character && hash == entry.configHash) {
                core::Vec3 p = e.worldPosition();
                if (differs(p, entry.lastWrittenPosition, 0.0001f)) {
                    teleportCharacter(entry, p);
                    CharacterBodyFilter filter(*this, key,
                                               makeObjectLayer(std::clamp(layer, 0, 31), false),
                                               c.push_rigidbodies);
                    entry.character->refreshContacts(*dynamics, filter);
                }
                if (!entry.yawFromMovement) {
                    core::Vec3 t;
                    core::Quat q;
                    core::Vec3 s;
                    core::decompose(e.worldMatrix(), t, q, s);
                    entry.yaw = entry.previousYaw = yawOf(q);
                }
                CharacterMover& m = *entry.character;
                m.walkableCos = std::cos(maxSlopeOf(c));
                m.mass = std::max(1.0f, finiteOr(c.mass, 70));
                m.maxStrength =
                    c.push_rigidbodies ? std::max(0.0f, finiteOr(c.push_strength, 0)) : 0;
                continue;
            }
            destroyCharacter(key, entry);
            createCharacter(w, e, entry);
        }
    }
    for (auto it = characters.begin(); it != characters.end();) {
        if (it->second.pass != characterPass) {
            destroyCharacter(it->first, it->second);
            it = characters.erase(it);
        } else {
            ++it;
        }
    }
}

void PhysicsSystem::Impl::moveCharacterBody(std::uint32_t entity, CharacterEntry& entry,
                                            const CharacterController& c, const core::Vec3& v,
                                            float dt, bool stick) {
    CharacterMover& m = *entry.character;
    m.velocity = toBt(v);
    float stepOffset = finiteOr(c.step_offset, 0);
    float stickDown = stick ? std::max(0.25f, stepOffset) : 0;
    float stepUp = std::max(0.0f, stepOffset * std::fabs(entry.scale.y));
    ObjectLayer layer = makeObjectLayer(std::clamp(entry.layer, 0, 31), false);
    CharacterBodyFilter filter(*this, entity, layer, c.push_rigidbodies);
    m.update(*dynamics, filter, dt, stickDown, stepUp);
    if (BodyRecord* inner = record(entry.innerBody)) {
        // Placed, not moved: the inner body never shoves what the character merely reaches.
        setBodyPose(*inner, fromBt(m.position), core::kIdentityQuat, false);
    }
    float below = std::min(0.7f, std::cos(maxSlopeOf(c))) - 0.001f;
    entry.collisionFlags = 0;
    for (const MoverContact& contact : m.contacts) {
        if (contact.body == nullptr || contact.body->sensor) {
            continue;
        }
        float ny = float(contact.normal.y());
        entry.collisionFlags |= ny >= below  ? kCollidedBelow
                                : ny < -0.5f ? kCollidedAbove
                                             : kCollidedSides;
    }
    for (const MoverContact& contact : m.contacts) {
        if (contact.body == nullptr) {
            continue;
        }
        auto owner = bodyOwners.find(contact.body->id);
        if (owner == bodyOwners.end()) {
            continue;
        }
        CharacterContact& record = entry.contacts[contact.body->id];
        record.otherEntity = owner->second;
        record.touched = true;
        record.point = fromBt(contact.point);
        record.normal = fromBt(-contact.normal);
    }
}

void PhysicsSystem::Impl::stepCharacters(ecs::World& w, float step) {
    ecs::Registry& reg = w.registry();
    auto lookup = [this](BodyId id) -> const BodyRecord* { return record(id); };
    core::Vec3 gravity = settings.gravity;
    for (auto& [key, entry] : characters) {
        ecs::Entity e{ecs::EntityId{key}, &w};
        const CharacterController* c = e.valid() ? reg.tryGet<CharacterController>(e.id) : nullptr;
        if (!entry.character || c == nullptr) {
            continue;
        }
        CharacterMover& m = *entry.character;
        btVector3 before = m.position;
        entry.previousPosition = entry.currentPosition;
        entry.previousYaw = entry.yaw;
        if (c->movement != 1) {
            core::Vec3 v = entry.scriptVelocity + entry.addedVelocity;
            entry.addedVelocity = {};
            moveCharacterBody(key, entry, *c, v, step, false);
        } else {
            core::Vec3 g = gravity * finiteOr(c->gravity_scale, 1);
            if (entry.crouchWanted != entry.crouching) {
                const CharacterShape& wanted =
                    entry.crouchWanted ? entry.crouchingShape : entry.standingShape;
                CharacterBodyFilter filter(*this, key,
                                           makeObjectLayer(std::clamp(entry.layer, 0, 31), false),
                                           c->push_rigidbodies);
                if (m.trySetShape(*dynamics, filter, wanted, 1.5f * m.padding)) {
                    entry.crouching = entry.crouchWanted;
                    if (BodyRecord* inner = record(entry.innerBody)) {
                        dynamics->removeRigidBody(inner->body.get());
                        inner->shape = wanted.holder;
                        inner->body->setCollisionShape(wanted.holder->top);
                        setBodyPose(*inner, fromBt(m.position), core::kIdentityQuat, false);
                        dynamics->addRigidBody(inner->body.get());
                    }
                }
            }
            m.updateGroundVelocity(lookup);
            float vy = float(m.velocity.y());
            float gvy = float(m.groundVelocity.y());
            bool groundState = m.groundState == kOnGround;
            bool onGround = false;
            if (!groundState) {
                entry.airTime += step;
            } else {
                entry.airTime = 0;
                if (vy - gvy < 0.1f) {
                    entry.jumps = 0;
                    onGround = true;
                }
            }
            float speed = entry.crouching ? c->crouch_speed
                          : entry.running ? c->run_speed
                                          : c->walk_speed;
            PlanarMotion motion{
                entry.moveInput, finiteOr(speed, 0),           entry.planarVelocity,
                groundState,     finiteOr(c->acceleration, 0), finiteOr(c->air_control, 0)};
            float inputLength = std::hypot(entry.moveInput.x, entry.moveInput.z);
            entry.planarVelocity = planarVelocityAfter(motion, step) +
                                   core::Vec3{entry.addedVelocity.x, 0, entry.addedVelocity.z};
            core::Vec3 base = onGround ? fromBt(m.groundVelocity) : core::Vec3{0, vy, 0};
            base.y += entry.addedVelocity.y;
            entry.addedVelocity = {};
            if (entry.jumpRequest > 0) {
                JumpDecision jump =
                    decideJump(groundState, entry.airTime, finiteOr(c->coyote_time, 0), entry.jumps,
                               c->max_jumps);
                if (c->max_jumps > 0 && jump.allowed) {
                    float height = entry.jumpHeightOverride >= 0 ? entry.jumpHeightOverride
                                                                 : finiteOr(c->jump_height, 0);
                    base.y = (jump.fromGround ? gvy : 0) + jumpSpeed(length(g), height);
                    entry.jumps = jump.count;
                    entry.jumpRequest = 0;
                    entry.airTime = 1 + finiteOr(c->coyote_time, 0);
                } else {
                    entry.jumpRequest -= step;
                }
            }
            core::Vec3 wanted = base + g * step + entry.planarVelocity;
            bool stick = c->stick_to_floor && wanted.y - gvy <= 0.5f;
            float yBefore = float(m.position.y());
            moveCharacterBody(key, entry, *c, wanted, step, stick);
            if ((entry.collisionFlags & kCollidedAbove) != 0 && wanted.y > 0) {
                float achieved = (float(m.position.y()) - yBefore) / step;
                if (wanted.y > achieved) {
                    m.velocity.setY(std::max(0.0f, achieved));
                }
            }
            if (c->rotate_to_movement) {
                bool turned = false;
                entry.yaw = turnTowardsMovement(entry.yaw, entry.planarVelocity, inputLength,
                                                c->rotation_speed, step, turned);
                entry.yawFromMovement = entry.yawFromMovement || turned;
            }
        }
        entry.currentPosition = fromBt(m.position);
        entry.velocity = fromBt((m.position - before) / step);
    }
    characterEventPass();
}

void PhysicsSystem::Impl::characterEventPass() {
    std::vector<PhysicsEvent> pending;
    for (auto& [key, entry] : characters) {
        for (auto it = entry.contacts.begin(); it != entry.contacts.end();) {
            CharacterContact& contact = it->second;
            PhysicsEvent ev;
            ev.entity = {ecs::EntityId{key}, world};
            ev.other = {ecs::EntityId{contact.otherEntity}, world};
            ev.point = contact.point;
            ev.normal = contact.normal;
            ev.contactCount = 1;
            ev.step = stepCount;
            if (bodyOwners.count(it->first) != 0 && contact.touched) {
                contact.relativeVelocity = entry.velocity * -1.0f;
                ev.relativeVelocity = contact.relativeVelocity;
                ev.kind = contact.reported ? kCollisionStay : kCollisionEnter;
                if (world != nullptr) {
                    pending.push_back(ev);
                }
                contact.touched = false;
                contact.reported = true;
                ++it;
            } else {
                if (contact.reported && world != nullptr) {
                    ev.kind = kCollisionExit;
                    ev.relativeVelocity = contact.relativeVelocity;
                    pending.push_back(ev);
                }
                it = entry.contacts.erase(it);
            }
        }
    }
    for (const PhysicsEvent& ev : pending) {
        dispatchEvent(ev);
    }
}

void PhysicsSystem::Impl::writeBackCharacters(ecs::World& w, float alpha) {
    float a = std::clamp(alpha, 0.0f, 1.0f);
    for (auto& [key, entry] : characters) {
        ecs::Entity e{ecs::EntityId{key}, &w};
        if (!entry.character || !e.valid()) {
            continue;
        }
        core::Vec3 p =
            entry.previousPosition + (entry.currentPosition - entry.previousPosition) * a;
        if (entry.yawFromMovement) {
            float y = entry.previousYaw + a * std::remainder(entry.yaw - entry.previousYaw, kTwoPi);
            core::Quat q{0, std::sin(y / 2), 0, std::cos(y / 2)};
            e.setWorldMatrix(core::composeTrs(p, q, worldScaleOf(e)));
        } else if (e.worldPosition() != p) {
            e.setWorldPosition(p);
        }
        entry.lastWrittenPosition = e.worldPosition();
    }
}

// ---- Public operations -------------------------------------------------------------------------

std::int32_t PhysicsSystem::moveCharacter(ecs::World& w, ecs::Entity entity,
                                          const core::Vec3& displacement) {
    Impl& d = *impl_;
    if (!d.running() || !entity.valid()) {
        return 0;
    }
    const CharacterController* c = w.registry().tryGet<CharacterController>(entity.id);
    if (c == nullptr) {
        return 0;
    }
    d.world = &w;
    std::uint32_t key = ecs::toBits(entity.id);
    auto it = d.characters.find(key);
    if (it == d.characters.end() || !it->second.character) {
        entity.setWorldPosition(entity.worldPosition() + displacement);
        return 0;
    }
    CharacterEntry& entry = it->second;
    CharacterMover& m = *entry.character;
    if (differs(entity.worldPosition(), entry.lastWrittenPosition, 0.0001f)) {
        d.teleportCharacter(entry, entity.worldPosition());
    }
    float t = std::max(0.0001f, d.fixedStep());
    btVector3 saved = m.velocity;
    btVector3 before = m.position;
    d.moveCharacterBody(key, entry, *c, displacement * (1 / t), t, false);
    m.velocity = saved;
    core::Vec3 moved = fromBt(m.position - before);
    entry.previousPosition = entry.previousPosition + moved;
    entry.currentPosition = entry.currentPosition + moved;
    entity.setWorldPosition(entity.worldPosition() + moved);
    entry.lastWrittenPosition = entity.worldPosition();
    return entry.collisionFlags;
}

void PhysicsSystem::setMoveInput(ecs::Entity entity, const core::Vec3& direction, bool running) {
    auto it = impl_->characters.find(ecs::toBits(entity.id));
    if (it != impl_->characters.end()) {
        it->second.moveInput = direction;
        it->second.running = running;
    }
}

bool PhysicsSystem::jump(ecs::Entity entity, float height) {
    Impl& d = *impl_;
    auto it = d.characters.find(ecs::toBits(entity.id));
    if (it == d.characters.end() || !it->second.character || !entity.valid()) {
        return false;
    }
    const CharacterController* c = entity.world->registry().tryGet<CharacterController>(entity.id);
    if (c == nullptr || c->max_jumps <= 0) {
        return false;
    }
    CharacterEntry& entry = it->second;
    bool expected = true;
    if (entry.character->groundState != kOnGround && entry.airTime > finiteOr(c->coyote_time, 0)) {
        expected = entry.jumps < c->max_jumps;
    }
    entry.jumpRequest = 0.15f;
    entry.jumpHeightOverride = height;
    return expected;
}

void PhysicsSystem::setCrouch(ecs::Entity entity, bool crouch) {
    auto it = impl_->characters.find(ecs::toBits(entity.id));
    if (it != impl_->characters.end()) {
        it->second.crouchWanted = crouch;
    }
}

void PhysicsSystem::addCharacterVelocity(ecs::Entity entity, const core::Vec3& v) {
    auto it = impl_->characters.find(ecs::toBits(entity.id));
    if (it != impl_->characters.end()) {
        it->second.addedVelocity = it->second.addedVelocity + v;
    }
}

void PhysicsSystem::updateCharacterInput(ecs::World& w, const CharacterInput& input) {
    Impl& d = *impl_;
    if (d.characters.empty()) {
        return;
    }
    ecs::Registry& reg = w.registry();
    float a = input.viewDirection.x;
    float c = input.viewDirection.z;
    if (length(input.viewDirection) < 0.000001f) {
        a = 0;
        c = -1;
        ecs::Entity chosen;
        if (const ecs::StorageBase* cameras = reg.find<ecs::Camera>()) {
            auto ids = cameras->entities();
            for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                ecs::Entity e{*it, &w};
                if (!e.activeInHierarchy()) {
                    continue;
                }
                if (!chosen.valid()) {
                    chosen = e;
                }
                if (reg.get<ecs::Camera>(*it).is_main) {
                    chosen = e;
                    break;
                }
            }
        }
        if (chosen.valid()) {
            core::Vec3 f = chosen.forward();
            a = f.x;
            c = f.z;
        }
    }
    float n = std::hypot(a, c);
    core::Vec3 f = n > 0.0001f ? core::Vec3{a / n, 0, c / n} : core::Vec3{0, 0, -1};
    core::Vec3 right{-f.z, 0, f.x};
    auto key = [](bool down) { return down ? 1.0f : 0.0f; };
    core::Vec3 move =
        f * (key(input.forward) - key(input.back)) + right * (key(input.right) - key(input.left));
    if (float len = length(move); len > 1) {
        move = move * (1 / len);
    }
    std::vector<std::uint32_t> keys;
    for (const auto& [id, entry] : d.characters) {
        keys.push_back(id);
    }
    for (std::uint32_t id : keys) {
        ecs::Entity e{ecs::EntityId{id}, &w};
        const CharacterController* cc = e.valid() ? reg.tryGet<CharacterController>(e.id) : nullptr;
        auto it = d.characters.find(id);
        if (cc == nullptr || cc->movement != 1 || !cc->keyboard || it == d.characters.end()) {
            continue;
        }
        CharacterEntry& entry = it->second;
        entry.moveInput = move;
        entry.running = input.run;
        entry.crouchWanted = input.crouch;
        if (input.jump && !entry.jumpHeld) {
            jump(e, -1);
        }
        entry.jumpHeld = input.jump;
    }
}

CharacterState PhysicsSystem::characterState(ecs::Entity entity) const {
    const Impl& d = *impl_;
    CharacterState s;
    if (!entity.valid()) {
        return s;
    }
    auto it = d.characters.find(ecs::toBits(entity.id));
    if (it == d.characters.end() || !it->second.character) {
        return s;
    }
    const CharacterEntry& entry = it->second;
    const CharacterMover& m = *entry.character;
    s.valid = true;
    s.groundState = m.groundState;
    s.grounded = m.groundState == kOnGround;
    s.crouching = entry.crouching;
    s.velocity = entry.velocity;
    s.flags = entry.collisionFlags;
    s.jumps = entry.jumps;
    if (m.groundState != kInAir) {
        s.groundNormal = fromBt(m.groundNormal);
        s.groundPoint = fromBt(m.groundPoint);
        s.groundVelocity = fromBt(m.groundVelocity);
        auto owner = d.bodyOwners.find(m.groundBody);
        if (owner != d.bodyOwners.end() && d.world != nullptr) {
            s.ground = {ecs::EntityId{owner->second}, d.world};
        }
    }
    return s;
}

std::int32_t PhysicsSystem::characterStateInParents(ecs::Entity entity) const {
    for (ecs::Entity e = entity; e.valid(); e = e.parent()) {
        if (!e.world->registry().has<CharacterController>(e.id)) {
            continue;
        }
        CharacterState s = characterState(e);
        if (!s.valid) {
            return -1;
        }
        return s.grounded || s.groundState == kOnSteepGround ? 1 : 0;
    }
    return -1;
}

} // namespace quorlan::physics
