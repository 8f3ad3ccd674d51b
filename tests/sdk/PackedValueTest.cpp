// The packed value encoding of engine calls, and the byte reader and writer it is built on.
#include "quorlan/CppProtocol.h"
#include "quorlan/Value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quorlan {
namespace {

using cppproto::Reader;
using cppproto::Writer;
using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Value& v) {
    Writer w;
    v.writeBinary(w);
    return w.bytes();
}

Value decode(const Bytes& bytes, bool* ok = nullptr) {
    Reader r(bytes.data(), bytes.size());
    Value v = Value::readBinary(r);
    if (ok)
        *ok = r.ok;
    return v;
}

Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Value nestedLists(int levels) {
    Value v(1);
    for (int i = 0; i < levels; ++i) {
        Value list = Value::fromJson("[]");
        list.list->push_back(v);
        v = list;
    }
    return v;
}

TEST(PackedValueTest, EveryKindHasItsTagAndPayload) {
    Value quat;
    quat.kind = Value::Kind::Quat;
    quat.w = 1;
    Value handle;
    handle.kind = Value::Kind::Handle;
    handle.id = 0x0102030405060708ull;
    Value odd;
    odd.kind = static_cast<Value::Kind>(11);
    struct Case {
        const char* name;
        Value value;
        Bytes bytes;
    };
    const Case cases[] = {
        {"nil", Value(), {0}},
        {"kind outside the eleven", odd, {0}},
        {"false", Value(false), {1}},
        {"true", Value(true), {2}},
        {"number", Value(1.0), {3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"infinity keeps its bits",
         Value(std::numeric_limits<double>::infinity()),
         {3, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},
        {"text", Value("ab"), {4, 2, 0, 0, 0, 'a', 'b'}},
        {"vec3", Value(Vec3{1, 0, 0}), {5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"quat", quat, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
        {"entity as held", Value(Entity{6}), {7, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"handle", handle, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"list", Value::fromJson("[null,true]"), {10, 2, 0, 0, 0, 0, 2}},
        {"object", Value::fromJson(R"({"k":false})"), {11, 1, 0, 0, 0, 1, 0, 0, 0, 'k', 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.value), c.bytes);
    }
}

TEST(PackedValueTest, FunctionsTravelAsTheirJsonForm) {
    const Value f = Value::fromFunction([](const std::vector<Value>&) {});
    const Bytes bytes = encode(f);
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[0], 12);
    Reader r(bytes.data(), bytes.size());
    r.readU8();
    const std::string json = r.readStr();
    EXPECT_TRUE(r.ok && r.atEnd());
    EXPECT_EQ(json.rfind(R"({"$f":)", 0), 0u);
    EXPECT_EQ(decode(bytes).toJson(), json) << "read back as the object, not a function";
}

TEST(PackedValueTest, DeepValuesAreCutAtSeventeenLevels) {
    const Bytes bytes = encode(nestedLists(18));
    // Seventeen list headers, then the eighteenth level as nil.
    ASSERT_EQ(bytes.size(), 17u * 5 + 1);
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(bytes[16 * 5], 10);
    bool ok = false;
    EXPECT_EQ(decode(bytes, &ok).toJson(), std::string(17, '[') + "null" + std::string(17, ']'));
    EXPECT_TRUE(ok) << "the seventeen levels the engine writes are read";
}

TEST(PackedValueTest, DecodingIsLenientAndNeverReadsPastTheEnd) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string json;
        bool ok;
    };
    const Case cases[] = {
        {"empty input", {}, "null", false},
        {"a number without payload inside a list", {10, 1, 0, 0, 0, 3}, "[0]", false},
        {"count larger than what is left", {10, 2, 0, 0, 0, 3}, "null", true},
        {"count of 1000 with 10 bytes left", cat({{10}, le32(1000), Bytes(10, 0)}), "null", true},
        {"short count", {10, 1, 0}, "[]", false},
        {"truncated text", {4, 5, 0, 0, 0, 'a'}, R"("")", false},
        {"truncated vec3", {5, 0, 0, 0x80, 0x3F, 0}, R"({"$v":[1,0,0]})", false},
        {"engine function", {8, 9, 0, 0, 0, 0, 0, 0, 0}, R"({"$f":9})", true},
        {"json text", cat({{12}, le32(9), {'{', '"', '$', 'e', '"', ':', '4', '2', '}'}}),
         R"({"$e":42})", true},
        {"unknown tag", {13, 1, 2, 3}, "null", true},
        {"object with a repeated key",
         {11, 2, 0, 0, 0, 1, 0, 0, 0, 'k', 1, 1, 0, 0, 0, 'k', 2},
         R"({"k":true})",
         true},
        {"object key cut short",
         {11, 2, 0, 0, 0, 1, 0, 0, 0, 'k', 1, 9, 0, 0, 0},
         R"({"k":false,"":null})",
         false},
        {"entity", {7, 1, 0, 0, 0, 1, 0, 0, 0}, R"({"$e":4294967297})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        EXPECT_EQ(decode(c.bytes, &ok).toJson(), c.json);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(PackedValueTest, HostileNestingStopsWithoutExhaustingTheStack) {
    Bytes bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes.push_back(10);
        const Bytes count = le32(1);
        bytes.insert(bytes.end(), count.begin(), count.end());
    }
    bytes.push_back(0);
    bool ok = true;
    const Value v = decode(bytes, &ok);
    EXPECT_EQ(v.kind, Value::Kind::List);
    EXPECT_FALSE(ok);
}

TEST(PackedValueTest, ValuesSurviveARoundTrip) {
    const char* texts[] = {
        R"([1,-2.5,"t\u00e9xt",true,false,null])",
        R"({"a":{"$v":[1,2,3]},"b":{"$q":[0,0,0,1]},"c":{"$e":77},"d":{"$h":5}})",
        R"({"nested":[[[]],{}]})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Value v = Value::fromJson(text);
        EXPECT_EQ(decode(encode(v)).toJson(), v.toJson());
    }
}

TEST(CppProtocolTest, ReaderShortfallsReadAsZeroAndClearOk) {
    const Bytes bytes = {1, 0, 0, 0, 2, 0};
    Reader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.readU32(), 1u);
    EXPECT_EQ(r.readU32(), 0u) << "two bytes left";
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.remaining(), 2u) << "a short number does not advance";
    EXPECT_EQ(r.readU8(), 2) << "numbers that fit are still read";
    EXPECT_EQ(r.remaining(), 1u);
}

TEST(CppProtocolTest, TextsFollowTheirCount) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string first;
        bool ok;
        std::size_t left;
    };
    const Case cases[] = {
        {"whole text", {2, 0, 0, 0, 'h', 'i', 'x'}, "hi", true, 1},
        {"count missing", {2, 0}, "", false, 2},
        {"bytes run past the end", {9, 0, 0, 0, 'h', 'i'}, "", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.readStr(), c.first);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.remaining(), c.left);
    }
    // Once ok is clear every text reads empty, though its count is consumed.
    const Bytes bytes = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'z'};
    Reader r(bytes.data(), bytes.size());
    r.readU64();
    r.ok = false;
    EXPECT_EQ(r.readStr(), "");
    EXPECT_EQ(r.remaining(), 1u);
}

TEST(CppProtocolTest, WriterAppendsLittleEndianFields) {
    Writer w;
    w.writeU8(0xAB);
    w.writeU32(0x01020304);
    w.writeI32(-2);
    w.writeU64(0x1122334455667788ull);
    w.writeF32(1.0f);
    w.writeStr("ok");
    w.writeVec3(Vec3{0, 0, -2});
    w.writeEntity(5);
    w.writeEntity(cppproto::kNullEntityId);
    w.patchU32(1, 7);
    const Bytes expected = cat({{0xAB, 7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF},
                                {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11},
                                {0, 0, 0x80, 0x3F, 2, 0, 0, 0, 'o', 'k'},
                                {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0},
                                {6, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(w.bytes(), expected);

    Reader r(w.data(), w.size());
    r.readBytes(27);
    const Vec3 v = r.readVec3<Vec3>();
    EXPECT_EQ(v.z, -2);
    EXPECT_EQ(r.readEntity(), 5u);
    EXPECT_EQ(r.readEntity(), cppproto::kNullEntityId);
    EXPECT_TRUE(r.ok && r.atEnd());
}

TEST(CppProtocolTest, EntitiesCrossAsIdPlusOne) {
    struct Case {
        const char* name;
        std::uint32_t id;
        std::uint64_t wire;
    };
    const Case cases[] = {
        {"index 0", 0, 1},
        {"index and version", (3u << 20) | 5u, ((3u << 20) | 5u) + 1},
        {"null entity", cppproto::kNullEntityId, 0},
        {"any id with a null index", (7u << 20) | 0xFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cppproto::entityToWire(c.id), c.wire);
        if (c.wire != 0) {
            EXPECT_EQ(cppproto::entityFromWire(c.wire), c.id);
        }
    }
    EXPECT_EQ(cppproto::entityFromWire(0), cppproto::kNullEntityId);
    EXPECT_EQ(cppproto::entityFromWire((1ull << 40) | 6), 5u) << "only the low 32 bits count";
}

TEST(CppProtocolTest, OpcodesHaveTheirWarningLabels) {
    EXPECT_STREQ(cppproto::rpcLabel(1), "Debug::log");
    EXPECT_STREQ(cppproto::rpcLabel(37), "lote");
    EXPECT_STREQ(cppproto::rpcLabel(43), "Scene::setTransforms / Entity::setQuaternion");
    EXPECT_STREQ(cppproto::rpcLabel(0), "API");
    EXPECT_STREQ(cppproto::rpcLabel(44), "API");
    static_assert(sizeof(cppproto::EventArgs) == 72);
}

} // namespace
} // namespace quorlan
