// The C++ script component: its stored fields in files, the typed fields inspectors see for the
// properties of its class, and the texts of a new script.
#include "scripting/CppScript.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyJson.h"
#include "tests/support/FieldTable.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

using core::json::Json;

// Records what an inspector is shown and can change values by key.
class Inspector final : public ecs::PropertyVisitor {
public:
    std::vector<std::string> calls; // "<kind> <key> <label>[ <detail>]"
    std::vector<std::string> tooltips;
    std::map<std::string, bool> openGroups; // groups to report closed are set to false
    std::function<bool(const std::string& key, Json& edit)> change;
    // For arrays: the count to leave and the index endArray returns.
    std::uint64_t arrayCount = UINT64_MAX;
    bool enterArrays = true;
    std::int32_t eraseIndex = -1;

    bool visitsAllFields() override { return false; }
    bool beginGroup(const char* label, bool open) override {
        calls.push_back(std::string("group ") + label + (open ? " open" : " closed"));
        auto it = openGroups.find(label);
        return it == openGroups.end() || it->second;
    }
    void endGroup() override { calls.push_back("endgroup"); }
    bool visitVec2(const ecs::PropertyDesc& d, core::Vec2& v, float) override {
        Json j{v.x, v.y};
        return apply(d, "vec2", "", j, [&] { v = {j[0].get<float>(), j[1].get<float>()}; });
    }
    bool visitVec3(const ecs::PropertyDesc& d, core::Vec3& v, std::int32_t hint) override {
        Json j{v.x, v.y, v.z};
        return apply(d, "vec3", "hint " + std::to_string(hint), j, [&] {
            v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
        });
    }
    bool visitString(const ecs::PropertyDesc& d, std::string& v) override {
        Json j = v;
        return apply(d, "string", "", j, [&] { v = j.get<std::string>(); });
    }
    bool visitBool(const ecs::PropertyDesc& d, bool& v) override {
        Json j = v;
        return apply(d, "bool", "", j, [&] { v = j.get<bool>(); });
    }
    bool visitInt(const ecs::PropertyDesc& d, std::int32_t& v, std::int32_t min,
                  std::int32_t max) override {
        Json j = v;
        return apply(d, "int", std::to_string(min) + ".." + std::to_string(max), j,
                     [&] { v = j.get<std::int32_t>(); });
    }
    bool visitFloat(const ecs::PropertyDesc& d, float& v, const ecs::FloatHint& h) override {
        std::ostringstream detail;
        detail << h.min << ".." << h.max << (h.flag ? " ranged" : "") << " " << h.speed << " "
               << h.format;
        Json j = v;
        return apply(d, "float", detail.str(), j, [&] { v = j.get<float>(); });
    }
    bool visitEnum(const ecs::PropertyDesc& d, std::int32_t& v, ecs::EnumOptions o) override {
        std::string options;
        for (std::uint64_t i = 0; i < o.count; ++i) {
            options += (i ? "|" : "") + std::string(o.names[i]);
        }
        Json j = v;
        return apply(d, "enum", options, j, [&] { v = j.get<std::int32_t>(); });
    }
    bool visitAsset(const ecs::PropertyDesc& d, ecs::AssetRef& v, std::int32_t kind) override {
        Json j = v.uuid.toString();
        return apply(d, "asset", "kind " + std::to_string(kind), j,
                     [&] { v.uuid = Uuid::fromString(j.get<std::string>()); });
    }
    bool visitEntity(const ecs::PropertyDesc& d, Uuid& v) override {
        Json j = v.toString();
        return apply(d, "entity", "", j, [&] { v = Uuid::fromString(j.get<std::string>()); });
    }
    bool beginArray(const ecs::PropertyDesc& d, std::uint64_t& count) override {
        calls.push_back("array " + std::string(d.key) + " " + std::to_string(count));
        if (arrayCount != UINT64_MAX) {
            count = arrayCount;
        }
        return enterArrays;
    }
    std::int32_t endArray() override { return eraseIndex; }

    // The value shown for a key, as JSON.
    std::map<std::string, Json> shown;

private:
    template <class Store>
    bool apply(const ecs::PropertyDesc& d, const char* kind, const std::string& detail, Json& j,
               Store store) {
        calls.push_back(std::string(kind) + " " + d.key + " " + d.label +
                        (detail.empty() ? "" : " " + detail));
        tooltips.push_back(d.tooltip ? d.tooltip : "(none)");
        shown[d.key] = j;
        if (change && change(d.key, j)) {
            store();
            return true;
        }
        return false;
    }
};

CppPropertyInfo prop(std::string name, std::string kind, std::string defaultJson = "null") {
    CppPropertyInfo p;
    p.name = std::move(name);
    p.kind = std::move(kind);
    p.defaultJson = std::move(defaultJson);
    return p;
}

// Installs one class as the whole class list for the length of a test.
struct ClassList {
    explicit ClassList(std::vector<CppPropertyInfo> properties) {
        cppClasses = {CppClassInfo{"Torreta", "Scripts/Torreta.cpp", std::move(properties)}};
    }
    ~ClassList() { cppClasses.clear(); }
};

CppScript scriptOf(const char* className = "Torreta") {
    CppScript c;
    c.class_name = className;
    return c;
}

std::string valueOf(const CppScript& c, const std::string& name) {
    for (const auto& [key, json] : c.values) {
        if (key == name) {
            return json;
        }
    }
    return "(none)";
}

TEST(CppScript, NewComponentHasNoClassAndIsEnabled) {
    const CppScript c;
    EXPECT_EQ(c.script, "");
    EXPECT_EQ(c.class_name, "");
    EXPECT_TRUE(c.enabled);
    EXPECT_TRUE(c.values.empty());
}

TEST(CppScript, RegisteredOnceWithTheFieldsFilesSee) {
    registerCppScriptComponent();
    registerCppScriptComponent();
    const auto& components = ecs::ComponentRegistry::instance().components();
    EXPECT_EQ(std::count_if(components.begin(), components.end(),
                            [](const ecs::ComponentInfo& i) { return i.name == "CppScript"; }),
              1);
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find("CppScript");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->displayName, "C++ Script");
    EXPECT_EQ(info->category, "Scripting");
    EXPECT_TRUE(info->removable);
    EXPECT_TRUE(info->addable);

    using K = test::Kind;
    test::checkComponentTable(
        {"CppScript",
         {{"script", K::String, ""},
          {"class_name", K::String, ""},
          {"enabled", K::Bool, true},
          {"values", K::Array, 0},
          {"values.name", K::String, ""},
          {"values.json", K::String, ""}},
         {{"no class: tools see the flag only",
           nullptr,
           {"script", "class_name", "values", "values.name", "values.json"}}}});
}

TEST(CppScript, SceneFileRoundTrip) {
    registerCppScriptComponent();
    const ecs::ComponentInfo& info = *ecs::ComponentRegistry::instance().find("CppScript");
    ecs::World world;
    const ecs::EntityId source = world.createEntity("a").id;
    info.add(world, source);
    auto& c = *static_cast<CppScript*>(info.get(world, source));
    c.script = "Scripts/Torreta.cpp";
    c.class_name = "Torreta";
    c.enabled = false;
    c.values = {{"velocidad", "0.10000000149011612"}, {"objetivo", "null"}};

    Json file = Json::object();
    ecs::detail::JsonWriter writer(file);
    info.visit(world, source, writer);
    EXPECT_EQ(core::json::dump(file),
              R"({"class_name":"Torreta","enabled":false,"script":"Scripts/Torreta.cpp",)"
              R"("values":[{"json":"0.10000000149011612","name":"velocidad"},)"
              R"({"json":"null","name":"objetivo"}]})");

    const ecs::EntityId target = world.createEntity("b").id;
    info.add(world, target);
    ecs::detail::JsonReader reader(file);
    info.visit(world, target, reader);
    const auto& back = *static_cast<CppScript*>(info.get(world, target));
    EXPECT_EQ(back.script, c.script);
    EXPECT_EQ(back.class_name, c.class_name);
    EXPECT_EQ(back.enabled, c.enabled);
    EXPECT_EQ(back.values, c.values);
}

// A visitor of all fields that sets the array length and the index to erase.
class ArrayEditor final : public ecs::PropertyVisitor {
public:
    ArrayEditor(std::uint64_t count, std::int32_t erase) : count_(count), erase_(erase) {}
    bool visitVec2(const ecs::PropertyDesc&, core::Vec2&, float) override { return false; }
    bool visitVec3(const ecs::PropertyDesc&, core::Vec3&, std::int32_t) override { return false; }
    bool visitString(const ecs::PropertyDesc&, std::string&) override { return false; }
    bool visitBool(const ecs::PropertyDesc&, bool&) override { return false; }
    bool visitInt(const ecs::PropertyDesc&, std::int32_t&, std::int32_t, std::int32_t) override {
        return false;
    }
    bool visitFloat(const ecs::PropertyDesc&, float&, const ecs::FloatHint&) override {
        return false;
    }
    bool visitEnum(const ecs::PropertyDesc&, std::int32_t&, ecs::EnumOptions) override {
        return false;
    }
    bool visitAsset(const ecs::PropertyDesc&, ecs::AssetRef&, std::int32_t) override {
        return false;
    }
    bool beginArray(const ecs::PropertyDesc&, std::uint64_t& count) override {
        if (count_ != UINT64_MAX) {
            count = count_;
        }
        return true;
    }
    std::int32_t endArray() override { return erase_; }

private:
    std::uint64_t count_;
    std::int32_t erase_;
};

TEST(CppScript, StoredValuesFollowTheArrayProtocol) {
    struct Case {
        const char* name;
        std::uint64_t count;
        std::int32_t erase;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::vector<std::pair<std::string, std::string>> two = {{"a", "1"}, {"b", "2"}};
    const Case cases[] = {
        {"grown to three", 3, -1, {{"a", "1"}, {"b", "2"}, {"", ""}}},
        {"shrunk to one", 1, -1, {{"a", "1"}}},
        {"-1 removes nothing", UINT64_MAX, -1, two},
        {"the count removes nothing", UINT64_MAX, 2, two},
        {"an index removes that pair", UINT64_MAX, 0, {{"b", "2"}}},
    };
    for (const Case& c : cases) {
        CppScript script;
        script.values = two;
        ArrayEditor editor(c.count, c.erase);
        visitCppScript(script, editor);
        EXPECT_EQ(script.values, c.expected) << c.name;
    }
}

TEST(CppScript, GrowingOnePairToThreeAddsEmptyPairs) {
    CppScript script;
    script.values = {{"x", "1"}};
    ArrayEditor editor(3, -1);
    visitCppScript(script, editor);
    ASSERT_EQ(script.values.size(), 3u);
    EXPECT_EQ(script.values[1], (std::pair<std::string, std::string>{"", ""}));
}

TEST(CppScript, InspectorGroupsPropertiesByHeader) {
    CppPropertyInfo first = prop("a", "int", "1");
    first.header = "Disparo";
    CppPropertyInfo third = prop("c", "bool", "true");
    third.header = "Vista";
    ClassList classes({first, prop("b", "float", "2"), third});
    CppScript c = scriptOf();

    Inspector open;
    visitCppScript(c, open);
    EXPECT_EQ(open.calls, (std::vector<std::string>{
                              "bool enabled Activo",
                              "group Disparo##g0 open",
                              "int p.a a 0..0",
                              "float p.b b 0..0 0.01 %.3f",
                              "endgroup",
                              "group Vista##g1 open",
                              "bool p.c c",
                              "endgroup",
                          }));

    Inspector firstClosed;
    firstClosed.openGroups["Disparo##g0"] = false;
    visitCppScript(c, firstClosed);
    EXPECT_EQ(firstClosed.calls, (std::vector<std::string>{
                                     "bool enabled Activo",
                                     "group Disparo##g0 open",
                                     "group Vista##g1 open",
                                     "bool p.c c",
                                     "endgroup",
                                 }));
}

TEST(CppScript, FieldDescriptorsAndRanges) {
    CppPropertyInfo count = prop("cuenta", "int", "3");
    count.has_range = true;
    count.min = 0.9;
    count.max = 10.7;
    CppPropertyInfo speed = prop("velocidad", "float", "1.5");
    speed.label = "Velocidad";
    speed.tooltip = "m/s";
    speed.has_range = true;
    speed.min = 0;
    speed.max = 20;
    CppPropertyInfo target = prop("objetivo", "entity");
    target.tooltip = "A quien mira";
    target.type = "Rigidbody";
    CppPropertyInfo other = prop("otro", "entity");
    other.type = "Camera";
    CppPropertyInfo mode = prop("modo", "enum", "1");
    mode.options = {"Quieto", "Patrulla"};
    CppPropertyInfo noOptions = prop("vacio", "enum", "0");
    CppPropertyInfo sound = prop("sonido", "asset");
    sound.type = "12abc";
    ClassList classes({count, speed, target, other, mode, noOptions, sound,
                       prop("ruta", "file", "\"x\""), prop("raro", "quaternion"),
                       prop("color", "color"), prop("offset", "vec2")});
    CppScript c = scriptOf();
    Inspector inspector;
    visitCppScript(c, inspector);
    EXPECT_EQ(inspector.calls, (std::vector<std::string>{
                                   "bool enabled Activo",
                                   "int p.cuenta cuenta 0..10",
                                   "float p.velocidad Velocidad 0..20 ranged 0.01 %.3f",
                                   "entity p.objetivo objetivo",
                                   "entity p.otro otro",
                                   "enum p.modo modo Quieto|Patrulla",
                                   "asset p.sonido sonido kind 12",
                                   "vec3 p.color color hint 4",
                                   "vec2 p.offset offset",
                               }));
    EXPECT_EQ(inspector.tooltips, (std::vector<std::string>{"(none)", "(none)", "m/s",
                                                            "A quien mira\nUn objeto con Rigidbody",
                                                            "Un objeto con Camera", "(none)",
                                                            "(none)", "(none)", "(none)"}));
    EXPECT_TRUE(c.values.empty()) << "nothing was changed, so nothing is stored";
}

TEST(CppScript, StoredValuesAreReadLeniently) {
    struct Case {
        const char* name;
        CppPropertyInfo property;
        std::string stored;
        Json shown;
    };
    const Case cases[] = {
        {"int truncates a real", prop("v", "int"), "3.7", 3},
        {"int saturates", prop("v", "int"), "1e20", 2147483647},
        {"int from text is 0", prop("v", "int"), "\"7\"", 0},
        {"float from a number", prop("v", "float"), "2", 2.0f},
        {"bool from a number", prop("v", "bool"), "2", true},
        {"bool from text is false", prop("v", "bool"), "\"true\"", false},
        {"string from a number is empty", prop("v", "string"), "5", ""},
        {"vec3 from an object", prop("v", "vec3"), R"({"$v":[1,2]})", Json{1.0f, 2.0f, 0.0f}},
        {"vec3 from a list is zero", prop("v", "vec3"), "[1,2,3]", Json{0.0f, 0.0f, 0.0f}},
        {"entity with a bad uuid is none", prop("v", "entity"), R"({"$uuid":"zz"})",
         "00000000-0000-0000-0000-000000000000"},
        {"invalid JSON reads as null", prop("v", "int"), "{oops", 0},
    };
    for (const Case& c : cases) {
        ClassList classes({c.property});
        CppScript script = scriptOf();
        script.values = {{"v", c.stored}};
        Inspector inspector;
        visitCppScript(script, inspector);
        EXPECT_EQ(inspector.shown["p.v"], c.shown) << c.name;
        EXPECT_EQ(valueOf(script, "v"), c.stored) << c.name << ": unchanged values stay as stored";
    }
}

TEST(CppScript, EditsAreStoredAsCompactJson) {
    const std::string uuid = "0123abcd-0000-4000-8000-00000000beef";
    struct Case {
        const char* name;
        CppPropertyInfo property;
        Json edit;
        std::string stored;
    };
    const Case cases[] = {
        {"float widened", prop("v", "float", "1"), 0.1f, "0.10000000149011612"},
        {"vec3 widened", prop("v", "vec3"), Json{0.1f, 2.0f, 3.0f},
         R"({"$v":[0.10000000149011612,2.0,3.0]})"},
        {"int", prop("v", "int"), 7, "7"},
        {"entity to none", prop("v", "entity", R"({"$uuid":")" + uuid + "\"}"),
         "00000000-0000-0000-0000-000000000000", "null"},
        {"entity to an object", prop("v", "entity"), uuid, R"({"$uuid":")" + uuid + "\"}"},
        {"asset", prop("v", "asset"), uuid, R"({"uuid":")" + uuid + "\"}"},
        {"string", prop("v", "string"), "hola", "\"hola\""},
    };
    for (const Case& c : cases) {
        ClassList classes({c.property});
        CppScript script = scriptOf();
        Inspector inspector;
        inspector.change = [&](const std::string& key, Json& j) {
            if (key != "p.v") {
                return false;
            }
            j = c.edit;
            return true;
        };
        visitCppScript(script, inspector);
        EXPECT_EQ(valueOf(script, "v"), c.stored) << c.name;
    }
}

TEST(CppScript, SetValueReplacesTheFirstPairOrAppends) {
    CppScript c;
    c.values = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
    c.setValue("a", "9");
    c.setValue("z", "0");
    EXPECT_EQ(c.values, (std::vector<std::pair<std::string, std::string>>{
                            {"a", "9"}, {"b", "2"}, {"a", "3"}, {"z", "0"}}));
}

TEST(CppScript, ListProperties) {
    CppPropertyInfo list = prop("puntos", "list");
    list.element = "int";
    struct Case {
        const char* name;
        std::string defaultJson;
        bool enter;
        std::uint64_t count;
        std::int32_t erase;
        std::string stored;
    };
    const Case cases[] = {
        {"null default, not entered: stored as an empty array", "null", false, UINT64_MAX, -1,
         "[]"},
        {"array untouched: nothing stored", "[1,2]", true, UINT64_MAX, -1, "(none)"},
        {"grown: new elements are null, shown as 0", "[1]", true, 2, -1, "[1,null]"},
        {"element removed", "[1,2,3]", true, UINT64_MAX, 1, "[1,3]"},
    };
    for (const Case& c : cases) {
        list.defaultJson = c.defaultJson;
        ClassList classes({list});
        CppScript script = scriptOf();
        Inspector inspector;
        inspector.enterArrays = c.enter;
        inspector.arrayCount = c.count;
        inspector.eraseIndex = c.erase;
        visitCppScript(script, inspector);
        EXPECT_EQ(valueOf(script, "puntos"), c.stored) << c.name;
    }
}

TEST(CppScript, UnknownClassShowsOnlyTheFlag) {
    ClassList classes({prop("a", "int")});
    CppScript c = scriptOf("Otra");
    c.values = {{"a", "5"}};
    Inspector inspector;
    visitCppScript(c, inspector);
    EXPECT_EQ(inspector.calls, (std::vector<std::string>{"bool enabled Activo"}));
    EXPECT_EQ(valueOf(c, "a"), "5");
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the last line ends with a line feed";
    return lines;
}

TEST(CppScript, NewScriptTexts) {
    const auto header = linesOf(CppScript::newScriptHeader("Torreta"));
    ASSERT_EQ(header.size(), 17u);
    EXPECT_EQ(header[0], "// Torreta.h: la clase y sus propiedades (salen en el Inspector).");
    EXPECT_EQ(header[7], "class Torreta : public Script {");
    EXPECT_EQ(header[9], "    Property<float> velocidad{this, \"velocidad\", 45.0f, Range(0, 360), "
                         "Tooltip(\"Grados por segundo\")};");
    EXPECT_EQ(header[16], "};");

    const auto source = linesOf(CppScript::newScriptSource("Torreta"));
    ASSERT_EQ(source.size(), 18u);
    EXPECT_EQ(source[0],
              "// Torreta.cpp: corre aislado (si falla, el motor sigue y te dice donde).");
    EXPECT_EQ(source[2], "#include \"Torreta.h\"");
    EXPECT_EQ(source[13], "void Torreta::onCollisionEnter(const Collision& c) {");
    EXPECT_EQ(source[17], "QUORLAN_SCRIPT(Torreta)");
}

} // namespace
} // namespace quorlan::scripting
