// The per-type differences of the registration hooks and the state of new components beyond
// their fields.
#include "ecs/ComponentRegistry.h"

#include "TestVisitors.h"
#include "ecs/AnimationComponents.h"
#include "ecs/PostProcessing.h"
#include "ecs/PropertyJson.h"
#include "ecs/RigComponents.h"
#include "ecs/SceneComponents.h"
#include "ecs/SkyComponents.h"
#include "world/Environment.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorlan::ecs {

struct TestLateComponent {
    int x = 0;
};
void describeComponent(TestLateComponent&, PropertyVisitor&) {}

namespace {

// Stand-ins for state whose real types belong to other systems: only identity and lifetime
// matter here, the pointers are never dereferenced.
template <class T> std::shared_ptr<T> fakeShared(const std::shared_ptr<int>& owner) {
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

const ComponentInfo& info(const char* name) {
    return *ComponentRegistry::instance().find(name);
}

TEST(ComponentHooks, RagdollCopyLeavesTheSimulationBehind) {
    World world;
    Entity source = world.createEntity("source");
    Entity fresh = world.createEntity("fresh");
    Entity simulated = world.createEntity("simulated");
    auto sourceState = std::make_shared<int>(1);
    auto targetState = std::make_shared<int>(2);
    std::weak_ptr<int> targetWatch = targetState;

    Ragdoll& ragdoll = world.registry().emplace<Ragdoll>(source.id);
    ragdoll.active = true;
    ragdoll.mass = 90;
    ragdoll.bones = {RagdollBone{"Spine", 0.2f, 0.4f, 10, 30, 15}};
    ragdoll.runtime = fakeShared<RagdollRuntime>(sourceState);
    world.registry().emplace<Ragdoll>(simulated.id).runtime =
        fakeShared<RagdollRuntime>(targetState);
    targetState.reset();

    std::vector<std::string> signals;
    Storage<Ragdoll>& storage = world.registry().storage<Ragdoll>();
    storage.onConstruct().connect([&](Registry&, EntityId) { signals.push_back("construct"); });
    storage.onUpdate().connect([&](Registry&, EntityId) { signals.push_back("update"); });

    info("Ragdoll").copy(world, source.id, fresh.id);
    info("Ragdoll").copy(world, source.id, simulated.id);
    EXPECT_EQ(signals, (std::vector<std::string>{"construct", "update"}));
    for (Entity target : {fresh, simulated}) {
        const Ragdoll& copy = world.registry().get<Ragdoll>(target.id);
        EXPECT_TRUE(copy.active);
        EXPECT_EQ(copy.mass, 90.0f);
        ASSERT_EQ(copy.bones.size(), 1u);
        EXPECT_EQ(copy.bones[0].bone, "Spine");
        EXPECT_EQ(copy.runtime, nullptr);
    }
    EXPECT_TRUE(targetWatch.expired()) << "the destination's own state is released";
    EXPECT_EQ(world.registry().get<Ragdoll>(source.id).runtime.get(),
              reinterpret_cast<RagdollRuntime*>(sourceState.get()));
}

TEST(ComponentHooks, GenericCopySharesTheCodeMeshAndKeepsReferences) {
    World world;
    Entity source = world.createEntity("source");
    Entity target = world.createEntity("target");
    auto owner = std::make_shared<int>(0);
    world.registry().emplace<MeshRenderer>(source.id).mesh = fakeShared<Mesh>(owner);
    const Uuid referent{5, 5};
    world.registry().emplace<InverseKinematics>(source.id).look_at = referent;
    Animator& animator = world.registry().emplace<Animator>(source.id);
    animator.parameters["Velocidad"] = 2;
    animator.currentState = "Correr";

    for (const char* name : {"MeshRenderer", "InverseKinematics", "Animator"}) {
        info(name).copy(world, source.id, target.id);
    }
    EXPECT_EQ(world.registry().get<MeshRenderer>(target.id).mesh,
              world.registry().get<MeshRenderer>(source.id).mesh);
    EXPECT_EQ(world.registry().get<InverseKinematics>(target.id).look_at, referent);
    EXPECT_EQ(world.registry().get<Animator>(target.id).parameters.at("Velocidad"), 2.0f);
    EXPECT_EQ(world.registry().get<Animator>(target.id).currentState, "Correr");
}

TEST(ComponentHooks, WritingATransformChangesNothing) {
    World world;
    Entity parent = world.createEntity("parent");
    Entity child = world.createEntity("child", parent);
    parent.setEulerAngles({0, 90, 0});
    child.worldMatrix();
    parent.transform().rotation = core::kIdentityQuat; // stale on purpose
    std::uint64_t version = child.transform().version;

    core::json::Json object = core::json::Json::object();
    detail::JsonWriter writer(object);
    EXPECT_FALSE(info("Transform").visit(world, parent.id, writer));
    EXPECT_EQ(parent.rotation(), core::kIdentityQuat);
    EXPECT_FALSE(child.transform().dirty);
    EXPECT_EQ(child.transform().version, version);
    EXPECT_EQ(core::json::dump(object),
              R"({"position":[0.0,0.0,0.0],"rotation":[0.0,90.0,0.0],"scale":[1.0,1.0,1.0]})");
}

// What a new component holds besides its fields, and that resetting one gives the same.
TEST(ComponentHooks, NewComponentsStartWithoutRunTimeState) {
    World world;
    Entity e = world.createEntity("e");
    for (const char* name :
         {"MeshRenderer", "Animator", "Ragdoll", "PostProcessing", "Environment", "Sky"}) {
        info(name).add(world, e.id);
    }
    const Transform transform{};
    EXPECT_EQ(transform.rotation, core::kIdentityQuat);
    EXPECT_EQ(transform.localMatrix, core::Mat4{});
    EXPECT_EQ(transform.worldMatrix, core::Mat4{});
    EXPECT_TRUE(transform.dirty);
    EXPECT_EQ(transform.version, 0u);

    EXPECT_EQ(world.registry().get<MeshRenderer>(e.id).mesh, nullptr);
    EXPECT_EQ(world.registry().get<Ragdoll>(e.id).runtime, nullptr);

    const Animator& animator = world.registry().get<Animator>(e.id);
    EXPECT_TRUE(animator.parameters.empty());
    EXPECT_TRUE(animator.crossFadeState.empty());
    EXPECT_EQ(animator.crossFadeSeconds, 0.15f);
    EXPECT_TRUE(animator.crossFadeInertial);
    EXPECT_TRUE(animator.currentState.empty());
    EXPECT_EQ(animator.state, -1);
    EXPECT_EQ(animator.lastTransition, -1);
    EXPECT_FALSE(animator.controllerStarted);

    const PostProcessing& volume = world.registry().get<PostProcessing>(e.id);
    EXPECT_EQ(volume.overrides, 0u);
    EXPECT_EQ(volume.reserved, (std::array<std::int32_t, 6>{32, 1, 64, 24, 128, 1}));

    const Sky& sky = world.registry().get<Sky>(e.id);
    ASSERT_EQ(sky.gradient.size(), 5u);
    const float elevations[] = {-90, -3, 0, 15, 90};
    const core::Vec3 colors[] = {{0.3f, 0.28f, 0.26f},
                                 {0.55f, 0.55f, 0.55f},
                                 {0.85f, 0.88f, 0.92f},
                                 {0.5f, 0.68f, 0.92f},
                                 {0.2f, 0.4f, 0.8f}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sky.gradient[i].elevation, elevations[i]) << i;
        EXPECT_EQ(sky.gradient[i].color, colors[i]) << i;
    }

    const environment::WeatherState& state =
        world.registry().get<environment::Environment>(e.id).state;
    EXPECT_FALSE(state.initialized);
    EXPECT_EQ(state.temperature, 15.0f);
    EXPECT_EQ(state.rngState, 0x9E3779B9u);
    EXPECT_EQ(state.cloudBaseHeight, 1500.0f);

    // Resetting gives the same values, run-time state included, with the update signal.
    Animator& used = world.registry().get<Animator>(e.id);
    used.parameters["Saltar"] = 1;
    used.crossFadeState = "Saltar";
    used.speed = 3;
    bool updated = false;
    world.registry().storage<Animator>().onUpdate().connect(
        [&](Registry&, EntityId) { updated = true; });
    world.registry().emplaceOrReplace<Animator>(e.id);
    const Animator& reset = world.registry().get<Animator>(e.id);
    EXPECT_TRUE(updated);
    EXPECT_TRUE(reset.parameters.empty());
    EXPECT_TRUE(reset.crossFadeState.empty());
    EXPECT_EQ(reset.speed, 1.0f);
}

TEST(ComponentHooks, ReadersKeepDefaultsForMissingKeys) {
    struct Case {
        const char* component;
        const char* json;
        std::function<void(World&, EntityId)> check;
    };
    const Case cases[] = {
        {"Animator", R"({"controller": "00000000-0000-0001-0000-000000000001"})",
         [](World& w, EntityId e) {
             const Animator& a = w.registry().get<Animator>(e);
             EXPECT_EQ(a.controller, (AssetRef{Uuid{1, 1}, kAssetAnimatorController}));
             EXPECT_EQ(a.speed, 1.0f);
             EXPECT_TRUE(a.loop);
             EXPECT_TRUE(a.playing);
             EXPECT_EQ(a.blend_time, 0.2f);
         }},
        {"MeshRenderer", R"({"part": 2})",
         [](World& w, EntityId e) {
             const MeshRenderer& m = w.registry().get<MeshRenderer>(e);
             EXPECT_EQ(m.cast_shadows, 1);
             EXPECT_TRUE(m.receive_decals);
         }},
        {"InverseKinematics", R"({"chains": [{"bone": "Pata"}, {"bone": "Cola"}]})",
         [](World& w, EntityId e) {
             const InverseKinematics& ik = w.registry().get<InverseKinematics>(e);
             ASSERT_EQ(ik.chains.size(), 2u);
             EXPECT_EQ(ik.chains[1].bone, "Cola");
             EXPECT_EQ(ik.chains[1].length, 2);
             EXPECT_EQ(ik.chains[1].weight, 1.0f);
         }},
        {"InverseKinematics", R"({"right_foot_target": "00000000-0000-0002-0000-000000000002"})",
         [](World& w, EntityId e) {
             const InverseKinematics& ik = w.registry().get<InverseKinematics>(e);
             EXPECT_EQ(ik.right_foot.target, (Uuid{2, 2}));
             EXPECT_FALSE(ik.right_foot.use_position);
         }},
        {"Ragdoll", R"({"bones": [{"bone": "Cabeza"}]})",
         [](World& w, EntityId e) {
             const Ragdoll& r = w.registry().get<Ragdoll>(e);
             ASSERT_EQ(r.bones.size(), 1u);
             EXPECT_EQ(r.bones[0].swing, 40.0f);
             EXPECT_EQ(r.bones[0].twist, 20.0f);
             EXPECT_EQ(r.bones[0].radius, 0.0f);
         }},
        {"PostProcessing", R"({"override_bloom": true})",
         [](World& w, EntityId e) {
             EXPECT_EQ(w.registry().get<PostProcessing>(e).overrides, kOverrideBloom);
         }},
        {"Light", R"({"type": "Foco"})",
         [](World& w, EntityId e) {
             const Light& l = w.registry().get<Light>(e);
             EXPECT_EQ(l.type, 2);
             EXPECT_EQ(l.inner_angle, 14.0f);
             EXPECT_EQ(l.outer_angle, 24.0f);
         }},
        {"Environment", R"({"weather": "Niebla", "season": 3})",
         [](World& w, EntityId e) {
             const environment::Environment& env = w.registry().get<environment::Environment>(e);
             EXPECT_EQ(env.weather, 3);
             EXPECT_EQ(env.season, 3);
             EXPECT_EQ(env.day, 21);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        World world;
        Entity e = world.createEntity("e");
        info(c.component).add(world, e.id);
        core::json::Json json = *core::json::parse(c.json);
        detail::JsonReader reader(json);
        EXPECT_TRUE(info(c.component).visit(world, e.id, reader));
        c.check(world, e.id);
    }
}

// A registration after start-up would race with the threads that read the registry.
TEST(ComponentHooksDeathTest, NothingRegistersOnceFrozen) {
    auto registerLate = [] {
        ComponentRegistry& registry = ComponentRegistry::instance();
        std::size_t before = registry.components().size();
        registry.freeze();
        registry.registerComponent<Light>("Light", "Luz", "Renderizado", true, true); // no-op
        registry.registerComponent<TestLateComponent>("TestLate", "Tarde", "Test", true, true);
        std::exit(
            registry.find("TestLate") == nullptr && registry.components().size() == before ? 0 : 1);
    };
#ifdef NDEBUG
    EXPECT_EXIT(registerLate(), testing::ExitedWithCode(0),
                "\\[Entidades\\] Registro de componentes cerrado: no se registra \"TestLate\"");
#else
    EXPECT_DEATH(registerLate(), "registered after start-up");
#endif
    EXPECT_FALSE(ComponentRegistry::instance().frozen());
}

} // namespace
} // namespace quorlan::ecs
