// The native API table: registration, lookup, member access, engine-object handles and calls of
// script function values.
#include "scripting/Api.h"

#include "ScriptingTestSupport.h"
#include "scripting/detail/Generation.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorlan::scripting::test {
namespace {

using Entry = Api::Entry;

// A body that answers with a text naming itself, its self and its arguments.
Api::Native echo(std::string label) {
    return [label](const api::Call& call) {
        std::string out = label + "(" + describe(call.self);
        for (const Value& arg : call.args) {
            out += "," + describe(arg);
        }
        return Value(out + ")");
    };
}

TEST(ApiTableTest, NamesSplitIntoOwnerAndName) {
    Api api;
    api.add("Graphics.post.bloom", echo("a"), {});
    api.add("print", echo("b"), {});
    api.add(".oculto", echo("c"), {});
    api.addMember("Entity", "destroy", echo("d"), {});
    api.addTypedMember("Mesh", "name", echo("e"), nullptr, {}, true);
    api.addTypedMember("Graphics", "post", echo("f"), nullptr, {}, false);
    struct Case {
        const char* key;
        Entry::Kind kind;
        const char* owner;
        const char* name;
    };
    const Case cases[] = {
        {"Graphics.post.bloom", Entry::Kind::Function, "Graphics.post", "bloom"},
        {"print", Entry::Kind::Function, "", "print"},
        {"oculto", Entry::Kind::Function, "", "oculto"},
        {"Entity:destroy", Entry::Kind::Method, "Entity", "destroy"},
        {"Mesh:name", Entry::Kind::Property, "Mesh", "name"},
        {"Graphics.post", Entry::Kind::Property, "Graphics", "post"},
    };
    for (const Case& c : cases) {
        const Entry* entry = api.find(c.key);
        ASSERT_NE(entry, nullptr) << c.key;
        EXPECT_EQ(entry->kind, c.kind) << c.key;
        EXPECT_EQ(entry->owner, c.owner) << c.key;
        EXPECT_EQ(entry->name, c.name) << c.key;
        EXPECT_EQ(entry->key(), c.key);
    }
    EXPECT_EQ(api.find(".oculto"), nullptr);
}

TEST(ApiTableTest, RegisteringAKeyAgainReplacesItInPlace) {
    Api api;
    api.add("Debug.log", echo("primero"), {"...", "uno", ""});
    api.add("Debug.warn", echo("w"), {});
    const Entry* first = api.find("Debug.log");
    api.add("Debug.log", echo("segundo"), {"(t)", "dos", "numero"});
    ASSERT_EQ(api.entries().size(), 2u);
    EXPECT_EQ(api.find("Debug.log"), first); // same place, same address
    EXPECT_EQ(api.entries()[0].doc.description, "dos");
    EXPECT_EQ(api.callFunction("Debug.log", {}, Value()).text, "segundo(nil)");
}

TEST(ApiTableTest, EntriesKeepTheirAddressWhileTheTableGrows) {
    Api api;
    api.add("A.a", echo("a"), {});
    const Entry* a = api.find("A.a");
    for (int i = 0; i < 5000; ++i) {
        api.add("B.f" + std::to_string(i), echo("b"), {});
    }
    EXPECT_EQ(api.find("A.a"), a);
}

TEST(ApiTableTest, MemberAccessFindsOrRefuses) {
    Api api;
    api.addMember("Entity", "destroy", echo("destroy"), {});
    api.addMember("Mesh", "clear", echo("clear"), {});
    api.add("Scene.load", echo("load"), {});
    api.addTypedMember("Graphics", "fog", echo("fog"), nullptr, {}, false);
    api.addTypedMember("Graphics", "sky", echo("sky get"), echo("sky set"), {}, false);
    const Value entity = Value::makeEntity(3);
    const Value mesh = Value::makeHandle(makeHandle("Mesh"));
    const Value nameless = Value::makeHandle(makeHandle(""));

    EXPECT_EQ(api.callFunction("destroy", {Value(1)}, entity).text, "destroy(e:3,n:1)");
    EXPECT_EQ(api.callFunction("clear", {}, mesh).text, "clear(h:Mesh)");
    EXPECT_EQ(api.callFunction("Scene.load", {}, Value()).text, "load(nil)");
    EXPECT_EQ(api.callFunction("Mesh:clear", {}, Value(5)).text, "clear(n:5)");
    EXPECT_EQ(api.getProperty("Graphics.fog", Value()).text, "fog(nil)");

    struct Case {
        const char* name;
        std::function<void()> body;
        const char* message;
    };
    const Case cases[] = {
        {"plain name without self", [&] { api.callFunction("destroy", {}, Value()); },
         "no existe destroy"},
        {"function with an entity self", [&] { api.callFunction("Scene.load", {}, entity); },
         "no existe Entity:Scene.load"},
        {"self of no object kind", [&] { api.callFunction("destroy", {}, Value(4)); },
         "el objeto ya no existe"},
        {"text self", [&] { api.getProperty("fog", Value("x")); }, "el objeto ya no existe"},
        {"engine object without type", [&] { api.callFunction("clear", {}, nameless); },
         "el objeto ya no existe"},
        {"property called", [&] { api.callFunction("Graphics.fog", {}, Value()); },
         "Graphics.fog no es una funcion"},
        {"method read", [&] { api.getProperty("destroy", entity); },
         "Entity:destroy no es una propiedad"},
        {"method written", [&] { api.setProperty("Scene.load", Value(1), Value()); },
         "Scene.load no es una propiedad"},
        {"read-only property", [&] { api.setProperty("Graphics.fog", Value(1), Value()); },
         "Graphics.fog es de solo lectura"},
        {"unknown property", [&] { api.getProperty("Graphics.rain", Value()); },
         "no existe Graphics.rain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.body), c.message) << c.name;
    }
}

TEST(ApiTableTest, SetterGetsACopyOfTheValue) {
    Api api;
    Value seen;
    api.addTypedMember(
        "Graphics", "sky", echo("get"),
        [&](const api::Call& call) {
            seen = call.arg(0);
            return Value(99);
        },
        {}, false);
    api.setProperty("Graphics.sky", Value("azul"), Value());
    EXPECT_EQ(describe(seen), "'azul'");
}

TEST(ApiTableTest, PropertyResolversAnswerByLongestPrefix) {
    Api api;
    api.addPropertyResolver("Graphics", echo("graphics"), echo("graphics set"));
    api.addPropertyResolver("Graphics.post", echo("post"), nullptr);
    std::vector<std::string> sets;
    api.addPropertyResolver("Mesh", nullptr, [&](const api::Call& call) {
        sets.push_back(describe(call.arg(0)) + "=" + describe(call.arg(1)));
        return Value();
    });

    EXPECT_EQ(api.getProperty("Graphics.post.bloom", Value()).text, "post(nil,'bloom')");
    EXPECT_EQ(api.getProperty("Graphics.fog", Value()).text, "graphics(nil,'fog')");
    EXPECT_EQ(api.getProperty("Graphics.post", Value()).text, "graphics(nil,'post')");
    api.setProperty("name", Value(2), Value::makeHandle(makeHandle("Mesh")));
    EXPECT_EQ(sets, std::vector<std::string>{"'name'=n:2"});

    EXPECT_EQ(failure([&] { api.getProperty("GraphicsX.fog", Value()); }),
              "no existe GraphicsX.fog");
    EXPECT_EQ(failure([&] { api.getProperty("Graphics", Value()); }), "no existe Graphics");
    // A resolver without a setter (or getter) does not answer that direction.
    EXPECT_EQ(failure([&] { api.setProperty("Graphics.post.bloom", Value(1), Value()); }),
              "no existe Graphics.post.bloom");
    EXPECT_EQ(failure([&] { api.getProperty("Mesh:name", Value()); }), "no existe Mesh:name");
    std::string member;
    const auto* post = api.findPropertyResolver("Graphics.post:x", member);
    EXPECT_EQ(member, "x");
    EXPECT_EQ(api.findPropertyResolver("Graphics.post.y", member), post);
    EXPECT_EQ(member, "y");
}

TEST(ApiTableTest, HandlesGetIdsThatAreNeverReused) {
    Api api;
    const auto a = makeHandle("Mesh");
    const auto b = makeHandle("Mesh");
    EXPECT_EQ(api.exportHandle(a), 1099511627776u);
    EXPECT_EQ(api.exportHandle(a), 1099511627776u);
    EXPECT_EQ(api.exportHandle(b), 1099511627777u);
    EXPECT_EQ(api.exportHandle(nullptr), 0u);
    EXPECT_EQ(api.findHandle(1099511627777u), b);
    EXPECT_EQ(api.findHandle(5), nullptr);

    api.wrappers()[a.get()] = a;
    std::weak_ptr<api::Handle> watch = a;
    api.clearHandles();
    EXPECT_EQ(api.findHandle(1099511627776u), nullptr);
    EXPECT_TRUE(api.wrappers().empty());
    EXPECT_EQ(api.exportHandle(a), 1099511627778u);
}

TEST(ApiTableTest, TheTableKeepsExportedObjectsAlive) {
    Api api;
    std::weak_ptr<api::Handle> watch;
    {
        auto handle = makeHandle("StateMachine");
        watch = handle;
        api.exportHandle(handle);
    }
    EXPECT_FALSE(watch.expired());
    api.clearHandles();
    EXPECT_TRUE(watch.expired());
}

TEST(ApiTableTest, GenerationsAreDistinctAndNeverZero) {
    Api first;
    Api second;
    EXPECT_NE(first.generation(), 0u);
    EXPECT_NE(first.generation(), second.generation());

    std::atomic<std::uint32_t> counter{0xFFFFFFFFu};
    EXPECT_EQ(detail::takeGeneration(counter), 0xFFFFFFFFu);
    EXPECT_EQ(detail::takeGeneration(counter), 1u); // 0 is passed over
    EXPECT_EQ(detail::takeGeneration(counter), 2u);
}

TEST(ApiTableTest, ScriptFunctionsGoToTheirRuntime) {
    Api api;
    std::vector<std::pair<std::uint64_t, std::string>> cpp;
    std::vector<std::pair<std::uint64_t, std::string>> visual;
    const Value topBit = Value::makeFunction(0x8000000000000001ull);

    api.callScriptFunction(topBit, {Value(1)}); // no runtime installed: nothing happens
    api.setCppCallback(
        [&](std::uint64_t id, const std::string& args) { cpp.emplace_back(id, args); });
    api.callScriptFunction(Value(), {});
    api.callScriptFunction(Value(5), {});
    api.callScriptFunction(topBit, {Value(1)}); // never reaches the C++ runtime
    api.callScriptFunction(Value::makeFunction(5), {Value(1), Value(core::Vec3{1, 2, 3})});
    api.callScriptFunction(Value::makeFunction(6), {});
    const auto handle = makeHandle("Mesh");
    api.callScriptFunction(Value::makeFunction(7), {Value::makeHandle(handle), Value("\xff")});

    api.setVisualCallback([&](std::uint64_t id, const std::vector<Value>& args) {
        visual.emplace_back(id, describe(Value::makeList(args)));
    });
    api.callScriptFunction(topBit, {Value(1)});

    const std::vector<std::pair<std::uint64_t, std::string>> expectedCpp{
        {5, R"([1.0,{"$v":[1.0,2.0,3.0]}])"},
        {6, "[]"},
        {7, "[{\"$h\":1099511627776},\"\xEF\xBF\xBD\"]"},
    };
    EXPECT_EQ(cpp, expectedCpp);
    const std::vector<std::pair<std::uint64_t, std::string>> expectedVisual{
        {0x8000000000000001ull, "[n:1]"}};
    EXPECT_EQ(visual, expectedVisual);
    EXPECT_EQ(api.findHandle(1099511627776u), handle);
}

} // namespace
} // namespace quorlan::scripting::test
