#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorlan {
namespace {

TEST(Uuid, TextFormRoundTrips) {
    Uuid id{1, 2};
    EXPECT_EQ(id.toString(), "00000000-0000-0001-0000-000000000002");
    EXPECT_EQ(Uuid::fromString("00000000-0000-0001-0000-000000000002"), id);
    Uuid big{0xDEADBEEFCAFEBABEull, 0x0123456789ABCDEFull};
    EXPECT_EQ(big.toString(), "deadbeef-cafe-babe-0123-456789abcdef");
    EXPECT_EQ(Uuid::fromString("DEADBEEF-CAFE-BABE-0123-456789ABCDEF"), big);
    EXPECT_EQ(Uuid{}.toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, MalformedTextParsesToZero) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"bad digit", "00000000-0000-0001-0000-00000000000g"},
        {"no dashes", "00000000000000010000000000000002"},
        {"35 chars", "00000000-0000-0001-0000-00000000002"},
        {"37 chars", "00000000-0000-0001-0000-0000000000020"},
        {"braces", "{0000000-0000-0001-0000-00000000002}"},
        {"dash moved", "0000000-00000-0001-0000-000000000002"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Uuid::fromString(c.text).isNull()) << c.name;
    }
}

TEST(Uuid, GeneratedValuesAreVersion4AndDistinct) {
    std::unordered_set<Uuid, UuidHash> seen;
    for (int i = 0; i < 1000; ++i) {
        Uuid id = Uuid::generate();
        std::string text = id.toString();
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(id).second) << text;
    }
}

TEST(Uuid, HashMatchesTheEngineFormula) {
    EXPECT_EQ(UuidHash{}(Uuid{}), 0u);
    EXPECT_EQ(UuidHash{}(Uuid{5, 0}), 5u);
    EXPECT_EQ(UuidHash{}(Uuid{0, 2}), 2u * 0x0e3779b97f4a7c15ull);
    EXPECT_EQ(UuidHash{}(Uuid{7, 3}), 7u ^ (3u * 0x0e3779b97f4a7c15ull));
}

} // namespace
} // namespace quorlan
