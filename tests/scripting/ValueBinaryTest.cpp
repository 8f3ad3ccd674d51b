// The binary value form, byte for byte: what each value writes, what bytes read back as, and how
// truncated, malformed and hostile payloads are told apart.
#include "scripting/Api.h"

#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

namespace quorlan::scripting::test {
namespace {

Bytes encode(Api& api, const Value& v) {
    cppproto::Writer out;
    api.writeValue(out, v, 0);
    return out.bytes();
}

struct Decoded {
    std::string value;
    bool ok = true;
    bool malformed = false;
    std::size_t left = 0;
};

Decoded decode(Api& api, const Bytes& bytes) {
    cppproto::Reader in(bytes.data(), bytes.size());
    Decoded d;
    d.value = describe(api.readValue(in, 0, d.malformed));
    d.ok = in.ok;
    d.left = in.remaining();
    return d;
}

Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(ValueBinaryTest, GoldenValuesWriteAndReadBack) {
    Api api;
    const auto mesh = makeHandle("Mesh");
    Value object = Value::makeObject();
    object.set("b", Value(true));
    object.set("a", Value());
    Value badKind;
    badKind.kind = static_cast<Value::Kind>(11);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Value value;
        const char* bytes;
        const char* readBack;
    };
    const Case cases[] = {
        {"nil", Value(), "00", "nil"},
        {"false", Value(false), "01", "false"},
        {"true has no payload", Value(true), "02", "true"},
        {"number", Value(2.5), "03 00 00 00 00 00 00 04 40", "n:2.5"},
        {"NaN is nil", Value(nan), "00", "nil"},
        {"infinity is nil", Value(-inf), "00", "nil"},
        {"text", Value("hola"), "04 04 00 00 00 68 6F 6C 61", "'hola'"},
        {"empty text", Value(""), "04 00 00 00 00", "''"},
        {"Vec3", Value(core::Vec3{1, 2, 3}), "05 00 00 80 3F 00 00 00 40 00 00 40 40", "v(1,2,3)"},
        {"Quat in stored order", Value(core::Quat{0, 0, 0, 1}),
         "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F", "q(0,0,0,1)"},
        {"entity 5 crosses as 6", Value::makeEntity(5), "07 06 00 00 00 00 00 00 00", "e:5"},
        {"null entity is zero", Value::makeEntity(0xFFFFFFFF), "07 00 00 00 00 00 00 00 00",
         "e:4294967295"},
        {"index bits all ones is null", Value::makeEntity(0x003FFFFF), "07 00 00 00 00 00 00 00 00",
         "e:4294967295"},
        {"versioned entity", Value::makeEntity(0x00100001), "07 02 00 10 00 00 00 00 00",
         "e:1048577"},
        {"function", Value::makeFunction(9), "08 09 00 00 00 00 00 00 00", "f:9"},
        {"engine object as its handle id", Value::makeHandle(mesh), "09 00 00 00 00 00 01 00 00",
         "h:Mesh"},
        {"list", Value::makeList({Value(1), Value("a")}),
         "0A 02 00 00 00 03 00 00 00 00 00 00 F0 3F 04 01 00 00 00 61", "[n:1,'a']"},
        {"object in stored order", object, "0B 02 00 00 00 01 00 00 00 62 02 01 00 00 00 61 00",
         "{b:true,a:nil}"},
        {"unknown kind is nil", badKind, "00", "nil"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = encode(api, c.value);
        EXPECT_EQ(toHex(bytes), c.bytes) << c.name;
        const Decoded back = decode(api, bytes);
        EXPECT_EQ(back.value, c.readBack) << c.name;
        EXPECT_TRUE(back.ok && !back.malformed && back.left == 0) << c.name;
    }
}

TEST(ValueBinaryTest, GoldenBytesReadAsValues) {
    Api api;
    const std::string fnJson = R"({"$f":9})";
    const std::string vecJson = R"({"$v":[1,2,3]})";
    struct Case {
        const char* name;
        Bytes bytes;
        const char* value;
        bool ok;
        bool malformed;
    };
    const Case cases[] = {
        {"empty payload", {}, "nil", false, false},
        {"list count beyond the bytes", hex("0A 03 00 00 00 00"), "nil", true, true},
        {"list of three nils", hex("0A 03 00 00 00 00 00 00"), "[nil,nil,nil]", true, false},
        {"over-long count", hex("0A FF FF FF FF 00"), "nil", true, true},
        {"over-long object count", hex("0B 05 00 00 00"), "nil", true, true},
        {"count cut short", hex("0A 01 00"), "nil", false, true},
        {"tag 13", hex("0D"), "nil", true, true},
        {"tag 255", hex("FF 00"), "nil", true, true},
        {"JSON function", concat({hex("0C 08 00 00 00"), textBytes(fnJson)}), "f:9", true, false},
        {"JSON Vec3", concat({hex("0C"), u32(14), textBytes(vecJson)}), "v(1,2,3)", true, false},
        {"JSON that does not parse", concat({hex("0C 03 00 00 00"), textBytes("{x]")}), "nil", true,
         false},
        {"text longer than the bytes", hex("04 0A 00 00 00 61 62 63 64"), "''", false, false},
        {"number cut short", hex("03 00 00"), "n:0", false, false},
        {"entity ignores the upper half", hex("07 06 00 00 00 FF FF FF FF"), "e:5", true, false},
        {"entity zero is none", hex("07 00 00 00 00 00 00 00 00"), "e:4294967295", true, false},
        {"entity cut short", hex("07 06"), "e:4294967295", false, false},
        {"unknown handle id", hex("09 00 00 00 00 00 01 00 00"), "nil", true, false},
        {"Quat cut short", hex("06 00 00 80 3F 00"), "q(1,0,0,0)", false, false},
        {"list cut inside an element", hex("0A 02 00 00 00 03 00"), "[n:0]", false, false},
        {"repeated key keeps the first place",
         hex("0B 03 00 00 00 01 00 00 00 6B 02 01 00 00 00 6A 00 01 00 00 00 6B 01"),
         "{k:false,j:nil}", true, false},
        {"object key cut short", hex("0B 01 00 00 00 05 00 00 00 6B 02"), "{:nil}", false, false},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(api, c.bytes);
        EXPECT_EQ(d.value, c.value) << c.name;
        EXPECT_EQ(d.ok, c.ok) << c.name;
        EXPECT_EQ(d.malformed, c.malformed) << c.name;
    }
}

TEST(ValueBinaryTest, JsonVectorOfTextRaisesTheLibraryTypeError) {
    Api api;
    const std::string json = R"({"$v":[1,"a",3]})";
    const Bytes bytes =
        concat({hex("0C"), u32(static_cast<std::uint32_t>(json.size())), textBytes(json)});
    cppproto::Reader in(bytes.data(), bytes.size());
    bool malformed = false;
    try {
        api.readValue(in, 0, malformed);
        FAIL() << "no error";
    } catch (const nlohmann::json::type_error& e) {
        EXPECT_STREQ(e.what(),
                     "[json.exception.type_error.302] type must be number, but is string");
    }
}

TEST(ValueBinaryTest, EngineObjectKeepsItsIdAcrossWrites) {
    Api api;
    const Value mesh = Value::makeHandle(makeHandle("Mesh"));
    const Value list = Value::makeList({mesh, mesh});
    EXPECT_EQ(toHex(encode(api, list)),
              "0A 02 00 00 00 09 00 00 00 00 00 01 00 00 09 00 00 00 00 00 01 00 00");
}

TEST(ValueBinaryTest, WriterTurnsValuesPastTheDepthLimitIntoNil) {
    Api api;
    // Seventeen lists: the innermost sits at depth 16 and its element at 17.
    const Bytes bytes = encode(api, nestedLists(17, Value(1)));
    Bytes expected;
    for (int i = 0; i < 17; ++i) {
        expected = concat({expected, hex("0A 01 00 00 00")});
    }
    expected.push_back(0);
    EXPECT_EQ(toHex(bytes), toHex(expected));
}

TEST(ValueBinaryTest, WriterStopsInsideAValueThatHoldsItself) {
    Api api;
    Value list = Value::makeList({});
    list.list->push_back(list);
    const Bytes bytes = encode(api, list);
    EXPECT_EQ(bytes.size(), 17u * 5 + 1);
    list.list->clear(); // breaks the cycle
}

TEST(ValueBinaryTest, ReaderKeepsContainersAtTheLimitWithNilElements) {
    Api api;
    // Eighteen lists, the innermost holding the number 1: the list at depth 16 keeps its one
    // element as nil, and every byte is consumed.
    Bytes bytes;
    for (int i = 0; i < 18; ++i) {
        bytes = concat({bytes, hex("0A 01 00 00 00")});
    }
    bytes = concat({bytes, hex("03 00 00 00 00 00 00 F0 3F")});
    cppproto::Reader in(bytes.data(), bytes.size());
    bool malformed = false;
    const Value v = api.readValue(in, 0, malformed);
    EXPECT_TRUE(in.ok);
    EXPECT_FALSE(malformed);
    EXPECT_TRUE(in.atEnd());
    const Value* at = &v;
    for (int depth = 0; depth < 16; ++depth) {
        ASSERT_EQ(at->size(), 1u) << depth;
        at = &at->at(0);
    }
    EXPECT_EQ(describe(*at), "[nil]");
}

TEST(ValueBinaryTest, ReaderSkipsDeepObjectsAndFindsMalformedBytesInThem) {
    Api api;
    Bytes deep;
    for (int i = 0; i < 20; ++i) {
        deep = concat({deep, hex("0B 01 00 00 00 01 00 00 00 6B")});
    }
    const Bytes good = concat({deep, hex("04 02 00 00 00 68 69")});
    const Decoded d = decode(api, good);
    EXPECT_TRUE(d.ok && !d.malformed && d.left == 0);

    const Bytes bad = concat({deep, hex("0D")});
    EXPECT_TRUE(decode(api, bad).malformed);
    const Bytes cut = concat({deep, hex("04 09 00 00 00 68")});
    EXPECT_FALSE(decode(api, cut).ok);
}

// A hostile request nests far past the limit: it must read without deepening the stack.
TEST(ValueBinaryTest, HostileNestingReadsWithoutRecursion) {
    Api api;
    constexpr int kLevels = 800000;
    Bytes bytes;
    bytes.reserve(kLevels * 5 + 1);
    const Bytes open = hex("0A 01 00 00 00");
    for (int i = 0; i < kLevels; ++i) {
        bytes.insert(bytes.end(), open.begin(), open.end());
    }
    bytes.push_back(0);
    const Decoded d = decode(api, bytes);
    EXPECT_TRUE(d.ok && !d.malformed && d.left == 0);

    bytes.back() = 0x0D; // the same nesting around a bad tag
    EXPECT_TRUE(decode(api, bytes).malformed);
    bytes.resize(bytes.size() - 3); // and cut inside the innermost count
    EXPECT_FALSE(decode(api, bytes).ok);
}

} // namespace
} // namespace quorlan::scripting::test
