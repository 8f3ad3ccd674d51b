#include "ecs/PropertyJson.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/RigComponents.h"
#include "ecs/SkyComponents.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace quorlan::ecs {
namespace {

using core::json::Json;
using detail::JsonReader;
using detail::JsonWriter;

// One field of every kind, with values that no reader produces by accident.
struct Probe {
    struct Element {
        std::int32_t x = 4;
        friend bool operator==(const Element&, const Element&) = default;
    };
    bool upper = true;
    core::Vec2 v2{9, 9};
    core::Vec3 v3{9, 9, 9};
    std::string s = "keep";
    bool b = false;
    std::int32_t i = 7;
    float f = 7.5f;
    std::int32_t e = 2;
    AssetRef a{Uuid{1, 1}, 0};
    Uuid ent{2, 2};
    std::uint32_t mask = 0x10;
    std::vector<Element> arr{Element{3}};
    friend bool operator==(const Probe&, const Probe&) = default;
};

constexpr std::int32_t kProbeAssetKind = 5;

void describeProbe(Probe& p, PropertyVisitor& v) {
    static constexpr const char* kOptions[] = {"Cero", "Uno", "Dos"};
    v.visitBool({"Z", "Z", nullptr}, p.upper);
    v.visitVec2({"v2", "V2", nullptr}, p.v2, 0.1f);
    v.visitVec3({"v3", "V3", nullptr}, p.v3, kVec3Plain);
    v.visitString({"s", "S", nullptr}, p.s);
    v.visitBool({"b", "B", nullptr}, p.b);
    v.visitInt({"i", "I", nullptr}, p.i, 0, 100);
    v.visitFloat({"f", "F", nullptr}, p.f, {0, 1, 0.01f, "%.2f", false});
    if (v.beginGroup("Grupo", false)) {
        visitEnumField(v, {"e", "E", nullptr}, p.e, enumOptions(kOptions));
        v.visitAsset({"a", "A", nullptr}, p.a, kProbeAssetKind);
        v.endGroup();
    }
    v.visitEntity({"ent", "Ent", nullptr}, p.ent);
    v.visitLayerMask({"mask", "Mask", nullptr}, p.mask);
    visitArray(v, {"arr", "Arr", nullptr}, p.arr, [&](Probe::Element& el) {
        v.visitInt({"x", "X", nullptr}, el.x, 0, 0);
    });
}

std::string writeProbe(Probe probe) {
    Json object = Json::object();
    JsonWriter writer(object);
    ComponentRegistry::Counting counting(writer);
    describeProbe(probe, counting);
    EXPECT_FALSE(counting.changed());
    return core::json::dump(object);
}

// 36 characters, but the first dash is one place early.
const char* const kMisplacedDash = "0123456-789ab-cdef-fedc-ba9876543210";
const Uuid kSomeUuid{0x0123456789abcdefull, 0xfedcba9876543210ull};

TEST(PropertyJson, WriterFormsAreByteExact) {
    struct Case {
        const char* name;
        std::function<void(Probe&)> change;
        const char* expected;
    };
    const char* defaults =
        R"({"Z":true,"a":"00000000-0000-0001-0000-000000000001","arr":[{"x":3}],"b":false,)"
        R"("e":"Dos","ent":"00000000-0000-0002-0000-000000000002","f":7.5,"i":7,"mask":16,)"
        R"("s":"keep","v2":[9.0,9.0],"v3":[9.0,9.0,9.0]})";
    const Case cases[] = {
        {"defaults, keys in byte order", [](Probe&) {}, defaults},
        {"a real is its exact 32-bit value", [](Probe& p) { p.f = 0.1f; },
         R"("f":0.10000000149011612)"},
        {"not-a-number is null", [](Probe& p) { p.f = NAN; }, R"("f":null)"},
        {"an infinity is null", [](Probe& p) { p.v3.y = INFINITY; }, R"("v3":[9.0,null,9.0])"},
        {"an integral real keeps its point", [](Probe& p) { p.f = -3; }, R"("f":-3.0)"},
        {"an option past the list is a number", [](Probe& p) { p.e = 7; }, R"("e":7)"},
        {"a negative option is a number", [](Probe& p) { p.e = -1; }, R"("e":-1)"},
        {"no asset is null", [](Probe& p) { p.a = {}; }, R"("a":null)"},
        {"an asset is its lower-case text", [](Probe& p) { p.a.uuid = kSomeUuid; },
         R"("a":"01234567-89ab-cdef-fedc-ba9876543210")"},
        {"no entity is the empty text", [](Probe& p) { p.ent = {}; }, R"("ent":"")"},
        {"a full mask is -1", [](Probe& p) { p.mask = 0xFFFFFFFFu; }, R"("mask":-1)"},
        {"an empty array", [](Probe& p) { p.arr.clear(); }, R"("arr":[])"},
        {"the smallest int", [](Probe& p) { p.i = INT32_MIN; }, R"("i":-2147483648)"},
        {"text is escaped", [](Probe& p) { p.s = "a\"b\n"; }, R"("s":"a\"b\n")"},
    };
    for (const Case& c : cases) {
        Probe probe;
        c.change(probe);
        std::string text = writeProbe(probe);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
    }
}

TEST(PropertyJson, WriterReportsNoChangeAndLeavesFieldsAlone) {
    Json object = Json::object();
    JsonWriter writer(object);
    core::Vec3 v{1, 2, 3};
    std::int32_t i = 5;
    std::uint64_t count = 2;
    EXPECT_FALSE(writer.visitVec3({"v", "V", nullptr}, v, 0));
    EXPECT_FALSE(writer.visitInt({"i", "I", nullptr}, i, 0, 0));
    EXPECT_TRUE(writer.beginArray({"arr", "Arr", nullptr}, count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(writer.beginElement(1));
    writer.endElement();
    EXPECT_EQ(writer.endArray(), -1);
    // Two fields under one key leave the later one.
    std::int32_t later = 6;
    writer.visitInt({"i", "I", nullptr}, later, 0, 0);
    EXPECT_EQ(core::json::dump(object), R"({"arr":[{},{}],"i":6,"v":[1.0,2.0,3.0]})");
}

TEST(PropertyJson, ReaderAcceptsAndRejectsForms) {
    struct Case {
        const char* name;
        std::string json;
        std::function<void(Probe&)> expect; // the change to the defaults; none: unchanged
        bool changed;
    };
    const std::string upper = "01234567-89AB-CDEF-FEDC-BA9876543210";
    const Case cases[] = {
        {"a value that is not an object", "null", nullptr, false},
        {"an array in place of the object", "[1, 2]", nullptr, false},
        {"unknown keys", R"({"zz": 1, "V3": [1, 2, 3]})", nullptr, false},
        {"3-vector of two numbers", R"({"v3": [1, 2]})", nullptr, false},
        {"3-vector of four numbers", R"({"v3": [1, 2, 3, 4]})",
         [](Probe& p) {
             p.v3 = {1, 2, 3};
         },
         true},
        {"3-vector holding a text", R"({"v3": ["1", 2, 3]})", nullptr, false},
        {"3-vector as an object", R"({"v3": {"x": 1}})", nullptr, false},
        {"2-vector", R"({"v2": [1.5, -2]})",
         [](Probe& p) {
             p.v2 = {1.5f, -2};
         },
         true},
        {"2-vector of one number", R"({"v2": [1]})", nullptr, false},
        {"text", R"({"s": "new"})", [](Probe& p) { p.s = "new"; }, true},
        {"text as a number", R"({"s": 5})", nullptr, false},
        {"flag", R"({"b": true})", [](Probe& p) { p.b = true; }, true},
        {"flag as a number", R"({"b": 1})", nullptr, false},
        {"int drops the fraction", R"({"i": 2.9})", [](Probe& p) { p.i = 2; }, true},
        {"negative int drops toward zero", R"({"i": -2.9})", [](Probe& p) { p.i = -2; }, true},
        {"int ignores the declared range", R"({"i": 300})", [](Probe& p) { p.i = 300; }, true},
        {"int 1e20 saturates", R"({"i": 1e20})", [](Probe& p) { p.i = INT32_MAX; }, true},
        {"int -1e20 saturates", R"({"i": -1e20})", [](Probe& p) { p.i = INT32_MIN; }, true},
        {"int beyond 64 bits saturates", R"({"i": 18446744073709551615})",
         [](Probe& p) { p.i = INT32_MAX; }, true},
        {"int below 32 bits saturates", R"({"i": -5000000000})", [](Probe& p) { p.i = INT32_MIN; },
         true},
        {"int as a text", R"({"i": "3"})", nullptr, false},
        {"real from an integer", R"({"f": 3})", [](Probe& p) { p.f = 3; }, true},
        {"real past the float range saturates", R"({"f": 1e300})", [](Probe& p) { p.f = FLT_MAX; },
         true},
        {"real below the float range saturates", R"({"f": -1e300})",
         [](Probe& p) { p.f = -FLT_MAX; }, true},
        {"real as null (a written infinity)", R"({"f": null})", nullptr, false},
        {"option by name", R"({"e": "Uno"})", [](Probe& p) { p.e = 1; }, true},
        {"option names are case-sensitive", R"({"e": "uno"})", nullptr, false},
        {"option number unchecked", R"({"e": 7})", [](Probe& p) { p.e = 7; }, true},
        {"option number saturates", R"({"e": 9999999999})", [](Probe& p) { p.e = INT32_MAX; },
         true},
        {"option as a real", R"({"e": 1.0})", nullptr, false},
        {"asset null is none of the declared kind", R"({"a": null})",
         [](Probe& p) {
             p.a = {Uuid{}, kProbeAssetKind};
         },
         true},
        {"asset number is none", R"({"a": 5})",
         [](Probe& p) {
             p.a = {Uuid{}, kProbeAssetKind};
         },
         true},
        {"asset text that is no Uuid is none", R"({"a": "nope"})",
         [](Probe& p) {
             p.a = {Uuid{}, kProbeAssetKind};
         },
         true},
        {"asset text", R"({"a": "01234567-89ab-cdef-fedc-ba9876543210"})",
         [](Probe& p) {
             p.a = {kSomeUuid, kProbeAssetKind};
         },
         true},
        {"entity empty text is none", R"({"ent": ""})", [](Probe& p) { p.ent = {}; }, true},
        {"entity in upper case", R"({"ent": ")" + upper + R"("})",
         [](Probe& p) { p.ent = kSomeUuid; }, true},
        {"entity with a misplaced dash is none",
         R"({"ent": ")" + std::string(kMisplacedDash) + R"("})", [](Probe& p) { p.ent = {}; },
         true},
        {"entity as a number", R"({"ent": 5})", nullptr, false},
        {"mask -1 sets every bit", R"({"mask": -1})", [](Probe& p) { p.mask = 0xFFFFFFFFu; }, true},
        {"mask 4294967295 sets every bit", R"({"mask": 4294967295})",
         [](Probe& p) { p.mask = 0xFFFFFFFFu; }, true},
        {"mask keeps the low 32 bits", R"({"mask": 4294967301})", [](Probe& p) { p.mask = 5; },
         true},
        {"mask of a real drops the fraction", R"({"mask": 2.7})", [](Probe& p) { p.mask = 2; },
         true},
        {"mask 1e20 does not fail", R"({"mask": 1e20})", [](Probe& p) { p.mask = 0xFFFFFFFFu; },
         true},
        {"empty array", R"({"arr": []})", [](Probe& p) { p.arr.clear(); }, true},
        {"array element that is not an object keeps its defaults", R"({"arr": [{"x": 1}, 5]})",
         [](Probe& p) {
             p.arr = {Probe::Element{1}, Probe::Element{}};
         },
         true},
        {"array as an object", R"({"arr": {"x": 1}})", nullptr, false},
        {"fields inside a group are top-level keys", R"({"e": "Cero"})", [](Probe& p) { p.e = 0; },
         true},
    };
    for (const Case& c : cases) {
        std::optional<Json> json = core::json::parse(c.json);
        ASSERT_TRUE(json.has_value()) << c.name;
        Probe probe;
        Probe expected;
        if (c.expect) {
            c.expect(expected);
        }
        JsonReader reader(*json);
        ComponentRegistry::Counting counting(reader);
        describeProbe(probe, counting);
        EXPECT_EQ(counting.changed(), c.changed) << c.name;
        EXPECT_TRUE(probe == expected) << c.name << ": " << writeProbe(probe);
    }
}

TEST(PropertyJson, AssetKeyMissingKeepsTheReferenceAndItsKind) {
    Probe probe;
    probe.a = {kSomeUuid, 3};
    const Json empty = Json::object();
    JsonReader reader(empty);
    describeProbe(probe, reader);
    EXPECT_EQ(probe.a, (AssetRef{kSomeUuid, 3}));
}

TEST(PropertyJson, WrittenValuesReadBackTheSame) {
    Probe original;
    original.f = 0.1f;
    original.v3 = {-0.0f, 1e-30f, 3.4e38f};
    original.e = 7;
    original.mask = 0x80000001u;
    original.a = {kSomeUuid, kProbeAssetKind};
    original.arr = {Probe::Element{1}, Probe::Element{2}};
    Json object = Json::object();
    JsonWriter writer(object);
    describeProbe(original, writer);
    std::optional<Json> reparsed = core::json::parse(core::json::dump(object));
    ASSERT_TRUE(reparsed.has_value());

    Probe read;
    read.arr.clear();
    JsonReader reader(*reparsed);
    describeProbe(read, reader);
    EXPECT_TRUE(read == original) << writeProbe(read);

    // A non-finite real has no JSON form: it is written as null, which leaves the field alone.
    Probe infinite;
    infinite.f = INFINITY;
    Probe target;
    Json nullReal = *core::json::parse(writeProbe(infinite));
    JsonReader back(nullReal);
    describeProbe(target, back);
    EXPECT_EQ(target.f, 7.5f);
}

// Every built-in component written, read into a fresh one and written again gives the same text.
TEST(PropertyJson, EveryBuiltInComponentRoundTrips) {
    World world;
    for (const ComponentInfo& info : ComponentRegistry::instance().components()) {
        if (info.category == "Test") {
            continue;
        }
        Entity source = world.createEntity("source");
        Entity target = world.createEntity("target");
        info.add(world, source.id);
        Json written = Json::object();
        JsonWriter writer(written);
        EXPECT_FALSE(info.visit(world, source.id, writer)) << info.name;

        info.add(world, target.id);
        JsonReader reader(written);
        info.visit(world, target.id, reader);
        Json again = Json::object();
        JsonWriter second(again);
        info.visit(world, target.id, second);
        EXPECT_EQ(core::json::dump(again), core::json::dump(written)) << info.name;
    }
}

TEST(PropertyJson, SkyReadFromAnEmptyObjectKeepsItsStops) {
    struct Case {
        const char* name;
        const char* json;
        std::size_t stops;
    };
    const Case cases[] = {
        {"no key keeps the five stops", "{}", 5},
        {"an empty list leaves none", R"({"gradient": []})", 0},
        {"seven entries append two white stops at the horizon",
         R"({"gradient": [{}, {}, {}, {}, {}, {}, {}]})", 7},
    };
    for (const Case& c : cases) {
        Sky sky;
        Json json = *core::json::parse(c.json);
        JsonReader reader(json);
        describeSky(sky, reader);
        ASSERT_EQ(sky.gradient.size(), c.stops) << c.name;
        if (c.stops == 7) {
            EXPECT_EQ(sky.gradient[0].elevation, -90.0f) << c.name;
            EXPECT_EQ(sky.gradient[6].elevation, 0.0f) << c.name;
            EXPECT_EQ(sky.gradient[6].color, (core::Vec3{1, 1, 1})) << c.name;
        }
    }
}

// Files carry the socket's bone-object flag only while it is set; the registry's counting
// wrapper does not hide the writer from the socket.
TEST(PropertyJson, BoneObjectIsWrittenOnlyWhenSet) {
    World world;
    Entity e = world.createEntity("socket");
    const ComponentInfo& info = *ComponentRegistry::instance().find("BoneSocket");
    info.add(world, e.id);
    auto written = [&] {
        Json object = Json::object();
        JsonWriter writer(object);
        info.visit(world, e.id, writer);
        return object;
    };
    EXPECT_FALSE(written().contains("bone_object"));
    EXPECT_TRUE(written().contains("drive_position")); // hidden from tools, not from files

    world.registry().get<BoneSocket>(e.id).bone_object = true;
    EXPECT_EQ(written().value("bone_object", false), true);

    const Json empty = Json::object();
    JsonReader reader(empty);
    EXPECT_FALSE(info.visit(world, e.id, reader));
    EXPECT_TRUE(world.registry().get<BoneSocket>(e.id).bone_object);
}

} // namespace
} // namespace quorlan::ecs
