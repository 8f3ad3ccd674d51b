#include "physics/PhysicsComponents.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsRegistration.h"
#include "tests/ecs/TestVisitors.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace quorlan::physics {
namespace {

using ecs::AssetRef;
using ecs::EnumOptions;
using ecs::FloatHint;
using ecs::PropertyDesc;
using ecs::PropertyVisitor;

// Records the top-level keys (array elements' own fields are not counted) and can refuse groups.
class KeyLister : public PropertyVisitor {
public:
    explicit KeyLister(bool allFields = true, bool openGroups = true)
        : allFields_(allFields), openGroups_(openGroups) {}
    std::vector<std::string> keys;
    int groupsEnded = 0;
    int allFieldsAsked = 0;

    bool visitsAllFields() override {
        ++allFieldsAsked;
        return allFields_;
    }
    bool beginGroup(const char*, bool) override { return openGroups_; }
    void endGroup() override { ++groupsEnded; }
    bool visitVec2(const PropertyDesc& d, core::Vec2&, float) override { return note(d); }
    bool visitVec3(const PropertyDesc& d, core::Vec3&, std::int32_t) override { return note(d); }
    bool visitString(const PropertyDesc& d, std::string&) override { return note(d); }
    bool visitBool(const PropertyDesc& d, bool&) override { return note(d); }
    bool visitInt(const PropertyDesc& d, std::int32_t&, std::int32_t, std::int32_t) override {
        return note(d);
    }
    bool visitFloat(const PropertyDesc& d, float&, const FloatHint&) override { return note(d); }
    bool visitEnum(const PropertyDesc& d, std::int32_t& v, EnumOptions) override {
        v = 77; // a refused enum must not be stored
        return note(d);
    }
    bool visitAsset(const PropertyDesc& d, AssetRef&, std::int32_t) override { return note(d); }
    bool visitEntity(const PropertyDesc& d, Uuid&) override { return note(d); }
    bool beginArray(const PropertyDesc& d, std::uint64_t&) override {
        note(d);
        ++depth_;
        return true;
    }
    std::int32_t endArray() override {
        --depth_;
        return -1;
    }
    bool visitLayerMask(const PropertyDesc& d, std::uint32_t&) override { return note(d); }

private:
    bool note(const PropertyDesc& d) {
        if (depth_ == 0) {
            keys.push_back(d.key);
        }
        return false;
    }
    bool allFields_;
    bool openGroups_;
    int depth_ = 0;
};

template <class T> std::vector<std::string> keysOf(T component, bool allFields = true) {
    KeyLister lister(allFields);
    describeComponent(component, lister);
    return lister.keys;
}

TEST(PhysicsComponents, SerialisersReceiveEveryKey) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::size_t count;
    };
    Rigidbody kinematic;
    kinematic.type = 2;
    kinematic.use_gravity = false;
    CharacterController manual;
    manual.movement = 0;
    manual.rotate_to_movement = false;
    Vehicle manualBox;
    manualBox.automatic = false;
    manualBox.keyboard = false;
    manualBox.anti_roll_bars = false;
    const Case cases[] = {
        {"Rigidbody", keysOf(Rigidbody{}), 19},
        {"kinematic Rigidbody without gravity", keysOf(kinematic), 19},
        {"BoxCollider", keysOf(BoxCollider{}), 7},
        {"SphereCollider", keysOf(SphereCollider{}), 7},
        {"CapsuleCollider", keysOf(CapsuleCollider{}), 9},
        {"MeshCollider", keysOf(MeshCollider{}), 6},
        {"PlaneCollider", keysOf(PlaneCollider{}), 5},
        {"CharacterController", keysOf(CharacterController{}), 24},
        {"manual CharacterController", keysOf(manual), 24},
        {"Vehicle", keysOf(Vehicle{}), 36},
        {"manual Vehicle without keyboard", keysOf(manualBox), 36},
        {"WheelCollider", keysOf(WheelCollider{}), 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.keys.size(), c.count);
    }
    EXPECT_EQ(keysOf(Rigidbody{}).front(), "type");
    EXPECT_EQ(keysOf(Rigidbody{}).back(), "interpolate");
    EXPECT_EQ(keysOf(BoxCollider{}),
              (std::vector<std::string>{"is_trigger", "friction", "bounciness", "include_layers",
                                        "exclude_layers", "size", "center"}));
}

TEST(PhysicsComponents, ToolsSeeOnlyFieldsWhoseConditionHolds) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::vector<std::string> expected;
    };
    Rigidbody staticBody;
    staticBody.type = 0;
    Rigidbody noGravity;
    noGravity.use_gravity = false;
    CharacterController manual;
    manual.movement = 0;
    Vehicle noActions;
    noActions.use_input_actions = false;
    const Case cases[] = {
        {"static Rigidbody shows type alone", keysOf(staticBody, false), {"type"}},
        {"manual character shows rows 1 to 9",
         keysOf(manual, false),
         {"height", "radius", "center", "slope_limit", "step_offset", "skin_width",
          "stick_to_floor", "push_rigidbodies", "mass", "push_strength", "movement"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.keys, c.expected);
    }
    std::vector<std::string> body = keysOf(noGravity, false);
    EXPECT_EQ(std::count(body.begin(), body.end(), "gravity_scale"), 0);
    EXPECT_EQ(body.size(), 18u);
    std::vector<std::string> vehicle = keysOf(noActions, false);
    EXPECT_EQ(std::count(vehicle.begin(), vehicle.end(), "drive_action"), 0);
    EXPECT_EQ(std::count(vehicle.begin(), vehicle.end(), "use_input_actions"), 1);
    EXPECT_EQ(vehicle.size(), 31u);
}

TEST(PhysicsComponents, RefusedGroupsAndEnumsChangeNothing) {
    Rigidbody body;
    KeyLister closed(true, false);
    describeComponent(body, closed);
    // type (stored back only on true: the lister returned false), then the fields outside the
    // two groups; no endGroup for a refused group.
    EXPECT_EQ(body.type, 1);
    EXPECT_EQ(closed.keys.size(), 19u - 8u);
    EXPECT_EQ(closed.groupsEnded, 0);
    EXPECT_EQ(closed.allFieldsAsked, 1);

    CapsuleCollider capsule;
    KeyLister all;
    describeComponent(capsule, all);
    EXPECT_EQ(capsule.axis, 1);

    WheelCollider wheel;
    KeyLister wheelLister(false);
    describeComponent(wheel, wheelLister);
    EXPECT_EQ(wheelLister.allFieldsAsked, 0);
    EXPECT_EQ(wheelLister.keys.size(), 22u);
}

TEST(PhysicsComponents, VehicleListsFollowTheArrayProtocol) {
    ecs::test::TableReader reader;
    Vehicle v;
    reader.arrayCounts["torque_curve"] = 5;
    reader.arrayCounts["gears"] = 7;
    describeComponent(v, reader);
    ASSERT_EQ(v.torque_curve.size(), 5u);
    EXPECT_FLOAT_EQ(v.torque_curve[1].x, 0.66f);
    EXPECT_FLOAT_EQ(v.torque_curve[3].x, 0.0f);
    EXPECT_FLOAT_EQ(v.torque_curve[4].y, 1.0f);
    ASSERT_EQ(v.gears.size(), 7u);
    EXPECT_FLOAT_EQ(v.gears[6].ratio, 1.0f);

    Vehicle empty;
    ecs::test::TableReader none;
    none.arrayCounts["gears"] = 0;
    describeComponent(empty, none);
    EXPECT_TRUE(empty.gears.empty());

    struct Case {
        const char* name;
        std::int32_t erase;
        std::size_t points;
    };
    for (const Case& c : {Case{"erase the last of three", 2, 2}, Case{"erase past the end", 3, 3},
                          Case{"negative erases nothing", -1, 3}}) {
        SCOPED_TRACE(c.name);
        Vehicle three;
        ecs::test::TableReader eraser;
        eraser.eraseIndex = c.erase;
        eraser.arrayCounts["gears"] = 3;
        describeComponent(three, eraser);
        EXPECT_EQ(three.torque_curve.size(), c.points);
    }
}

TEST(PhysicsComponents, NewComponentDefaults) {
    Vehicle v;
    EXPECT_EQ(v.drive_action, "Move");
    EXPECT_EQ(v.handbrake_action, "Jump");
    EXPECT_TRUE(v.brake_action.empty() && v.shift_up_action.empty() && v.shift_down_action.empty());
    WheelCollider w;
    EXPECT_EQ(w.max_steer_angle, 0.0f);
    EXPECT_TRUE(w.drive);
    EXPECT_EQ(w.max_handbrake_torque, 0.0f);
}

// Writes every visited value as text in visit order; a second pass replays them into another
// component. A field missed on either side shifts the sequence and shows in the comparison.
class Recorder : public PropertyVisitor {
public:
    std::vector<std::string> values;
    bool visitVec2(const PropertyDesc& d, core::Vec2& v, float) override {
        return put(d, fmt(v.x) + "," + fmt(v.y));
    }
    bool visitVec3(const PropertyDesc& d, core::Vec3& v, std::int32_t) override {
        return put(d, fmt(v.x) + "," + fmt(v.y) + "," + fmt(v.z));
    }
    bool visitString(const PropertyDesc& d, std::string& v) override { return put(d, v); }
    bool visitBool(const PropertyDesc& d, bool& v) override { return put(d, v ? "1" : "0"); }
    bool visitInt(const PropertyDesc& d, std::int32_t& v, std::int32_t, std::int32_t) override {
        return put(d, std::to_string(v));
    }
    bool visitFloat(const PropertyDesc& d, float& v, const FloatHint&) override {
        return put(d, fmt(v));
    }
    bool visitEnum(const PropertyDesc& d, std::int32_t& v, EnumOptions) override {
        return put(d, std::to_string(v));
    }
    bool visitAsset(const PropertyDesc& d, AssetRef& v, std::int32_t) override {
        return put(d, v.uuid.toString());
    }
    bool visitEntity(const PropertyDesc& d, Uuid& v) override { return put(d, v.toString()); }
    bool beginArray(const PropertyDesc& d, std::uint64_t& count) override {
        put(d, std::to_string(count));
        return true;
    }
    bool visitLayerMask(const PropertyDesc& d, std::uint32_t& v) override {
        return put(d, std::to_string(v));
    }

private:
    static std::string fmt(float f) {
        std::ostringstream s;
        s.precision(9);
        s << f;
        return s.str();
    }
    bool put(const PropertyDesc& d, const std::string& text) {
        values.push_back(std::string(d.key) + "=" + text);
        return false;
    }
};

class Replayer : public PropertyVisitor {
public:
    explicit Replayer(std::vector<std::string> values) : values_(std::move(values)) {}
    bool visitVec2(const PropertyDesc& d, core::Vec2& v, float) override {
        std::istringstream s(take(d));
        char comma;
        return bool(s >> v.x >> comma >> v.y);
    }
    bool visitVec3(const PropertyDesc& d, core::Vec3& v, std::int32_t) override {
        std::istringstream s(take(d));
        char comma;
        return bool(s >> v.x >> comma >> v.y >> comma >> v.z);
    }
    bool visitString(const PropertyDesc& d, std::string& v) override {
        v = take(d);
        return true;
    }
    bool visitBool(const PropertyDesc& d, bool& v) override {
        v = take(d) == "1";
        return true;
    }
    bool visitInt(const PropertyDesc& d, std::int32_t& v, std::int32_t, std::int32_t) override {
        v = std::stoi(take(d));
        return true;
    }
    bool visitFloat(const PropertyDesc& d, float& v, const FloatHint&) override {
        v = std::stof(take(d));
        return true;
    }
    bool visitEnum(const PropertyDesc& d, std::int32_t& v, EnumOptions) override {
        v = std::stoi(take(d));
        return true;
    }
    bool visitAsset(const PropertyDesc& d, AssetRef& v, std::int32_t) override {
        v.uuid = Uuid::fromString(take(d));
        return true;
    }
    bool visitEntity(const PropertyDesc& d, Uuid& v) override {
        v = Uuid::fromString(take(d));
        return true;
    }
    bool beginArray(const PropertyDesc& d, std::uint64_t& count) override {
        count = std::stoull(take(d));
        return true;
    }
    bool visitLayerMask(const PropertyDesc& d, std::uint32_t& v) override {
        v = static_cast<std::uint32_t>(std::stoul(take(d)));
        return true;
    }

private:
    std::string take(const PropertyDesc& d) {
        EXPECT_LT(next_, values_.size());
        if (next_ >= values_.size()) {
            return "0";
        }
        const std::string& entry = values_[next_++];
        std::string prefix = std::string(d.key) + "=";
        EXPECT_EQ(entry.rfind(prefix, 0), 0u) << entry << " read as " << d.key;
        return entry.substr(prefix.size());
    }
    std::vector<std::string> values_;
    std::size_t next_ = 0;
};

struct RegisteredType {
    const char* name;
    // Sets every field of a fresh component to a value other than its default.
    std::function<void(ecs::World&, ecs::EntityId)> fill;
};

template <class T> T& component(ecs::World& w, ecs::EntityId e) {
    return *w.registry().tryGet<T>(e);
}

void fillCollider(ColliderCommon& c) {
    c.is_trigger = true;
    c.friction = 0.25f;
    c.bounciness = 0.75f;
    c.include_layers = 0x80000001u;
    c.exclude_layers = 6;
}

std::vector<RegisteredType> registeredTypes() {
    return {
        {"Rigidbody",
         [](ecs::World& w, ecs::EntityId e) {
             Rigidbody& r = component<Rigidbody>(w, e);
             r = {2,    3.5f,  0.5f,      0.25f,     false, -2.0f, true,        false, true, false,
                  true, false, {1, 2, 3}, {4, 5, 6}, true,  false, 0xFFFFFFFFu, 8,     false};
         }},
        {"BoxCollider",
         [](ecs::World& w, ecs::EntityId e) {
             BoxCollider& c = component<BoxCollider>(w, e);
             fillCollider(c);
             c.size = {2, 3, 4};
             c.center = {0.5f, -1, 0};
         }},
        {"SphereCollider",
         [](ecs::World& w, ecs::EntityId e) {
             SphereCollider& c = component<SphereCollider>(w, e);
             fillCollider(c);
             c.radius = 1.25f;
             c.center = {1, 1, 1};
         }},
        {"CapsuleCollider",
         [](ecs::World& w, ecs::EntityId e) {
             CapsuleCollider& c = component<CapsuleCollider>(w, e);
             fillCollider(c);
             c.radius = 0.3f;
             c.height = 1.7f;
             c.axis = 5; // out of range: kept as stored
             c.center = {0, 0.85f, 0};
         }},
        {"MeshCollider",
         [](ecs::World& w, ecs::EntityId e) {
             fillCollider(component<MeshCollider>(w, e));
             component<MeshCollider>(w, e).convex = true;
         }},
        {"PlaneCollider",
         [](ecs::World& w, ecs::EntityId e) { fillCollider(component<PlaneCollider>(w, e)); }},
        {"CharacterController",
         [](ecs::World& w, ecs::EntityId e) {
             CharacterController& c = component<CharacterController>(w, e);
             c.height = 1.8f;
             c.movement = 0;
             c.max_jumps = 2;
             c.rotate_to_movement = false;
             c.rotation_speed = 90;
             c.push_strength = 12;
         }},
        {"Vehicle",
         [](ecs::World& w, ecs::EntityId e) {
             Vehicle& v = component<Vehicle>(w, e);
             v.torque_curve = {{0, 0.5f}, {0.2f, 0.7f}, {0.5f, 1}, {0.8f, 0.9f}, {1, 0.6f}};
             v.gears = {{3.1f}, {2.0f}};
             v.automatic = false;
             v.shift_up_rpm = 4321;
             v.keyboard = false;
             v.brake_action = "Frenar";
             v.engine_sound = Uuid::fromString("01234567-89ab-cdef-0123-456789abcdef");
             v.skid_threshold = 0.3f;
         }},
        {"WheelCollider",
         [](ecs::World& w, ecs::EntityId e) {
             WheelCollider& c = component<WheelCollider>(w, e);
             c.radius = 0.5f;
             c.max_steer_angle = 35;
             c.drive = false;
             c.sideways_asymptote_value = 0.8f;
             c.visual = Uuid::fromString("00000000-0000-0000-0000-00000000beef");
         }},
    };
}

std::vector<std::string> record(const ecs::ComponentInfo& info, ecs::World& w, ecs::EntityId e) {
    Recorder recorder;
    info.visit(w, e, recorder);
    return recorder.values;
}

TEST(PhysicsRegistration, EveryComponentRoundTripsThroughTheRegistry) {
    registerPhysicsComponents();
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    for (const RegisteredType& type : registeredTypes()) {
        SCOPED_TRACE(type.name);
        const ecs::ComponentInfo* info = registry.find(type.name);
        ASSERT_NE(info, nullptr);
        ecs::World world;
        ecs::EntityId source = world.createEntity("a").id;
        ecs::EntityId target = world.createEntity("b").id;
        info->add(world, source);
        std::vector<std::string> defaults = record(*info, world, source);
        type.fill(world, source);
        std::vector<std::string> written = record(*info, world, source);
        EXPECT_NE(written, defaults);

        info->add(world, target);
        Replayer replayer(written);
        EXPECT_TRUE(info->visit(world, target, replayer));
        EXPECT_EQ(record(*info, world, target), written);
    }
}

TEST(PhysicsRegistration, InfosHooksAndCounters) {
    registerPhysicsComponents();
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    std::size_t before = registry.components().size();
    registerPhysicsComponents();
    EXPECT_EQ(registry.components().size(), before);

    struct Case {
        const char* name;
        const char* display;
    };
    const Case cases[] = {
        {"Rigidbody", "Rigidbody"},
        {"BoxCollider", "Box Collider"},
        {"SphereCollider", "Sphere Collider"},
        {"CapsuleCollider", "Capsule Collider"},
        {"MeshCollider", "Mesh Collider"},
        {"PlaneCollider", "Plane Collider"},
        {"CharacterController", "Character Controller"},
        {"Vehicle", "Vehiculo"},
        {"WheelCollider", "Wheel Collider"},
    };
    std::int32_t previous = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ecs::ComponentInfo* info = registry.find(c.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->displayName, c.display);
        EXPECT_EQ(info->category, "Fisica");
        EXPECT_TRUE(info->removable && info->addable);
        EXPECT_GT(registry.indexOf(c.name), previous);
        previous = registry.indexOf(c.name);
    }

    const ecs::ComponentInfo* rigidbody = registry.find("Rigidbody");
    ecs::World world;
    ecs::EntityId e = world.createEntity("cubo").id;
    std::uint64_t counter = world.changeCounter();
    ecs::test::RecordingVisitor untouched;
    EXPECT_FALSE(rigidbody->visit(world, e, untouched));
    EXPECT_TRUE(untouched.fields.empty());
    rigidbody->remove(world, e);
    EXPECT_EQ(world.changeCounter(), counter);
    rigidbody->add(world, e);
    world.registry().tryGet<Rigidbody>(e)->mass = 9;
    rigidbody->add(world, e);
    EXPECT_EQ(world.changeCounter(), counter + 1);
    EXPECT_EQ(world.registry().tryGet<Rigidbody>(e)->mass, 9.0f);
    // Every field passed, none reported as changed.
    ecs::test::RecordingVisitor writer;
    EXPECT_FALSE(rigidbody->visit(world, e, writer));
    EXPECT_EQ(writer.fields.size(), 19u);
    rigidbody->remove(world, e);
    EXPECT_EQ(world.changeCounter(), counter + 2);
    EXPECT_FALSE(rigidbody->has(world, e));
}

TEST(PhysicsRegistration, CopyingAVehicleReplacesItsLists) {
    registerPhysicsComponents();
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find("Vehicle");
    ecs::World world;
    ecs::EntityId a = world.createEntity("a").id;
    ecs::EntityId b = world.createEntity("b").id;
    info->add(world, a);
    info->add(world, b);
    world.registry().tryGet<Vehicle>(a)->gears = {{4.0f}};
    world.registry().tryGet<Vehicle>(a)->drive_action = "Conducir";
    std::uint64_t counter = world.changeCounter();
    info->copy(world, a, b);
    const Vehicle& copy = *world.registry().tryGet<Vehicle>(b);
    ASSERT_EQ(copy.gears.size(), 1u);
    EXPECT_FLOAT_EQ(copy.gears[0].ratio, 4.0f);
    EXPECT_EQ(copy.drive_action, "Conducir");
    EXPECT_EQ(world.changeCounter(), counter);
    world.registry().tryGet<Vehicle>(a)->gears.clear();
    EXPECT_EQ(world.registry().tryGet<Vehicle>(b)->gears.size(), 1u);
}

TEST(PhysicsRegistration, ColliderHelpers) {
    struct NameCase {
        const char* name;
        bool sizable;
    };
    for (const NameCase& c : {NameCase{"BoxCollider", true}, NameCase{"SphereCollider", true},
                              NameCase{"CapsuleCollider", true}, NameCase{"MeshCollider", false},
                              NameCase{"PlaneCollider", false}, NameCase{"WheelCollider", false},
                              NameCase{"boxcollider", false}, NameCase{"BoxColliderX", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colliderTypeFromName(c.name), c.sizable);
    }

    struct MeshCase {
        const char* name;
        std::uint64_t low;
        const char* expected;
    };
    const MeshCase meshes[] = {
        {"cube", 0x8000000000000001ull, "BoxCollider"},
        {"sphere", 0x8000000000000002ull, "SphereCollider"},
        {"plane", 0x8000000000000003ull, "MeshCollider"},
        {"capsule or cylinder", 0x8000000000000004ull, "CapsuleCollider"},
        {"cylinder or capsule", 0x8000000000000005ull, "CapsuleCollider"},
    };
    registerPhysicsComponents();
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    for (const MeshCase& c : meshes) {
        SCOPED_TRACE(c.name);
        ecs::World world;
        ecs::Entity e = world.createEntity("malla");
        world.registry().emplace<ecs::MeshRenderer>(e.id).model.uuid = {0x00000000c0be0000ull,
                                                                        c.low};
        std::uint64_t counter = world.changeCounter();
        EXPECT_FALSE(hasCollider(e));
        addColliderForMesh(e);
        EXPECT_TRUE(registry.find(c.expected)->has(world, e.id));
        EXPECT_EQ(world.changeCounter(), counter + 1);
        addColliderForMesh(e);
        EXPECT_EQ(world.changeCounter(), counter + 1);
    }

    ecs::World world;
    ecs::Entity character = world.createEntity("personaje");
    world.registry().emplace<ecs::MeshRenderer>(character.id);
    world.registry().emplace<CharacterController>(character.id);
    addColliderForMesh(character);
    EXPECT_FALSE(character.has<MeshCollider>());
    ecs::Entity bare = world.createEntity("vacia");
    addColliderForMesh(bare);
    EXPECT_FALSE(hasCollider(bare));
    addColliderForMesh(ecs::Entity{});
}

} // namespace
} // namespace quorlan::physics
