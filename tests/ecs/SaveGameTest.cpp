#include "ecs/SaveDocument.h"
#include "ecs/SaveSystem.h"
#include "ecs/Saveable.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/EntityList.h"
#include "ecs/PropertyJson.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "tests/support/FieldTable.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorlan::gameplay {
namespace {

using core::json::Json;

// Bodies and their velocities by entity, as the physics world would hold them.
class FakePhysics final : public SavePhysics {
public:
    struct Body {
        core::Vec3 linear;
        core::Vec3 angular;
    };
    std::map<ecs::EntityId, Body> bodies;

    bool hasBody(ecs::Entity e) const override { return bodies.contains(e.id); }
    core::Vec3 velocity(ecs::Entity e) const override { return find(e).linear; }
    core::Vec3 angularVelocity(ecs::Entity e) const override { return find(e).angular; }
    void setVelocity(ecs::Entity e, const core::Vec3& v) override {
        if (auto it = bodies.find(e.id); it != bodies.end()) {
            it->second.linear = v;
        }
    }
    void setAngularVelocity(ecs::Entity e, const core::Vec3& v) override {
        if (auto it = bodies.find(e.id); it != bodies.end()) {
            it->second.angular = v;
        }
    }

private:
    Body find(ecs::Entity e) const {
        auto it = bodies.find(e.id);
        return it == bodies.end() ? Body{} : it->second;
    }
};

Saveable& makeSaveable(ecs::Entity e, std::string id = {}) {
    Saveable& s = e.world->registry().emplace<Saveable>(e.id);
    s.save_id = std::move(id);
    return s;
}

class SaveGame : public ::testing::Test {
protected:
    void SetUp() override { registerSaveable(); }
};

TEST_F(SaveGame, SaveableFieldsAndRegistration) {
    registerSaveable();
    const auto& all = ecs::ComponentRegistry::instance().components();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const ecs::ComponentInfo& c) { return c.name == "Saveable"; }),
              1);
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find("Saveable");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->displayName, "Guardable (partidas)");
    EXPECT_EQ(info->category, "Scripting");
    using K = test::Kind;
    test::checkComponentTable({"Saveable",
                               {{"save_id", K::String, ""},
                                {"save_transform", K::Bool, true},
                                {"save_active", K::Bool, true},
                                {"save_physics", K::Bool, true},
                                {"save_script", K::Bool, true},
                                {"save_children", K::Bool, false},
                                {"components", K::String, ""}},
                               {}});

    // A reader that finds only "components" changes that field alone; writing changes nothing.
    ecs::World world;
    ecs::Entity e = world.createEntity("e");
    info->add(world, e.id);
    const Json only = {{"components", "Light"}};
    ecs::detail::JsonReader reader(only);
    EXPECT_TRUE(info->visit(world, e.id, reader));
    const Saveable& s = world.registry().get<Saveable>(e.id);
    EXPECT_EQ(s.components, "Light");
    EXPECT_TRUE(s.save_transform);
    EXPECT_FALSE(s.save_children);
    Json out = Json::object();
    ecs::detail::JsonWriter writer(out);
    EXPECT_FALSE(info->visit(world, e.id, writer));
    EXPECT_EQ(out.size(), 7u);
}

TEST_F(SaveGame, RecordsFollowTheSwitches) {
    ecs::World world;
    FakePhysics physics;
    SaveSystem saves;
    saves.physics = &physics;
    ecs::Entity e = world.createEntity("Cofre");
    ecs::Entity c1 = world.createEntity("c1", e);
    ecs::Entity c11 = world.createEntity("c11", c1);
    ecs::Entity c2 = world.createEntity("c2", e);
    c1.setPosition({1, 0, 0});
    c11.setPosition({2, 0, 0});
    c11.setActive(false);
    c2.setPosition({3, 0, 0});
    e.setPosition({5, 6, 7});
    world.registry().emplace<ecs::Light>(e.id).intensity = 3;
    physics.bodies[e.id] = {{1, 2, 3}, {0, 1, 0}};

    struct Case {
        const char* name;
        void (*change)(Saveable&);
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"defaults", [](Saveable&) {}, {"active", "t", "v", "w"}},
        {"children without transform writes neither",
         [](Saveable& s) {
             s.save_transform = false;
             s.save_children = true;
         },
         {"active", "v", "w"}},
        {"children",
         [](Saveable& s) { s.save_children = true; },
         {"active", "children", "t", "v", "w"}},
        {"all off",
         [](Saveable& s) {
             s.save_transform = s.save_active = s.save_physics = s.save_script = false;
         },
         {}},
        {"components listed",
         [](Saveable& s) {
             s.save_transform = s.save_active = s.save_physics = false;
             s.components = " Light ;; Transform, Saveable,Camera ";
         },
         {"c"}},
        {"wildcard with blanks",
         [](Saveable& s) {
             s.save_transform = s.save_active = s.save_physics = false;
             s.components = "  *  ";
         },
         {"c"}},
        {"wildcard in a list matches nothing",
         [](Saveable& s) {
             s.save_transform = s.save_active = s.save_physics = false;
             s.components = "*,Camera";
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Saveable s;
        c.change(s);
        Json record = Json::object();
        writeSaveableEntity(saves, record, world, e, s);
        std::vector<std::string> keys;
        for (const auto& [key, value] : record.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, c.keys);
        if (record.contains("c")) {
            EXPECT_EQ(record["c"].size(), 1u) << record["c"].dump();
            EXPECT_EQ(record["c"]["Light"]["intensity"], 3.0);
        }
        if (record.contains("children")) {
            const Json& children = record["children"];
            ASSERT_EQ(children.size(), 3u);
            EXPECT_EQ(children[0]["p"][0], 1.0); // c1, then its child, then c2
            EXPECT_EQ(children[1]["p"][0], 2.0);
            EXPECT_EQ(children[1]["active"], false);
            EXPECT_EQ(children[2]["p"][0], 3.0);
        }
        if (record.contains("t")) {
            EXPECT_EQ(record["t"]["p"], Json::parse("[5.0,6.0,7.0]"));
            EXPECT_EQ(record["t"]["r"], Json::parse("[0.0,0.0,0.0,1.0]"));
            EXPECT_EQ(record["v"], Json::parse("[1.0,2.0,3.0]"));
        }
    }

    // Without children the list is written empty; the script state only when it says something.
    Saveable s;
    s.save_children = true;
    Json record = Json::object();
    ecs::Entity alone = world.createEntity("solo");
    saves.scriptStateWriter = [](ecs::Entity) { return Json::object(); };
    writeSaveableEntity(saves, record, world, alone, s);
    EXPECT_EQ(record["children"], Json::array());
    EXPECT_FALSE(record.contains("script"));
    EXPECT_FALSE(record.contains("v")) << "no body";
    saves.scriptStateWriter = [](ecs::Entity) { return Json(false); };
    writeSaveableEntity(saves, record, world, alone, s);
    EXPECT_EQ(record["script"], false);
}

// A component with a field that files never hold, as a password's text.
struct SecretNote {
    std::string text;
    std::string secret;
};
void describeComponent(SecretNote& c, ecs::PropertyVisitor& v) {
    v.visitString({"text", "Texto", nullptr}, c.text);
    if (!v.storesToFile()) {
        v.visitString({"secret", "Secreto", nullptr}, c.secret);
    }
}

// A save is a file: what the component keeps out of files stays out of the save's "c".
TEST_F(SaveGame, FieldsKeptOutOfFilesStayOutOfSaves) {
    ecs::ComponentRegistry::instance().registerComponent<SecretNote>("SecretNote", "Nota",
                                                                     "Pruebas", true, true);
    ecs::World world;
    SaveSystem saves;
    ecs::Entity e = world.createEntity("e");
    SecretNote& note = world.registry().emplace<SecretNote>(e.id);
    note.text = "visible";
    note.secret = "contrasena";
    Saveable s;
    s.components = "SecretNote";
    Json record = Json::object();
    writeSaveableEntity(saves, record, world, e, s);
    EXPECT_EQ(record["c"], Json::parse(R"({"SecretNote":{"text":"visible"}})"));
}

TEST_F(SaveGame, DocumentSortsEntitiesIntoSceneSpawnedAndDestroyed) {
    ecs::World world;
    SaveSystem saves;
    saves.clock = [] { return std::int64_t{1234}; };
    ecs::Entity door = world.createEntity("Puerta");
    makeSaveable(door, "puerta");
    ecs::Entity chest = world.createEntity("Cofre");
    makeSaveable(chest, "cofre");
    ecs::Entity holder = world.createEntity("Soporte"); // no Saveable
    saves.setCurrentScene(world, "Bosque", "");
    EXPECT_EQ(saves.sceneSaveIds, (std::set<std::string>{"cofre", "puerta"}));
    saves.values["oro"] = 7;
    saves.extraWriter = [] { return Json{{"dialogue", {{"visto", true}}}}; };

    // Play: the chest is destroyed, an arrow is spawned under the holder with a saveable child,
    // a torch at the root, and a new entity reuses a scene id.
    world.destroyEntity(chest);
    ecs::Entity arrow = world.createEntity("Flecha", holder);
    makeSaveable(arrow);
    ecs::Entity tip = world.createEntity("Punta", arrow);
    makeSaveable(tip, "punta");
    ecs::Entity torch = world.createEntity("Antorcha");
    makeSaveable(torch, "antorcha");
    ecs::Entity newChest = world.createEntity("Cofre nuevo");
    makeSaveable(newChest, "cofre");

    Json doc = buildSaveJson(saves, world);
    EXPECT_EQ(doc["format"], "QuorlanSave");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["scene"], "Bosque");
    EXPECT_EQ(doc["scene_file"], "");
    EXPECT_EQ(doc["unix_time"], 1234);
    EXPECT_EQ(doc["date"], formatSaveDate(1234));
    EXPECT_EQ(doc["values"], Json({{"oro", 7}}));
    EXPECT_EQ(doc["extra"]["dialogue"]["visto"], true);
    EXPECT_FALSE(doc.contains("slot"));

    ASSERT_EQ(doc["entities"].size(), 2u);
    EXPECT_EQ(doc["entities"][0]["id"], "puerta");
    EXPECT_EQ(doc["entities"][1]["id"], "cofre");
    ASSERT_EQ(doc["spawned"].size(), 2u) << "the tip travels inside the arrow";
    const Json& spawnedArrow = doc["spawned"][0];
    EXPECT_EQ(spawnedArrow["id"], arrow.uuid().toString());
    EXPECT_EQ(spawnedArrow["parent"], holder.uuid().toString());
    auto parsed = ecs::parseEntityList(spawnedArrow["entity"].get<std::string>());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->entityCount(), 2u);
    EXPECT_EQ(doc["spawned"][1]["id"], "antorcha");
    EXPECT_EQ(doc["spawned"][1]["parent"], nullptr);
    EXPECT_EQ(doc["destroyed"], Json::array());

    world.destroyEntity(newChest);
    world.destroyEntity(door);
    doc = buildSaveJson(saves, world);
    EXPECT_EQ(doc["entities"], Json::array());
    EXPECT_EQ(doc["destroyed"], Json({"cofre", "puerta"}));
}

// A scene with saveables is played, saved, played on and loaded again.
TEST_F(SaveGame, SaveThenApplyRestoresTheSavedState) {
    ecs::World world;
    FakePhysics physics;
    SaveSystem saves;
    saves.physics = &physics;
    ecs::Entity door = world.createEntity("Puerta");
    makeSaveable(door, "puerta").components = "Light";
    world.registry().emplace<ecs::Light>(door.id);
    ecs::Entity crate = world.createEntity("Caja");
    makeSaveable(crate, "caja").save_children = true;
    ecs::Entity lid = world.createEntity("Tapa", crate);
    ecs::Entity barrel = world.createEntity("Barril");
    makeSaveable(barrel, "barril");
    ecs::Entity shelf = world.createEntity("Estante");
    makeSaveable(shelf, "estante");
    physics.bodies[crate.id] = {};
    saves.setCurrentScene(world, "Bosque", "");

    std::map<std::string, Json> scriptStates{{"caja", Json{{"data", 3}}}};
    saves.scriptStateWriter = [&](ecs::Entity e) {
        auto it = scriptStates.find(saveIdOf(e));
        return it == scriptStates.end() ? Json() : it->second;
    };

    // State at the save.
    door.setActive(false);
    world.registry().get<ecs::Light>(door.id).intensity = 40;
    crate.setPosition({1, 2, 3});
    lid.setPosition({0, 1, 0});
    lid.setActive(false);
    physics.bodies[crate.id] = {{4, 0, 0}, {0, 0, 9}};
    world.destroyEntity(barrel);
    ecs::Entity holder = world.createEntity("Soporte");
    ecs::Entity gem = world.createEntity("Gema", shelf);
    makeSaveable(gem, "gema").save_active = true;
    gem.setPosition({0, 5, 0});
    ecs::Entity gemChild = world.createEntity("Brillo", gem);
    ecs::Entity bolt = world.createEntity("Rayo", holder);
    makeSaveable(bolt);
    saves.values["oro"] = 10;
    saves.playtime = 50;
    Json doc = Json::parse(core::json::dump(buildSaveJson(saves, world)));

    // Play on: everything changes again.
    door.setActive(true);
    world.registry().get<ecs::Light>(door.id).intensity = 1;
    crate.setPosition({9, 9, 9});
    lid.setPosition({9, 9, 9});
    lid.setActive(true);
    physics.bodies[crate.id] = {};
    world.destroyEntity(gem);
    world.destroyEntity(holder);
    ecs::Entity later = world.createEntity("Posterior");
    makeSaveable(later, "posterior");
    ecs::Entity unsaved = world.createEntity("Sin guardar"); // no Saveable: stays
    saves.values = Json{{"otro", 1}};
    saves.playtime = 80;

    std::vector<ecs::Entity> spawned;
    std::vector<std::pair<std::string, Json>> loaded;
    saves.spawnedEntityHook = [&](ecs::Entity e) { spawned.push_back(e); };
    saves.scriptStateReader = [&](ecs::Entity e, const Json& state) {
        loaded.emplace_back(e.name(), state);
    };
    std::string error;
    ASSERT_TRUE(saves.apply(world, doc, &error)) << error;

    EXPECT_EQ(saves.values, Json({{"oro", 10}}));
    EXPECT_EQ(saves.playtime, 50);
    EXPECT_FALSE(door.activeSelf());
    EXPECT_EQ(world.registry().get<ecs::Light>(door.id).intensity, 40);
    EXPECT_EQ(crate.position(), (core::Vec3{1, 2, 3}));
    EXPECT_EQ(lid.position(), (core::Vec3{0, 1, 0}));
    EXPECT_FALSE(lid.activeSelf());
    EXPECT_EQ(physics.bodies[crate.id].linear, (core::Vec3{4, 0, 0}));
    EXPECT_EQ(physics.bodies[crate.id].angular, (core::Vec3{0, 0, 9}));
    EXPECT_FALSE(later.valid()) << "created during play, the save stands for it";
    EXPECT_TRUE(unsaved.valid());

    // The gem comes back under the shelf with fresh Uuids and its child; the bolt's holder is
    // gone, so the bolt comes back at the root.
    ASSERT_EQ(spawned.size(), 2u);
    ecs::Entity newGem = spawned[0];
    EXPECT_EQ(newGem.name(), "Gema");
    EXPECT_EQ(newGem.parent(), shelf);
    EXPECT_EQ(newGem.position(), (core::Vec3{0, 5, 0}));
    EXPECT_NE(newGem.uuid(), gem.uuid());
    ASSERT_EQ(newGem.children().size(), 1u);
    EXPECT_NE(newGem.child(0).uuid(), gemChild.uuid());
    EXPECT_EQ(saveIdOf(newGem), "gema");
    ecs::Entity newBolt = spawned[1];
    EXPECT_EQ(newBolt.name(), "Rayo");
    EXPECT_FALSE(newBolt.parent().valid());
    EXPECT_EQ(saveIdOf(newBolt), newBolt.uuid().toString());

    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].first, "Caja");
    EXPECT_EQ(loaded[0].second, Json({{"data", 3}}));
}

TEST_F(SaveGame, DestructionGoesThroughTheHookWhenBound) {
    ecs::World world;
    SaveSystem saves;
    ecs::Entity a = world.createEntity("a");
    makeSaveable(a, "a");
    ecs::Entity b = world.createEntity("b");
    makeSaveable(b, "b");
    saves.setCurrentScene(world, "s", "");
    std::vector<ecs::Entity> queued;
    saves.destroyEntityHook = [&](ecs::Entity e) { queued.push_back(e); };
    // "a" is both destroyed and recorded: it is destroyed and its record is not applied.
    Json doc = Json::parse(R"({"format":"QuorlanSave","destroyed":["a", 5, "nadie"],
        "entities":[{"id":"a","active":false},{"id":"b","active":false},{"id":"nadie"}]})");
    ASSERT_TRUE(saves.apply(world, doc));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], a);
    EXPECT_TRUE(a.valid());
    EXPECT_TRUE(a.activeSelf());
    EXPECT_FALSE(b.activeSelf());
}

TEST_F(SaveGame, RecordMembersOfTheWrongKindAreSkipped) {
    ecs::World world;
    SaveSystem saves;
    ecs::Entity e = world.createEntity("e");
    makeSaveable(e, "e");
    e.setPosition({1, 1, 1});
    e.setScale({2, 2, 2});
    ecs::Entity child = world.createEntity("hijo", e);
    child.setPosition({4, 4, 4});
    saves.setCurrentScene(world, "s", "");
    saves.playtime = 7;
    Json doc = Json::parse(R"({"format":"QuorlanSave","version":1,"entities":[{"id":"e",
        "t":{"p":[5,6,7]}, "active":1, "children":[{"p":[1,2]}, {"p":[9,9,9]}],
        "v":[1,2,3]}]})");
    ASSERT_TRUE(saves.apply(world, doc));
    EXPECT_EQ(e.position(), (core::Vec3{5, 6, 7}));
    EXPECT_EQ(e.scale(), (core::Vec3{2, 2, 2}));
    EXPECT_TRUE(e.activeSelf());
    EXPECT_EQ(child.position(), (core::Vec3{4, 4, 4})) << "two numbers change nothing";
    EXPECT_EQ(saves.playtime, 7) << "kept without a playtime";
    EXPECT_EQ(saves.values, Json::object());
}

// A save may set data components, never identity, scripts or prefab links, and an unknown
// component costs one warning, not the rest of the record.
TEST_F(SaveGame, ComponentsAreSetExceptTheNeverSavedOnes) {
    ecs::World world;
    SaveSystem saves;
    ecs::Entity e = world.createEntity("Lampara");
    makeSaveable(e, "lampara");
    e.setPosition({1, 2, 3});
    saves.setCurrentScene(world, "s", "");
    Json doc = Json::parse(R"({"format":"QuorlanSave","entities":[{"id":"lampara","c":{
        "Transform":{"position":[9,9,9]},
        "Saveable":{"save_id":"otra","save_transform":false},
        "NoExiste":{"x":1},
        "Light":{"intensity":33}}}]})");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(saves.apply(world, doc));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.position(), (core::Vec3{1, 2, 3}));
    EXPECT_EQ(world.registry().get<Saveable>(e.id).save_id, "lampara");
    EXPECT_TRUE(world.registry().get<Saveable>(e.id).save_transform);
    ASSERT_NE(world.registry().tryGet<ecs::Light>(e.id), nullptr);
    EXPECT_EQ(world.registry().get<ecs::Light>(e.id).intensity, 33);
    EXPECT_NE(warnings.find("[Save] Lampara.NoExiste: componente desconocido: NoExiste\n"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("[Save] Lampara.Transform: "), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("[Save] Lampara.Saveable: "), std::string::npos) << warnings;
}

TEST_F(SaveGame, VelocitiesNeedPhysicsAndABody) {
    ecs::World world;
    FakePhysics physics;
    SaveSystem saves;
    ecs::Entity e = world.createEntity("e");
    makeSaveable(e, "e");
    saves.setCurrentScene(world, "s", "");
    Json doc =
        Json::parse(R"({"format":"QuorlanSave","entities":[{"id":"e","v":[1,2,3],"w":[4,5,6]}]})");
    ASSERT_TRUE(saves.apply(world, doc)); // no physics at all
    saves.physics = &physics;
    ASSERT_TRUE(saves.apply(world, doc)); // no body
    EXPECT_TRUE(physics.bodies.empty());
    physics.bodies[e.id] = {};
    ASSERT_TRUE(saves.apply(world, doc));
    EXPECT_EQ(physics.bodies[e.id].linear, (core::Vec3{1, 2, 3}));
    EXPECT_EQ(physics.bodies[e.id].angular, (core::Vec3{4, 5, 6}));
}

// Refused documents change nothing: not the world, not the values, not the play time.
TEST_F(SaveGame, RefusedDocumentsChangeNothing) {
    struct Case {
        const char* name;
        const char* document;
        const char* error;
    };
    const Case cases[] = {
        {"array", "[1]", "no es una partida de Quorlan"},
        {"scene document", R"({"format":"QuorlanScene"})", "no es una partida de Quorlan"},
        {"no format", R"({"version":1})", "no es una partida de Quorlan"},
        {"format not text", R"({"format":7})", "no es una partida de Quorlan"},
        {"newer version", R"({"format":"QuorlanSave","version":2})",
         "la partida es de una version mas nueva del juego"},
        {"version not a number", R"({"format":"QuorlanSave","version":"1"})",
         "la partida esta danada (tipo incorrecto en version)"},
        {"playtime not a number", R"({"format":"QuorlanSave","playtime":"mucho"})",
         "la partida esta danada (tipo incorrecto en playtime)"},
        {"entities not a list", R"({"format":"QuorlanSave","entities":{}})",
         "la partida esta danada (tipo incorrecto en entities)"},
        {"record not an object", R"({"format":"QuorlanSave","entities":[{"id":"e"},3]})",
         "la partida esta danada (tipo incorrecto en entities[1])"},
        {"id not text", R"({"format":"QuorlanSave","entities":[{"id":4}]})",
         "la partida esta danada (tipo incorrecto en entities[0].id)"},
        {"position with text",
         R"({"format":"QuorlanSave","entities":[{"id":"e","t":{"p":[1,"x",3]}}]})",
         "la partida esta danada (tipo incorrecto en entities[0].t.p)"},
        {"rotation out of float range",
         R"({"format":"QuorlanSave","entities":[{"id":"e","t":{"r":[0,0,0,1e300]}}]})",
         "la partida esta danada (tipo incorrecto en entities[0].t.r)"},
        {"child scale with null",
         R"({"format":"QuorlanSave","entities":[{"id":"e","children":[{},{"s":[1,null,1]}]}]})",
         "la partida esta danada (tipo incorrecto en entities[0].children[1].s)"},
        {"velocity with bool", R"({"format":"QuorlanSave","entities":[{"id":"e","w":[1,2,true]}]})",
         "la partida esta danada (tipo incorrecto en entities[0].w)"},
        {"spawned entity not text", R"({"format":"QuorlanSave","spawned":[{"entity":{}}]})",
         "la partida esta danada (tipo incorrecto en spawned[0].entity)"},
        {"destroyed not a list", R"({"format":"QuorlanSave","destroyed":"e"})",
         "la partida esta danada (tipo incorrecto en destroyed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ecs::World world;
        SaveSystem saves;
        ecs::Entity e = world.createEntity("e");
        makeSaveable(e, "e");
        saves.setCurrentScene(world, "s", "");
        ecs::Entity spawnedBefore = world.createEntity("nueva");
        makeSaveable(spawnedBefore, "nueva");
        saves.values = Json{{"k", 1}};
        saves.playtime = 5;
        bool extraCalled = false;
        saves.extraReader = [&](const Json&) { extraCalled = true; };
        const std::uint64_t changes = world.changeCounter();
        std::string error;
        EXPECT_FALSE(saves.apply(world, Json::parse(c.document), &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(saves.values, Json({{"k", 1}}));
        EXPECT_EQ(saves.playtime, 5);
        EXPECT_FALSE(extraCalled);
        EXPECT_TRUE(spawnedBefore.valid());
        EXPECT_EQ(world.changeCounter(), changes);
    }
}

TEST_F(SaveGame, ExtraStateAndSpawnedRecordsWithoutEntityText) {
    ecs::World world;
    SaveSystem saves;
    Json extra;
    saves.extraReader = [&](const Json& value) { extra = value; };
    const std::size_t before = world.registry().alive();
    Json doc = Json::parse(R"({"format":"QuorlanSave","extra":{"dialogue":{"x":1}},
        "spawned":[{"id":"a"},{"id":"b","entity":""},{"id":"c","entity":"no es JSON"}]})");
    ASSERT_TRUE(saves.apply(world, doc));
    EXPECT_EQ(extra, Json::parse(R"({"dialogue":{"x":1}})"));
    EXPECT_EQ(world.registry().alive(), before);
}

} // namespace
} // namespace quorlan::gameplay
