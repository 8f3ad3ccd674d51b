#include "core/Json.h"

#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace quorlan::core::json {
namespace {

TEST(Json, ParseReportsErrorsWithoutThrowing) {
    std::string error;
    EXPECT_FALSE(parse("{\"a\": 1,}", &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(parse("// comment\n{}").has_value());
    EXPECT_FALSE(parse("").has_value());
    ASSERT_TRUE(parse("\xEF\xBB\xBF{\"a\": 1}").has_value());
}

TEST(Json, TypedReadsFallBackOnWrongTypesAndRanges) {
    Json doc = *parse(R"({"b": true, "i": 42, "f": 2.5, "whole": 3.0, "s": "x", "big": 1e300,
                         "huge": 18446744073709551615, "neg": -1, "o": {}, "a": [1]})");
    EXPECT_TRUE(getBool(doc, "b", false));
    EXPECT_FALSE(getBool(doc, "i", false));
    EXPECT_EQ(getInt(doc, "i", 0), 42);
    EXPECT_EQ(getInt(doc, "whole", 0), 3);
    EXPECT_EQ(getInt(doc, "f", 7), 7);
    EXPECT_EQ(getInt(doc, "s", 7), 7);
    EXPECT_EQ(getInt(doc, "big", 7), 7);
    EXPECT_EQ(getInt64(doc, "huge", 7), 7);
    EXPECT_EQ(getUint32(doc, "neg", 9u), 9u);
    EXPECT_EQ(getUint32(doc, "i", 9u), 42u);
    EXPECT_DOUBLE_EQ(getDouble(doc, "f", 0), 2.5);
    EXPECT_DOUBLE_EQ(getDouble(doc, "s", 1.5), 1.5);
    EXPECT_FLOAT_EQ(getFloat(doc, "big", 1.0f), 1.0f);
    EXPECT_EQ(getString(doc, "s"), "x");
    EXPECT_EQ(getString(doc, "i", "d"), "d");
    EXPECT_EQ(getString(doc, "missing"), "");
    EXPECT_NE(getObject(doc, "o"), nullptr);
    EXPECT_EQ(getObject(doc, "a"), nullptr);
    EXPECT_NE(getArray(doc, "a"), nullptr);
    Json array = Json::array();
    EXPECT_EQ(getInt(array, "i", 5), 5);
}

TEST(Json, DumpReplacesInvalidUtf8) {
    Json value = std::string("a\xFF" "b");
    EXPECT_EQ(dump(value), "\"a\xEF\xBF\xBD" "b\"");
    EXPECT_EQ(dump(Json::object({{"k", 1}}), 2), "{\n  \"k\": 1\n}");
}

TEST(Json, ParseFileReadsAndReportsMissingFiles) {
    test::TempDir dir;
    auto file = dir.write("a.json", R"({"x": [1, 2]})");
    auto doc = parseFile(file);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["x"].size(), 2u);
    std::string error;
    EXPECT_FALSE(parseFile(dir / "missing.json", &error).has_value());
    EXPECT_NE(error.find("missing.json"), std::string::npos);
}

} // namespace
} // namespace quorlan::core::json
