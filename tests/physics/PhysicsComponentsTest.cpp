#include "physics/PhysicsComponents.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyJson.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsRegistration.h"
#include "tests/ecs/TestVisitors.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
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

// The JSON object a file holds for the entity's component of that name.
core::json::Json written(const ecs::ComponentInfo& info, ecs::World& w, ecs::EntityId e) {
    core::json::Json object = core::json::Json::object();
    ecs::detail::JsonWriter writer(object);
    EXPECT_FALSE(info.visit(w, e, writer));
    return object;
}

// All nine components on one entity go to a scene-like document as text and come back into a
// fresh world through the engine's field encoding; what is written again is the same text.
TEST(PhysicsRegistration, SceneRoundTripOfEveryComponent) {
    registerPhysicsComponents();
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    struct KeyCount {
        const char* name;
        std::size_t keys;
    };
    const KeyCount counts[] = {
        {"Rigidbody", 19},           {"BoxCollider", 7},  {"SphereCollider", 7},
        {"CapsuleCollider", 9},      {"MeshCollider", 6}, {"PlaneCollider", 5},
        {"CharacterController", 24}, {"Vehicle", 36},     {"WheelCollider", 22}};

    ecs::World source;
    ecs::EntityId a = source.createEntity("origen").id;
    core::json::Json defaults = core::json::Json::object();
    core::json::Json scene = core::json::Json::object();
    for (const RegisteredType& type : registeredTypes()) {
        const ecs::ComponentInfo* info = registry.find(type.name);
        ASSERT_NE(info, nullptr) << type.name;
        info->add(source, a);
        defaults[type.name] = written(*info, source, a);
        type.fill(source, a);
        scene[type.name] = written(*info, source, a);
        EXPECT_NE(scene[type.name], defaults[type.name]) << type.name;
    }
    for (const KeyCount& c : counts) {
        EXPECT_EQ(scene[c.name].size(), c.keys) << c.name;
    }
    std::string text = core::json::dump(scene, 2);

    std::optional<core::json::Json> parsed = core::json::parse(text);
    ASSERT_TRUE(parsed);
    ecs::World target;
    ecs::EntityId b = target.createEntity("destino").id;
    core::json::Json again = core::json::Json::object();
    for (const RegisteredType& type : registeredTypes()) {
        SCOPED_TRACE(type.name);
        const ecs::ComponentInfo* info = registry.find(type.name);
        info->add(target, b);
        ecs::detail::JsonReader reader((*parsed)[type.name]);
        EXPECT_TRUE(info->visit(target, b, reader));
        again[type.name] = written(*info, target, b);
    }
    EXPECT_EQ(core::json::dump(again, 2), text);

    // Values that only the file form can carry come back as they were.
    const CapsuleCollider& capsule = *target.registry().tryGet<CapsuleCollider>(b);
    EXPECT_EQ(capsule.axis, 5);
    EXPECT_EQ(target.registry().tryGet<Rigidbody>(b)->include_layers, 0xFFFFFFFFu);
    EXPECT_EQ(target.registry().tryGet<Vehicle>(b)->torque_curve.size(), 5u);
    EXPECT_EQ(scene["Rigidbody"]["type"], "Cinematico");
    EXPECT_EQ(scene["CapsuleCollider"]["axis"], 5);
}

// What a file may hold that differs from what the writer produces.
TEST(PhysicsRegistration, ReadingFileValues) {
    registerPhysicsComponents();
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    struct Case {
        const char* name;
        const char* component;
        const char* json;
        bool changed;
        std::function<void(ecs::World&, ecs::EntityId)> expect;
    };
    const Case cases[] = {
        {"a missing key keeps the current value", "Rigidbody", R"({"mass": 4})", true,
         [](ecs::World& w, ecs::EntityId e) {
             EXPECT_EQ(component<Rigidbody>(w, e).mass, 4.0f);
             EXPECT_EQ(component<Rigidbody>(w, e).linear_damping, 0.05f);
             EXPECT_EQ(component<Rigidbody>(w, e).type, 1);
         }},
        {"an unknown option name changes nothing", "Rigidbody", R"({"type": "estatico"})", false,
         [](ecs::World& w, ecs::EntityId e) { EXPECT_EQ(component<Rigidbody>(w, e).type, 1); }},
        {"an option by number is stored unchecked", "CapsuleCollider", R"({"axis": 7})", true,
         [](ecs::World& w, ecs::EntityId e) {
             EXPECT_EQ(component<CapsuleCollider>(w, e).axis, 7);
         }},
        {"a mask of -1 is every layer", "BoxCollider", R"({"exclude_layers": -1})", true,
         [](ecs::World& w, ecs::EntityId e) {
             EXPECT_EQ(component<BoxCollider>(w, e).exclude_layers, 0xFFFFFFFFu);
         }},
        {"an empty gears array leaves no gears", "Vehicle", R"({"gears": []})", true,
         [](ecs::World& w, ecs::EntityId e) {
             EXPECT_TRUE(component<Vehicle>(w, e).gears.empty());
         }},
        {"five curve points, the new ones from (0, 1)", "Vehicle",
         R"({"torque_curve": [{"x": 0.1}, {}, {}, {}, {"y": 0.5}]})", true,
         [](ecs::World& w, ecs::EntityId e) {
             const std::vector<TorquePoint>& curve = component<Vehicle>(w, e).torque_curve;
             ASSERT_EQ(curve.size(), 5u);
             EXPECT_FLOAT_EQ(curve[0].x, 0.1f);
             EXPECT_FLOAT_EQ(curve[0].y, 0.8f);
             EXPECT_FLOAT_EQ(curve[3].x, 0.0f);
             EXPECT_FLOAT_EQ(curve[3].y, 1.0f);
             EXPECT_FLOAT_EQ(curve[4].y, 0.5f);
         }},
        {"a wheel's visual by Uuid", "WheelCollider",
         R"({"visual": "00000000-0000-0000-0000-00000000beef"})", true,
         [](ecs::World& w, ecs::EntityId e) {
             EXPECT_EQ(component<WheelCollider>(w, e).visual,
                       Uuid::fromString("00000000-0000-0000-0000-00000000beef"));
         }},
        {"a root that is not an object changes nothing", "CharacterController", "[1, 2]", false,
         [](ecs::World& w, ecs::EntityId e) {
             EXPECT_EQ(component<CharacterController>(w, e).height, 2.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ecs::World world;
        ecs::EntityId e = world.createEntity("e").id;
        const ecs::ComponentInfo* info = registry.find(c.component);
        info->add(world, e);
        core::json::Json json = *core::json::parse(c.json);
        ecs::detail::JsonReader reader(json);
        EXPECT_EQ(info->visit(world, e, reader), c.changed);
        c.expect(world, e);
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
