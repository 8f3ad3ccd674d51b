#include "ecs/ComponentRegistry.h"

#include "TestVisitors.h"
#include "ecs/SceneComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::ecs {

// A second type offered under a built-in name; the first registration must win.
struct ImpostorLight {
    int x = 0;
};
void describeComponent(ImpostorLight&, PropertyVisitor&) {}

namespace {

using test::RecordingVisitor;
using test::TableReader;

TEST(ComponentRegistry, BuiltInTypesComeFirstInOrder) {
    struct Row {
        const char* name;
        const char* displayName;
        const char* category;
        bool flags;
    };
    const Row rows[] = {
        {"Transform", "Transform", "General", false},
        {"MeshRenderer", "Mesh Renderer", "Renderizado", true},
        {"Animator", "Animator", "Animacion", true},
        {"InverseKinematics", "IK (cinematica inversa)", "Animacion", true},
        {"ProceduralAnimation", "Animacion procedural", "Animacion", true},
        {"Skeleton", "Esqueleto (huesos)", "Animacion", true},
        {"BoneSocket", "Bone Socket", "Animacion", true},
        {"PhysBones", "Phys Bones", "Animacion", true},
        {"PhysBoneCollider", "Phys Bone Collider", "Animacion", true},
        {"KeyframeAnimation", "Animacion por claves", "Animacion", true},
        {"Ragdoll", "Ragdoll", "Fisica", true},
        {"Light", "Luz", "Renderizado", true},
        {"Camera", "Camara", "Renderizado", true},
        {"Sky", "Cielo", "Entorno", true},
        {"Weather", "Clima", "Entorno", true},
        {"Environment", "Ambiente (clima y hora)", "Entorno", true},
        {"PostProcessing", "Post-procesado", "Renderizado", true},
        {"Decal", "Decal", "Renderizado", true},
        {"Profiler", "Profiler", "Depuracion", true},
    };
    const auto& list = ComponentRegistry::instance().components();
    ASSERT_GE(list.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(list[i].name, row.name) << i;
        EXPECT_EQ(list[i].displayName, row.displayName) << row.name;
        EXPECT_EQ(list[i].category, row.category) << row.name;
        EXPECT_EQ(list[i].removable, row.flags) << row.name;
        EXPECT_EQ(list[i].addable, row.flags) << row.name;
        EXPECT_EQ(ComponentRegistry::instance().indexOf(row.name), static_cast<int>(i));
    }
    // Tests in this program may add their own types ("Test..."); the engine itself has nineteen.
    std::size_t engineTypes = 0;
    for (const ComponentInfo& info : list) {
        engineTypes += info.category != "Test";
    }
    EXPECT_EQ(engineTypes, 19u);
    EXPECT_EQ(ComponentRegistry::instance().indexOf("Profiler"), 18);
}

TEST(ComponentRegistry, TheFirstRegistrationOfANameWins) {
    ComponentRegistry& registry = ComponentRegistry::instance();
    std::size_t before = registry.components().size();
    const ComponentInfo* light = registry.find("Light");
    registry.registerComponent<ImpostorLight>("Light", "Otra", "Test", false, false);
    EXPECT_EQ(registry.components().size(), before);
    EXPECT_EQ(registry.find("Light"), light);
    EXPECT_EQ(light->displayName, "Luz");
    EXPECT_EQ(light->size, sizeof(Light));
}

TEST(ComponentRegistry, NamesAreExactAndCaseSensitive) {
    ComponentRegistry& registry = ComponentRegistry::instance();
    for (const char* name : {"transform", "Nothing", "", "Light "}) {
        EXPECT_EQ(registry.find(name), nullptr) << name;
        EXPECT_EQ(registry.indexOf(name), -1) << name;
    }
}

TEST(ComponentRegistry, AddAndRemoveCountOnlyRealChanges) {
    World world;
    Entity e = world.createEntity("e");
    const ComponentInfo& light = *ComponentRegistry::instance().find("Light");
    std::vector<std::string> signals;
    world.registry().storage<Light>().onConstruct().connect(
        [&](Registry&, EntityId) { signals.push_back("construct"); });

    std::uint64_t start = world.changeCounter();
    light.add(world, e.id);
    EXPECT_EQ(world.changeCounter(), start + 1);
    ASSERT_TRUE(light.has(world, e.id));
    EXPECT_EQ(world.registry().get<Light>(e.id).type, 1); // a point light with its defaults
    EXPECT_FLOAT_EQ(world.registry().get<Light>(e.id).range, 18.0f);

    world.registry().get<Light>(e.id).intensity = 99;
    light.add(world, e.id);
    EXPECT_EQ(world.registry().get<Light>(e.id).intensity, 99.0f);
    EXPECT_EQ(world.changeCounter(), start + 1);
    EXPECT_EQ(signals, std::vector<std::string>{"construct"});

    light.remove(world, e.id);
    light.remove(world, e.id);
    EXPECT_EQ(world.changeCounter(), start + 2);
    EXPECT_FALSE(light.has(world, e.id));

    // A dead entity never gets a component.
    world.destroyEntity(e);
    std::uint64_t afterDestroy = world.changeCounter();
    light.add(world, e.id);
    EXPECT_FALSE(light.has(world, e.id));
    EXPECT_EQ(world.changeCounter(), afterDestroy);
}

TEST(ComponentRegistry, StorageAndGetNeverCreate) {
    World world;
    Entity e = world.createEntity("e");
    const ComponentInfo& camera = *ComponentRegistry::instance().find("Camera");
    EXPECT_EQ(camera.storage(world), nullptr);
    EXPECT_EQ(camera.get(world, e.id), nullptr);
    EXPECT_FALSE(camera.has(world, e.id));
    EXPECT_EQ(camera.storage(world), nullptr);
    camera.add(world, e.id);
    ASSERT_NE(camera.storage(world), nullptr);
    EXPECT_EQ(camera.storage(world)->size(), 1u);
    EXPECT_EQ(camera.get(world, e.id), world.registry().tryGet<Camera>(e.id));
    EXPECT_EQ(camera.size, sizeof(Camera));
}

TEST(ComponentRegistry, VisitReportsWhetherAFieldChanged) {
    World world;
    Entity e = world.createEntity("e");
    const ComponentInfo& light = *ComponentRegistry::instance().find("Light");
    struct Case {
        const char* name;
        std::map<std::string, test::Value> values;
        bool changed;
    };
    const Case cases[] = {
        {"reader finds no key", {{"unknown", true}}, false},
        {"reader finds one key", {{"intensity", 5.0f}}, true},
    };
    light.add(world, e.id);
    std::uint64_t before = world.changeCounter();
    for (const Case& c : cases) {
        TableReader reader;
        reader.values = c.values;
        EXPECT_EQ(light.visit(world, e.id, reader), c.changed) << c.name;
    }
    EXPECT_FLOAT_EQ(world.registry().get<Light>(e.id).intensity, 5.0f);
    EXPECT_EQ(world.changeCounter(), before);

    Entity bare = world.createEntity("bare");
    RecordingVisitor writer;
    EXPECT_FALSE(light.visit(world, bare.id, writer));
    EXPECT_TRUE(writer.fields.empty());
}

TEST(ComponentRegistry, CountingSeesArrayResizesAndErasures) {
    World world;
    Entity e = world.createEntity("e");
    const ComponentInfo& mesh = *ComponentRegistry::instance().find("MeshRenderer");
    mesh.add(world, e.id);
    world.registry().get<MeshRenderer>(e.id).materials.resize(2);
    struct Case {
        const char* name;
        std::uint64_t count;
        std::int32_t erase;
        bool changed;
        std::size_t sizeAfter;
    };
    const Case cases[] = {
        {"same count, nothing erased", 2, -1, false, 2},
        {"count changed", 3, -1, true, 3},
        {"erase past the end still counts as a change", 3, 7, true, 3},
        {"erase the second", 3, 1, true, 2},
    };
    for (const Case& c : cases) {
        TableReader reader;
        reader.arrayCounts["materials"] = c.count;
        reader.eraseIndex = c.erase;
        EXPECT_EQ(mesh.visit(world, e.id, reader), c.changed) << c.name;
        EXPECT_EQ(world.registry().get<MeshRenderer>(e.id).materials.size(), c.sizeAfter) << c.name;
    }
}

TEST(ComponentRegistry, CopyReplacesOrBuildsButNeverErases) {
    World world;
    Entity source = world.createEntity("source");
    Entity target = world.createEntity("target");
    Entity empty = world.createEntity("empty");
    const ComponentInfo& decal = *ComponentRegistry::instance().find("Decal");
    std::vector<std::string> signals;
    Storage<Decal>& storage = world.registry().storage<Decal>();
    storage.onConstruct().connect([&](Registry&, EntityId) { signals.push_back("construct"); });
    storage.onUpdate().connect([&](Registry&, EntityId) { signals.push_back("update"); });

    world.registry().emplace<Decal>(target.id).texture = "kept.png";
    signals.clear();
    std::uint64_t before = world.changeCounter();
    decal.copy(world, empty.id, target.id);
    EXPECT_EQ(world.registry().get<Decal>(target.id).texture, "kept.png");
    EXPECT_TRUE(signals.empty());

    world.registry().emplace<Decal>(source.id).texture = "source.png";
    signals.clear();
    decal.copy(world, source.id, target.id);
    decal.copy(world, source.id, empty.id);
    EXPECT_EQ(world.registry().get<Decal>(target.id).texture, "source.png");
    EXPECT_EQ(world.registry().get<Decal>(empty.id).texture, "source.png");
    EXPECT_EQ(signals, (std::vector<std::string>{"update", "construct"}));
    EXPECT_EQ(world.changeCounter(), before);
}

TEST(ComponentRegistry, TransformVisitRebuildsTheQuaternion) {
    struct Case {
        const char* name;
        std::map<std::string, test::Value> values;
        bool changed;
        core::Vec3 eulerAfter;
    };
    const Case cases[] = {
        {"no field found leaves everything", {}, false, {0, 90, 0}},
        {"scale alone still rebuilds from the kept angles",
         {{"scale", core::Vec3{2, 2, 2}}},
         true,
         {0, 90, 0}},
        {"new angles", {{"rotation", core::Vec3{90, 0, 0}}}, true, {90, 0, 0}},
    };
    const ComponentInfo& transform = *ComponentRegistry::instance().find("Transform");
    for (const Case& c : cases) {
        World world;
        Entity parent = world.createEntity("parent");
        Entity child = world.createEntity("child", parent);
        parent.setEulerAngles({0, 90, 0});
        // The stored quaternion is stale on purpose: only a rebuild corrects it.
        parent.transform().rotation = core::kIdentityQuat;
        child.worldMatrix();
        std::uint64_t childVersion = child.transform().version;

        TableReader reader;
        reader.values = c.values;
        EXPECT_EQ(transform.visit(world, parent.id, reader), c.changed) << c.name;
        EXPECT_EQ(parent.eulerAngles(), c.eulerAfter) << c.name;
        core::Quat expected =
            c.changed ? core::quatFromEulerDegrees(c.eulerAfter) : core::kIdentityQuat;
        EXPECT_EQ(parent.rotation(), expected) << c.name;
        EXPECT_EQ(parent.transform().dirty, c.changed) << c.name;
        EXPECT_EQ(child.transform().version, childVersion + (c.changed ? 1 : 0)) << c.name;
    }
}

TEST(ComponentRegistry, TransformCopyRebuildsAndFlagsTheTarget) {
    World world;
    Entity source = world.createEntity("source");
    Entity target = world.createEntity("target");
    source.setEulerAngles({0, 45, 0});
    source.setPosition({1, 2, 3});
    source.worldMatrix();
    source.transform().rotation = core::kIdentityQuat; // stale, as above
    std::uint64_t version = source.transform().version;
    std::uint64_t before = world.changeCounter();

    ComponentRegistry::instance().find("Transform")->copy(world, source.id, target.id);
    EXPECT_EQ(target.position(), (core::Vec3{1, 2, 3}));
    EXPECT_EQ(target.rotation(), core::quatFromEulerDegrees({0, 45, 0}));
    EXPECT_TRUE(target.transform().dirty);
    EXPECT_EQ(target.transform().version, version + 1);
    EXPECT_EQ(world.changeCounter(), before);
}

} // namespace
} // namespace quorlan::ecs
