#include "scripting/ScriptSystem.h"

#include "ecs/World.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

ScriptSystem::Registrar withSum() {
    return [](ScriptSystem::Impl& impl) {
        impl.api.add(
            "Math.sum",
            [](const api::Call& call) { return api::Value(call.number(0) + call.number(1)); },
            {"a, b", "Suma", "numero"});
    };
}

TEST(ScriptRequests, JsonRequestReplies) {
    ScriptSystem scripts(withSum());
    const std::string request = R"({"fn":"Math.sum","args":[1,2]})";
    EXPECT_EQ(scripts.handleJsonRequest(request),
              R"({"error":"el juego no esta en marcha","ok":false})");
    EXPECT_EQ(scripts.handleJsonRequest("no es json"),
              R"({"error":"el juego no esta en marcha","ok":false})");

    ecs::World world;
    scripts.start(world);
    struct Case {
        const char* name;
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"array", "[1,2]", R"({"error":"peticion no valida","ok":false})"},
        {"unparsable", "{\"fn\":", R"({"error":"peticion no valida","ok":false})"},
        {"number", "3", R"({"error":"peticion no valida","ok":false})"},
        {"call", request, scripts.api().runJsonRequest(nlohmann::json::parse(request))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scripts.handleJsonRequest(c.request), c.reply);
    }
    EXPECT_NE(cases[3].reply.find("3"), std::string::npos) << cases[3].reply;
}

TEST(ScriptRequests, MissingServicesAnswerTheirFixedTexts) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    ecs::World world;
    std::string text = "sin tocar";
    EXPECT_FALSE(scripts.runConsoleCommand("print(1)", &text, &world));
    EXPECT_EQ(text, "La consola no esta disponible");
    EXPECT_FALSE(scripts.runTest("Prueba", &text));
    EXPECT_EQ(text, "Las pruebas automaticas no estan disponibles");
    EXPECT_EQ(scripts.testCommand("list", ""), "");
    EXPECT_EQ(scripts.testStatus(0), "");
    EXPECT_FALSE(scripts.runConstructionScript(world, world.createEntity(), &text));
    EXPECT_EQ(text, "Visual Scripting no esta disponible");
    EXPECT_EQ(scripts.networkStatusLine(), "");

    scripts.start(world);
    EXPECT_FALSE(scripts.runConstructionScript(world, world.createEntity(), &text));
    EXPECT_EQ(text, "el juego esta en marcha");
}

TEST(ScriptRequests, ConsoleDestructionsOutsidePlayHappenOnlyWithAWorld) {
    ecs::World world;
    ecs::Entity target = world.createEntity("objetivo");
    ScriptSystem scripts(ScriptSystem::Registrar{});
    ScriptSystem::Impl& impl = scripts.impl();
    impl.console = [&impl, &target](const std::string&, std::string* out, ecs::World*) {
        impl.requestDestroy(target);
        if (out != nullptr) {
            *out = "hecho";
        }
        return true;
    };
    EXPECT_TRUE(scripts.runConsoleCommand("destruir", nullptr, nullptr));
    EXPECT_TRUE(target.valid()) << "no world given: the queue is dropped";
    EXPECT_TRUE(impl.destroyQueue.empty());

    std::string out;
    EXPECT_TRUE(scripts.runConsoleCommand("destruir", &out, &world));
    EXPECT_EQ(out, "hecho");
    EXPECT_FALSE(target.valid());
    EXPECT_EQ(impl.world, nullptr) << "the previous world is back";
}

TEST(ScriptRequests, TheCatalogueListsAreasAndMembers) {
    Api table;
    const api::Doc doc{"...", "Prueba", ""};
    auto body = [](const api::Call&) { return api::Value(); };
    table.addMember("Entity", "destroy", body, doc);
    table.add("Scene.find", body, doc);
    table.add("Scene.load", body, doc);
    table.add("print", body, doc);
    table.addTypedMember("Mesh", "name", body, {}, doc, true);
    table.addTypedMember("Graphics", "post", body, body, doc, false);
    table.addMember("Entity", "addComponent", body, doc);

    using E = ApiCatalogueEntry;
    const ApiCatalogue expected = {
        {"", {E{"Graphics", false}, E{"Scene", false}, E{"print", true}}},
        {"Entity:", {E{"addComponent", true}, E{"destroy", true}}},
        {"Graphics", {E{"post", false}}},
        {"Mesh:", {E{"name", false}}},
        {"Scene", {E{"find", true}, E{"load", true}}},
    };
    EXPECT_EQ(ScriptSystem::catalogueOf(table), expected);
    // The process-wide table exists and answers without a world.
    EXPECT_EQ(&ScriptSystem::sharedApi(), &ScriptSystem::sharedApi());
    const ApiCatalogue shared = ScriptSystem::apiCatalogue();
    ASSERT_EQ(shared.count(""), 1u);
    EXPECT_NE(std::find(shared.at("").begin(), shared.at("").end(), E{"Test", false}),
              shared.at("").end());
}

} // namespace
} // namespace quorlan::scripting
