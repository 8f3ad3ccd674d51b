// Bodies of the physics world: the body pool, the shapes made from collider components, the
// synchronisation that keeps entity bodies in step with their components and transforms, and the
// keyed static meshes that live outside the entity world.
#include "ecs/Components.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/PhysicsCVars.h"
#include "physics/detail/PhysicsImpl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>

namespace quorlan::physics {

namespace {

constexpr std::uint32_t kSlotBits = 22;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kSequenceMask = (1u << (32 - kSlotBits)) - 1;
constexpr float kDensity = 1000.0f;
// A plane is a thick box, so it also works on kinematic bodies and inside compounds.
constexpr float kPlaneHalfExtent = 1000.0f;
constexpr float kPlaneHalfThickness = 0.5f;

btTransform poseOf(const core::Vec3& position, const core::Quat& rotation) {
    return btTransform(toBt(core::normalizeQuat(rotation)), toBt(position));
}

float volumeOf(const btCollisionShape& shape) {
    constexpr float kPi = 3.14159265358979f;
    switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
        return float(8 * h.x() * h.y() * h.z());
    }
    case SPHERE_SHAPE_PROXYTYPE: {
        float r = float(static_cast<const btSphereShape&>(shape).getRadius());
        return 4.0f / 3.0f * kPi * r * r * r;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto& capsule = static_cast<const btCapsuleShape&>(shape);
        float r = float(capsule.getRadius());
        float c = float(capsule.getHalfHeight());
        return kPi * r * r * 2 * c + 4.0f / 3.0f * kPi * r * r * r;
    }
    default:
        return 0;
    }
}

bool finite(const core::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The digest of every setting that shapes an entity's bodies: values become 32 bits and are
// folded in one by one.
class Digest {
public:
    explicit Digest(std::int32_t layer) {
        h_ = 0x14650FB0739D0383ull ^ std::bit_cast<std::uint32_t>(float(layer));
        h_ *= kPrime;
    }
    void word(std::uint32_t v) {
        h_ ^= v;
        h_ *= kPrime;
    }
    void real(float v) { word(std::bit_cast<std::uint32_t>(v)); }
    void flag(bool v) { real(v ? 1.0f : 0.0f); }
    void number(std::int32_t v) { real(float(v)); }
    void vec(const core::Vec3& v) {
        real(v.x);
        real(v.y);
        real(v.z);
    }
    void nothing() { h_ *= kPrime; }
    std::uint64_t value() const { return h_; }

private:
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t h_;
};

void foldCommon(Digest& d, float tag, const ColliderCommon& c) {
    d.real(tag);
    d.flag(c.is_trigger);
    d.real(c.friction);
    d.real(c.bounciness);
    d.word(c.include_layers);
    d.word(c.exclude_layers);
}

bool scaleIsOne(const core::Vec3& s) {
    auto one = [](float c) { return std::fabs(c - 1) <= 0.0001f * std::max(1.0f, std::fabs(c)); };
    return one(s.x) && one(s.y) && one(s.z);
}

bool scalesMatch(const core::Vec3& a, const core::Vec3& b) {
    auto same = [](float x, float y) {
        return std::fabs(x - y) <= 0.0001f * std::max({1.0f, std::fabs(x), std::fabs(y)});
    };
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

} // namespace

// ---- Body pool -----------------------------------------------------------------------------

BodyRecord* PhysicsSystem::Impl::record(BodyId id) const {
    if (id == kNoBody) {
        return nullptr;
    }
    std::uint32_t index = id & kSlotMask;
    if (index >= slots.size() || (slots[index].sequence & kSequenceMask) != id >> kSlotBits) {
        return nullptr;
    }
    return slots[index].record.get();
}

BodyId PhysicsSystem::Impl::createBody(const std::shared_ptr<ShapeHolder>& shape,
                                       const core::Vec3& position, const core::Quat& rotation,
                                       Motion motion, ObjectLayer layer, std::uint32_t entity,
                                       bool sensor,
                                       const std::function<void(BodySettings&)>& customise) {
    // Every kind of body counts against the one capacity of the settings.
    if (liveBodies >= capacity) {
        std::cerr << "[Fisica] No quedan cuerpos libres (sube max_bodies en los ajustes de "
                     "fisica)\n";
        return kNoBody;
    }
    BodySettings s;
    if (customise) {
        customise(s);
    }
    float mass = 0;
    btVector3 inertia(0, 0, 0);
    if (motion == Motion::Dynamic) {
        mass = s.mass > 0 ? s.mass : 1.0f;
        inertia = shape->unitInertia * mass;
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape->top, inertia);
    info.m_friction = s.friction;
    info.m_restitution = s.restitution;
    // Damping is applied before every substep by the engine's own rule.
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_startWorldTransform = poseOf(position, rotation) * shape->centreOfMass;

    auto r = std::make_unique<BodyRecord>();
    r->entity = entity;
    r->objectLayer = layer;
    r->motion = motion;
    r->sensor = sensor;
    r->gravityFactor = s.gravityFactor;
    r->linearDamping = std::max(0.0f, s.linearDamping);
    r->angularDamping = std::max(0.0f, s.angularDamping);
    r->shape = shape;
    r->body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *r->body;
    int flags = body.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (motion == Motion::Static) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    } else if (motion == Motion::Kinematic) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    if (sensor) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    body.setCollisionFlags(flags);
    float threshold = std::max(settings.sleep_threshold, 0.0001f);
    body.setSleepingThresholds(threshold, threshold);
    if (motion == Motion::Dynamic) {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        auto dof = [&](int bit) { return (s.allowedDofs >> bit & 1) ? 1.0f : 0.0f; };
        body.setLinearFactor(btVector3(dof(0), dof(1), dof(2)));
        body.setAngularFactor(btVector3(dof(3), dof(4), dof(5)));
        body.setLinearVelocity(toBt(s.linearVelocity));
        body.setAngularVelocity(toBt(s.angularVelocity));
        if (s.continuous) {
            btVector3 centre;
            btScalar radius = 0;
            shape->top->getBoundingSphere(centre, radius);
            body.setCcdMotionThreshold(radius * 0.5f);
            body.setCcdSweptSphereRadius(radius * 0.5f);
        }
    }

    std::uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    Slot& slot = slots[index];
    BodyId id;
    do {
        slot.sequence = (slot.sequence + 1) & kSequenceMask;
        id = index | (slot.sequence << kSlotBits);
    } while (id == kNoBody);
    r->id = id;
    body.setUserPointer(r.get());
    slot.record = std::move(r);
    ++liveBodies;

    dynamics->addRigidBody(&body);
    BodyRecord& added = *slot.record;
    if (motion == Motion::Dynamic) {
        applyGravity(added);
    }
    if (motion == Motion::Static) {
        body.setActivationState(ISLAND_SLEEPING);
    } else if (!s.allowSleep) {
        body.setActivationState(DISABLE_DEACTIVATION);
    } else {
        body.activate(true);
    }
    if (entity != kNoEntity) {
        bodyOwners[id] = entity;
    }
    return id;
}

void PhysicsSystem::Impl::destroyBody(BodyId id) {
    BodyRecord* r = record(id);
    if (r == nullptr) {
        return;
    }
    dynamics->removeRigidBody(r->body.get());
    bodyOwners.erase(id);
    overrides.erase(id);
    Slot& slot = slots[id & kSlotMask];
    slot.record.reset();
    freeSlots.push_back(id & kSlotMask);
    --liveBodies;
}

core::Vec3 PhysicsSystem::Impl::bodyPosition(const BodyRecord& r) const {
    return fromBt((r.body->getWorldTransform() * r.shape->centreOfMass.inverse()).getOrigin());
}

core::Quat PhysicsSystem::Impl::bodyRotation(const BodyRecord& r) const {
    return fromBt((r.body->getWorldTransform() * r.shape->centreOfMass.inverse()).getRotation());
}

void PhysicsSystem::Impl::setBodyPose(BodyRecord& r, const core::Vec3& position,
                                      const core::Quat& rotation, bool wake) {
    btTransform t = poseOf(position, rotation) * r.shape->centreOfMass;
    r.body->setWorldTransform(t);
    r.body->setInterpolationWorldTransform(t);
    if (wake) {
        r.body->activate(true);
    }
}

void PhysicsSystem::Impl::applyGravity(BodyRecord& r) {
    r.body->setGravity(dynamics->getGravity() * r.gravityFactor);
}

void PhysicsSystem::Impl::simulate(float f, int substeps) {
    struct Move {
        btRigidBody* body;
        btTransform from;
        btTransform to;
    };
    std::vector<Move> moves;
    auto moveTo = [&](BodyId id, const core::Vec3& p, const core::Quat& q) {
        BodyRecord* r = record(id);
        if (r == nullptr) {
            return;
        }
        btTransform to = poseOf(p, q) * r->shape->centreOfMass;
        const btTransform& from = r->body->getWorldTransform();
        if (from.getOrigin() != to.getOrigin() || from.getRotation() != to.getRotation()) {
            moves.push_back({r->body.get(), from, to});
        }
    };
    for (auto& [entity, entry] : bodies) {
        if (entry.type == 1 && entry.sensorBody != kNoBody) {
            // The trigger body of a dynamic entity follows its solid body step by step.
            const BodyRecord* solid = record(entry.body);
            core::Vec3 p = solid ? bodyPosition(*solid) : entry.position;
            core::Quat q = solid ? bodyRotation(*solid) : entry.rotation;
            moveTo(entry.sensorBody, p, q);
        } else if (entry.type == 2) {
            moveTo(entry.body, entry.position, entry.rotation);
            moveTo(entry.sensorBody, entry.position, entry.rotation);
        }
    }
    float sub = f / float(substeps);
    for (int k = 1; k <= substeps; ++k) {
        // The library turns each placement into the velocity that reaches it over the substep,
        // so a kinematic body arrives at its target at the end of the step.
        btScalar t = btScalar(k) / btScalar(substeps);
        for (Move& m : moves) {
            btTransform x(m.from.getRotation().slerp(m.to.getRotation(), t),
                          m.from.getOrigin().lerp(m.to.getOrigin(), t));
            m.body->setWorldTransform(x);
            m.body->activate(true);
        }
        dynamics->stepSimulation(sub, 0, sub);
    }
}

// ---- Shapes and materials ------------------------------------------------------------------

const ColliderPhysicsMaterial* PhysicsSystem::Impl::colliderMaterial(float friction,
                                                                     float bounciness) {
    auto thousandths = [](float v) {
        double scaled = std::isfinite(v) ? std::clamp(double(v) * 1000.0, -2e9, 2e9) : 0.0;
        return static_cast<std::int32_t>(std::llround(scaled));
    };
    std::pair key{thousandths(friction), thousandths(bounciness)};
    auto it = materialCache.find(key);
    if (it == materialCache.end()) {
        auto material = std::make_shared<ColliderPhysicsMaterial>();
        material->friction = std::isfinite(friction) ? std::max(0.0f, friction) : 0.0f;
        material->bounciness = std::isfinite(bounciness) ? std::clamp(bounciness, 0.0f, 1.0f) : 0;
        it = materialCache.emplace(key, std::move(material)).first;
    }
    return it->second.get();
}

void PhysicsSystem::Impl::warnOnce(std::uint32_t entity, const std::string& name,
                                   const char* message) {
    if (warnedEntities.insert(entity).second) {
        std::cerr << "[Fisica] " << name << ": " << message << '\n';
    }
}

void PhysicsSystem::Impl::collectColliderShapes(ecs::World& w, ecs::EntityId id, std::int32_t type,
                                                std::vector<ColliderPart>& solid,
                                                std::vector<ColliderPart>& trigger) {
    ecs::Registry& reg = w.registry();
    ecs::Entity e{id, &w};
    auto add = [&](const ColliderCommon& c, std::unique_ptr<btCollisionShape> shape,
                   const core::Vec3& offset, const btQuaternion& rotation) {
        shape->setUserPointer(
            const_cast<ColliderPhysicsMaterial*>(colliderMaterial(c.friction, c.bounciness)));
        (c.is_trigger ? trigger : solid).push_back({std::move(shape), toBt(offset), rotation});
    };
    const btQuaternion identity = btQuaternion::getIdentity();
    if (const BoxCollider* c = reg.tryGet<BoxCollider>(id)) {
        auto half = [](float size) { return std::max(0.001f, std::fabs(size) / 2); };
        btVector3 h(half(c->size.x), half(c->size.y), half(c->size.z));
        float margin = std::min({0.05f, float(h.x()) / 2, float(h.y()) / 2, float(h.z()) / 2});
        auto box = std::make_unique<btBoxShape>(h);
        box->setMargin(margin);
        add(*c, std::move(box), c->center, identity);
    }
    if (const SphereCollider* c = reg.tryGet<SphereCollider>(id)) {
        add(*c, std::make_unique<btSphereShape>(std::max(0.001f, c->radius)), c->center, identity);
    }
    if (const CapsuleCollider* c = reg.tryGet<CapsuleCollider>(id)) {
        float r = std::max(0.001f, c->radius);
        float half = std::max(0.0f, c->height / 2 - r);
        std::unique_ptr<btCollisionShape> shape;
        if (half >= 0.001f) {
            shape = std::make_unique<btCapsuleShape>(r, 2 * half);
        } else {
            shape = std::make_unique<btSphereShape>(r);
        }
        const float s = std::sqrt(0.5f);
        btQuaternion rotation = c->axis == 0   ? btQuaternion(0, 0, -s, s)
                                : c->axis == 2 ? btQuaternion(s, 0, 0, s)
                                               : identity;
        add(*c, std::move(shape), c->center, rotation);
    }
    if (const MeshCollider* c = reg.tryGet<MeshCollider>(id)) {
        if (type == 1 && !c->convex && reg.has<ecs::MeshRenderer>(id)) {
            warnOnce(toBits(id), e.name(),
                     "un Mesh Collider no convexo no puede ser dinamico: se usa su envolvente "
                     "convexa");
        }
        // A model not loaded yet (or no model source) adds no piece for now.
        std::shared_ptr<const asset::ModelData> model = colliderModel(e);
        const ColliderPhysicsMaterial* material = colliderMaterial(c->friction, c->bounciness);
        std::shared_ptr<const MeshShapeData> data =
            model ? meshShape(model, c->convex || type == 1, material, e.name()) : nullptr;
        if (data) {
            btVector3 offset;
            std::unique_ptr<btCollisionShape> shape = meshPartShape(*data, offset);
            shape->setUserPointer(const_cast<ColliderPhysicsMaterial*>(material));
            (c->is_trigger ? trigger : solid).push_back({std::move(shape), offset, identity, data});
        }
    }
    if (const TerrainCollider* t = terrainOf(id); t != nullptr && type != 1) {
        std::string error;
        HeightField field;
        if (prebuiltTerrain != nullptr) {
            field = std::move(prebuiltTerrain->field);
            error = prebuiltTerrain->error;
        } else {
            field = buildHeightField(t->snapshot.get(), t->height, t->size, error);
        }
        if (field.shape) {
            field.shape->setUserPointer(
                const_cast<ColliderPhysicsMaterial*>(colliderMaterial(t->friction, 0)));
            solid.push_back({std::move(field.shape), field.offset, identity, field.samples});
        } else if (!error.empty()) {
            std::cerr << "[Fisica] " << e.name() << ": terreno no valido (" << error << ")\n";
        }
    }
    if (const PlaneCollider* c = reg.tryGet<PlaneCollider>(id)) {
        if (type == 1) {
            warnOnce(toBits(id), e.name(), "un Plane Collider no puede ser dinamico (se ignora)");
        } else {
            auto slab = std::make_unique<btBoxShape>(
                btVector3(kPlaneHalfExtent, kPlaneHalfThickness, kPlaneHalfExtent));
            slab->setMargin(0.05f);
            add(*c, std::move(slab), {0, -kPlaneHalfThickness, 0}, identity);
        }
    }
}

std::shared_ptr<ShapeHolder>
PhysicsSystem::Impl::combineColliderParts(std::vector<ColliderPart>& parts, const core::Vec3& scale,
                                          const std::string& name,
                                          const core::Vec3& centreOfMassOffset) {
    if (parts.empty()) {
        return nullptr;
    }
    if (!scaleIsOne(scale)) {
        auto zero = [](float c) { return !std::isfinite(c) || std::fabs(c) < 1e-6f; };
        if (zero(scale.x) || zero(scale.y) || zero(scale.z)) {
            std::cerr << "[Fisica] " << name
                      << ": escala no valida (una escala nula no tiene forma)\n";
        } else {
            // Each body has shapes of its own, so scaling them in place touches no other body.
            btVector3 s = toBt(scale);
            btVector3 magnitude(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z));
            for (ColliderPart& part : parts) {
                part.shape->setLocalScaling(magnitude);
                part.offset *= s;
            }
        }
    }
    auto holder = std::make_shared<ShapeHolder>();
    bool moveCentre = length(centreOfMassOffset) > 0.0001f;
    if (parts.size() == 1 && !moveCentre && parts[0].offset.fuzzyZero() &&
        std::fabs(parts[0].rotation.w()) > 0.999999f) {
        holder->top = parts[0].shape.get();
        holder->top->calculateLocalInertia(1, holder->unitInertia);
        holder->shapes.push_back(std::move(parts[0].shape));
        if (parts[0].borrowed) {
            holder->borrowed.push_back(std::move(parts[0].borrowed));
        }
        return holder;
    }
    // The library rotates a body about its transform's origin: the pieces are placed around
    // their common centre of mass, and the body keeps where its shape origin lies.
    auto compound = std::make_unique<btCompoundShape>(true, int(parts.size()));
    std::vector<btScalar> masses;
    std::vector<btTransform> placements;
    btScalar total = 0;
    for (ColliderPart& part : parts) {
        btTransform placement(part.rotation.normalized(), part.offset);
        compound->addChildShape(placement, part.shape.get());
        placements.push_back(placement);
        masses.push_back(volumeOf(*part.shape) * kDensity);
        total += masses.back();
    }
    if (total <= 0) {
        std::fill(masses.begin(), masses.end(), btScalar(1));
        total = btScalar(masses.size());
    }
    btTransform principal;
    btVector3 inertia;
    compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    principal.setOrigin(principal.getOrigin() + toBt(centreOfMassOffset));
    btTransform toCentre = principal.inverse();
    for (int i = 0; i < int(placements.size()); ++i) {
        compound->updateChildTransform(i, toCentre * placements[i],
                                       i + 1 == int(placements.size()));
    }
    holder->centreOfMass = principal;
    holder->unitInertia = inertia / total;
    for (ColliderPart& part : parts) {
        holder->shapes.push_back(std::move(part.shape));
        if (part.borrowed) {
            holder->borrowed.push_back(std::move(part.borrowed));
        }
    }
    holder->top = compound.get();
    holder->shapes.push_back(std::move(compound));
    return holder;
}

// ---- Synchronisation -----------------------------------------------------------------------

std::uint64_t PhysicsSystem::Impl::computeConfigDigest(ecs::World& w, ecs::EntityId id,
                                                       std::int32_t layer) const {
    ecs::Registry& reg = w.registry();
    Digest d(layer);
    if (const Rigidbody* r = reg.tryGet<Rigidbody>(id)) {
        d.number(r->type + 1);
        d.real(r->mass);
        d.real(r->linear_damping);
        d.real(r->angular_damping);
        if (r->use_gravity) {
            d.real(r->gravity_scale);
        } else {
            d.nothing();
        }
        std::int32_t bits = r->freeze_pos_x | r->freeze_pos_y << 1 | r->freeze_pos_z << 2 |
                            r->freeze_rot_x << 3 | r->freeze_rot_y << 4 | r->freeze_rot_z << 5 |
                            r->continuous << 6 | r->allow_sleep << 7;
        d.number(bits);
        d.vec(r->initial_velocity);
        d.vec(r->initial_angular_velocity);
        d.flag(r->interpolate);
        d.word(r->include_layers);
        d.word(r->exclude_layers);
    } else {
        d.nothing();
    }
    if (const BoxCollider* c = reg.tryGet<BoxCollider>(id)) {
        foldCommon(d, 10, *c);
        d.vec(c->size);
        d.vec(c->center);
    }
    if (const SphereCollider* c = reg.tryGet<SphereCollider>(id)) {
        foldCommon(d, 11, *c);
        d.real(c->radius);
        d.vec(c->center);
    }
    if (const CapsuleCollider* c = reg.tryGet<CapsuleCollider>(id)) {
        foldCommon(d, 12, *c);
        d.real(c->radius);
        d.real(c->height);
        d.number(c->axis);
        d.vec(c->center);
    }
    if (const MeshCollider* c = reg.tryGet<MeshCollider>(id)) {
        foldCommon(d, 13, *c);
        d.flag(c->convex);
        // A model that arrives (or changes) rebuilds the body.
        auto model = reinterpret_cast<std::uintptr_t>(colliderModel({id, &w}).get());
        d.word(std::uint32_t(model));
        d.word(std::uint32_t(std::uint64_t(model) >> 32));
    }
    if (const PlaneCollider* c = reg.tryGet<PlaneCollider>(id)) {
        foldCommon(d, 14, *c);
    }
    if (const TerrainCollider* t = terrainOf(id)) {
        d.real(15);
        d.real(t->size);
        d.real(t->height);
        d.real(t->friction);
        d.word(std::uint32_t(t->version));
        d.word(std::uint32_t(t->version >> 32));
        auto heights = reinterpret_cast<std::uintptr_t>(t->snapshot.get());
        d.word(std::uint32_t(heights));
        d.word(std::uint32_t(std::uint64_t(heights) >> 32));
    }
    if (const Vehicle* v = reg.tryGet<Vehicle>(id)) {
        d.real(16);
        d.vec(v->center_of_mass_offset);
    }
    return d.value();
}

void PhysicsSystem::Impl::syncBodies(ecs::World& w, bool simulating) {
    (void)simulating;
    world = &w;
    ecs::Registry& reg = w.registry();
    // Every pass is a full one: each collidable entity is checked, cheaply when unchanged.
    std::vector<ecs::EntityId> list;
    auto gather = [&](const ecs::StorageBase* storage) {
        if (storage != nullptr) {
            list.insert(list.end(), storage->entities().begin(), storage->entities().end());
        }
    };
    gather(reg.find<BoxCollider>());
    gather(reg.find<SphereCollider>());
    gather(reg.find<CapsuleCollider>());
    gather(reg.find<MeshCollider>());
    gather(reg.find<PlaneCollider>());
    gatherTerrains(w);
    for (const auto& [bits, terrain] : terrains) {
        list.push_back(terrain.entity);
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());

    completeMeshCooks();
    if (frameCount % 600 == 599) {
        pruneShapeCaches();
    }
    ++frameCount;
    terrainsApplied = 0;
    for (ecs::EntityId id : list) {
        syncEntity(w, id, simulating);
    }
    dropUnaskedTerrainBuilds();
    for (auto it = bodies.begin(); it != bodies.end();) {
        if (it->second.lastSeenPass != frameCount) {
            removeEntryBodies(it->second);
            it = bodies.erase(it);
        } else {
            ++it;
        }
    }
    dirtyEntities.clear();
    firstSync = false;
    if (overrides.dirty()) {
        overrides.rebuildIncludeMatrix([this](std::uint32_t body) -> std::optional<std::uint32_t> {
            auto owner = bodyOwners.find(body);
            if (owner == bodyOwners.end()) {
                return std::nullopt;
            }
            auto entry = bodies.find(owner->second);
            if (entry == bodies.end()) {
                return std::nullopt;
            }
            return static_cast<std::uint32_t>(entry->second.layer);
        });
    }
}

void PhysicsSystem::Impl::syncEntity(ecs::World& w, ecs::EntityId id, bool simulating) {
    ecs::Registry& reg = w.registry();
    ecs::Entity e{id, &w};
    if (!e.activeInHierarchy()) {
        return;
    }
    const core::Mat4 matrix = e.worldMatrix();
    // A character's body belongs to the character.
    if (reg.has<CharacterController>(id)) {
        return;
    }
    const ecs::EntityInfo* info = reg.tryGet<ecs::EntityInfo>(id);
    std::uint64_t digest = computeConfigDigest(w, id, info ? info->layer : 0);
    std::uint32_t key = toBits(id);
    auto it = bodies.find(key);
    if (it != bodies.end()) {
        it->second.lastSeenPass = frameCount;
    }
    bool same =
        it != bodies.end() && it->second.configDigest == digest && dirtyEntities.count(key) == 0;
    if (same && it->second.worldMatrix == matrix) {
        return;
    }
    core::Vec3 position;
    core::Quat rotation;
    core::Vec3 scale;
    core::decompose(matrix, position, rotation, scale);
    rotation = core::normalizeQuat(rotation);
    if (terrainOf(id) != nullptr) {
        // Height fields only ever move.
        rotation = core::kIdentityQuat;
        scale = {1, 1, 1};
    }

    if (same && scalesMatch(scale, it->second.scale)) {
        BodyEntry& entry = it->second;
        entry.worldMatrix = matrix;
        if (std::fabs(position.x - entry.position.x) <= 0.00001f &&
            std::fabs(position.y - entry.position.y) <= 0.00001f &&
            std::fabs(position.z - entry.position.z) <= 0.00001f &&
            std::fabs(rotation.x * entry.rotation.x + rotation.y * entry.rotation.y +
                      rotation.z * entry.rotation.z + rotation.w * entry.rotation.w) > 0.999999f) {
            return;
        }
        entry.position = entry.previousPosition = entry.currentPosition = position;
        entry.rotation = entry.previousRotation = entry.currentRotation = rotation;
        if (simulating && entry.type == 2) {
            return; // the fixed step moves kinematic bodies
        }
        for (BodyId body : {entry.body, entry.sensorBody}) {
            if (BodyRecord* r = record(body)) {
                setBodyPose(*r, position, rotation, entry.type == 1);
            }
        }
        return;
    }

    if (cvars::asyncTerrain.value() && asyncTerrainEligible(w, id)) {
        syncTerrainAsync(w, id, digest, matrix, position, simulating);
        return;
    }
    if (it == bodies.end()) {
        it = bodies.emplace(key, BodyEntry{}).first;
    }
    BodyEntry& entry = it->second;
    KeptVelocity kept;
    bool keep = false;
    if (const BodyRecord* r = record(entry.body); r && simulating && entry.type == 1) {
        kept = {fromBt(r->body->getLinearVelocity()), fromBt(r->body->getAngularVelocity())};
        keep = true;
    }
    resetEntry(entry, key, digest, matrix, position, rotation, scale);
    buildEntry(w, id, entry, simulating, keep ? &kept : nullptr);
}

void PhysicsSystem::Impl::resetEntry(BodyEntry& entry, std::uint32_t entity, std::uint64_t digest,
                                     const core::Mat4& matrix, const core::Vec3& position,
                                     const core::Quat& rotation, const core::Vec3& scale) {
    removeEntryBodies(entry);
    entry.lastSeenPass = frameCount;
    entry.entity = entity;
    entry.configDigest = digest;
    entry.worldMatrix = matrix;
    entry.position = position;
    entry.rotation = rotation;
    entry.scale = scale;
}

void PhysicsSystem::Impl::buildEntry(ecs::World& w, ecs::EntityId id, BodyEntry& entry,
                                     bool simulating, const KeptVelocity* kept) {
    ecs::Registry& reg = w.registry();
    ecs::Entity e{id, &w};
    buildingEntity = toBits(id);
    const Rigidbody* rb = reg.tryGet<Rigidbody>(id);
    entry.type = rb ? rb->type : 0;
    entry.interpolate = rb ? rb->interpolate : true;
    entry.previousPosition = entry.currentPosition = entry.position;
    entry.previousRotation = entry.currentRotation = entry.rotation;

    std::vector<ColliderPart> solidParts;
    std::vector<ColliderPart> triggerParts;
    collectColliderShapes(w, id, entry.type, solidParts, triggerParts);
    core::Vec3 centreOffset;
    if (const Vehicle* v = reg.tryGet<Vehicle>(id);
        v && entry.type == 1 && !solidParts.empty() && finite(v->center_of_mass_offset)) {
        centreOffset = v->center_of_mass_offset;
    }
    std::shared_ptr<ShapeHolder> solid =
        combineColliderParts(solidParts, entry.scale, e.name(), centreOffset);
    std::shared_ptr<ShapeHolder> trigger =
        combineColliderParts(triggerParts, entry.scale, e.name(), {});

    const ecs::EntityInfo* info = reg.tryGet<ecs::EntityInfo>(id);
    entry.layer = std::clamp(info ? info->layer : 0, 0, 31);
    ObjectLayer objectLayer = makeObjectLayer(entry.layer, entry.type != 1 && entry.type != 2);

    LayerOverride solidMasks{rb ? rb->include_layers : 0u, rb ? rb->exclude_layers : 0u};
    LayerOverride sensorMasks = solidMasks;
    auto masks = [&](const ColliderCommon* c) {
        if (c != nullptr) {
            LayerOverride& m = c->is_trigger ? sensorMasks : solidMasks;
            m.include |= c->include_layers;
            m.exclude |= c->exclude_layers;
        }
    };
    masks(reg.tryGet<BoxCollider>(id));
    masks(reg.tryGet<SphereCollider>(id));
    masks(reg.tryGet<CapsuleCollider>(id));
    masks(reg.tryGet<MeshCollider>(id));
    masks(reg.tryGet<PlaneCollider>(id));

    if (solid) {
        Motion motion = entry.type == 1   ? Motion::Dynamic
                        : entry.type == 2 ? Motion::Kinematic
                                          : Motion::Static;
        bool frozen = rb && rb->freeze_pos_x && rb->freeze_pos_y && rb->freeze_pos_z &&
                      rb->freeze_rot_x && rb->freeze_rot_y && rb->freeze_rot_z;
        if (motion == Motion::Dynamic && frozen) {
            motion = Motion::Kinematic;
        }
        auto customise = [&](BodySettings& s) {
            s.friction = 0.6f;
            if (rb == nullptr || motion != Motion::Dynamic) {
                return;
            }
            s.mass = std::isfinite(rb->mass) ? std::max(0.001f, rb->mass) : 1.0f;
            s.linearDamping = std::max(0.0f, rb->linear_damping);
            s.angularDamping = std::max(0.0f, rb->angular_damping);
            s.gravityFactor = rb->use_gravity ? rb->gravity_scale : 0.0f;
            s.continuous = rb->continuous;
            s.allowSleep = rb->allow_sleep;
            s.allowedDofs = std::uint8_t(0x3F & ~(rb->freeze_pos_x | rb->freeze_pos_y << 1 |
                                                  rb->freeze_pos_z << 2 | rb->freeze_rot_x << 3 |
                                                  rb->freeze_rot_y << 4 | rb->freeze_rot_z << 5));
            if (kept != nullptr) {
                s.linearVelocity = kept->linear;
                s.angularVelocity = kept->angular;
            } else if (simulating) {
                s.linearVelocity = rb->initial_velocity;
                s.angularVelocity = rb->initial_angular_velocity;
            }
        };
        entry.body = createBody(solid, entry.position, entry.rotation, motion, objectLayer,
                                toBits(id), false, customise);
        if (entry.body != kNoBody) {
            overrides.set(entry.body, solidMasks);
        }
    }
    if (trigger) {
        Motion motion = entry.type == 1 || entry.type == 2 ? Motion::Kinematic : Motion::Static;
        bool isStatic = motion == Motion::Static;
        entry.sensorBody =
            createBody(trigger, entry.position, entry.rotation, motion, objectLayer, toBits(id),
                       true, [isStatic](BodySettings& s) { s.allowSleep = isStatic; });
        if (entry.sensorBody != kNoBody) {
            overrides.set(entry.sensorBody, sensorMasks);
        }
    }
    buildingEntity = kNoEntity;
}

void PhysicsSystem::Impl::removeEntryBodies(BodyEntry& entry) {
    for (BodyId* id : {&entry.body, &entry.sensorBody}) {
        BodyRecord* r = record(*id);
        if (r == nullptr) {
            *id = kNoBody;
            continue;
        }
        bodyOwners.erase(*id);
        overrides.erase(*id);
        endContactsOf(*id);
        // What rested on the body must fall.
        wakeAround(*r->body, 0.25f);
        destroyBody(*id);
        *id = kNoBody;
    }
}

void PhysicsSystem::Impl::wakeAround(const btRigidBody& body, float margin) {
    struct WakeInBox final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            static_cast<btCollisionObject*>(proxy->m_clientObject)->activate();
            return true;
        }
    };
    btVector3 low;
    btVector3 high;
    body.getAabb(low, high);
    btVector3 grow(margin, margin, margin);
    WakeInBox wake;
    broadphase->aabbTest(low - grow, high + grow, wake);
}

// ---- Keyed static meshes -------------------------------------------------------------------

void PhysicsSystem::Impl::removeStaticMeshBody(StaticMeshRecord& mesh) {
    BodyRecord* r = running() ? record(mesh.body) : nullptr;
    if (r != nullptr) {
        wakeAround(*r->body, 0.5f);
        destroyBody(mesh.body);
    }
    mesh.body = kNoBody;
}

void PhysicsSystem::Impl::buildStaticMesh(StaticMeshRecord& mesh) {
    removeStaticMeshBody(mesh);
    if (!running() || mesh.vertices.size() < 3) {
        return;
    }
    auto holder = std::make_shared<ShapeHolder>();
    holder->mesh = std::make_unique<btTriangleMesh>();
    const std::vector<core::Vec3>& v = mesh.vertices;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        // Degenerate and non-finite triangles would only give contacts without a normal.
        core::Vec3 n = core::cross(v[i + 1] - v[i], v[i + 2] - v[i]);
        if (finite(v[i]) && finite(v[i + 1]) && finite(v[i + 2]) && core::dot(n, n) > 1e-12f) {
            holder->mesh->addTriangle(toBt(v[i]), toBt(v[i + 1]), toBt(v[i + 2]));
        }
    }
    if (holder->mesh->getNumTriangles() == 0) {
        std::cerr << "[Fisica] Malla estatica no valida: ningun triangulo tiene area\n";
        return;
    }
    auto shape = std::make_unique<btBvhTriangleMeshShape>(holder->mesh.get(), true);
    holder->edges = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(shape.get(), holder->edges.get());
    holder->top = shape.get();
    holder->shapes.push_back(std::move(shape));
    mesh.body = createBody(holder, mesh.origin, core::kIdentityQuat, Motion::Static,
                           makeObjectLayer(mesh.layer, true), kNoEntity, false, nullptr);
}

void PhysicsSystem::setStaticMesh(std::uint64_t key, const core::Vec3& origin,
                                  std::vector<core::Vec3>&& vertices, std::int32_t layer) {
    if (vertices.size() < 3) {
        removeStaticMesh(key);
        return;
    }
    StaticMeshRecord& mesh = impl_->staticMeshes[key];
    mesh.origin = origin;
    mesh.vertices = std::move(vertices);
    mesh.layer = layer;
    impl_->buildStaticMesh(mesh);
}

void PhysicsSystem::removeStaticMesh(std::uint64_t key) {
    auto it = impl_->staticMeshes.find(key);
    if (it != impl_->staticMeshes.end()) {
        impl_->removeStaticMeshBody(it->second);
        impl_->staticMeshes.erase(it);
    }
}

void PhysicsSystem::clearStaticMeshes() {
    for (auto& [key, mesh] : impl_->staticMeshes) {
        impl_->removeStaticMeshBody(mesh);
    }
    impl_->staticMeshes.clear();
}

std::size_t PhysicsSystem::staticMeshCount() const {
    return impl_->staticMeshes.size();
}

} // namespace quorlan::physics
