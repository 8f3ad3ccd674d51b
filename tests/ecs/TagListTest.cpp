#include "ecs/TagList.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::ecs {
namespace {

using Tags = std::vector<std::string>;

const Tags kDefaults{"Untagged",   "Respawn", "Finish",        "EditorOnly",
                     "MainCamera", "Player",  "GameController"};

Tags defaultsPlus(const Tags& extra) {
    Tags all = kDefaults;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

TEST(TagList, DefaultsAreExactAndCaseSensitive) {
    EXPECT_EQ(TagList::defaults(), kDefaults);
    EXPECT_TRUE(TagList::isDefault("Player"));
    EXPECT_FALSE(TagList::isDefault("player"));
    EXPECT_FALSE(TagList::isDefault(""));
}

TEST(TagList, MergeKeepsDefaultsFirstAndDropsEmptiesAndRepeats) {
    struct Case {
        const char* name;
        Tags in;
        Tags out;
    };
    const Case cases[] = {
        {"nothing", {}, kDefaults},
        {"order kept", {"Zeta", "Alpha"}, defaultsPlus({"Zeta", "Alpha"})},
        {"empty and repeats dropped",
         {"Enemy", "", "Enemy", "Boss"},
         defaultsPlus({"Enemy", "Boss"})},
        {"defaults not repeated", {"Player", "Untagged", "Npc"}, defaultsPlus({"Npc"})},
        {"case differs", {"player"}, defaultsPlus({"player"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TagList::merge(c.in), c.out) << c.name;
    }
}

TEST(TagList, ProcessListIsReplacedAndExtended) {
    TagList::setProjectTags({"Enemy", "Enemy", ""});
    EXPECT_EQ(TagList::all(), defaultsPlus({"Enemy"}));
    EXPECT_FALSE(TagList::add("Player"));
    EXPECT_FALSE(TagList::add("Enemy"));
    EXPECT_FALSE(TagList::add(""));
    EXPECT_TRUE(TagList::add("Chest"));
    EXPECT_FALSE(TagList::add("Chest"));
    EXPECT_EQ(TagList::all(), defaultsPlus({"Enemy", "Chest"}));
    TagList::setProjectTags({});
    EXPECT_EQ(TagList::all(), kDefaults);
}

TEST(TagList, LoadReadsStringsAndIgnoresOtherShapes) {
    struct Case {
        const char* name;
        const char* text;
        Tags out;
    };
    const Case cases[] = {
        {"mixed elements", R"({"tags": ["Enemy", "", "Player", "Enemy", 5, null, {"a": 1}]})",
         defaultsPlus({"Enemy"})},
        {"signature skipped", "\xEF\xBB\xBF{\"tags\": [\"Npc\"]}", defaultsPlus({"Npc"})},
        {"top level array", R"(["Enemy"])", kDefaults},
        {"tags is a string", R"({"tags": "Enemy"})", kDefaults},
        {"no tags key", R"({"other": ["Enemy"]})", kDefaults},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        Tags tags{"stale"};
        EXPECT_TRUE(TagList::load(dir.write("Tags.json", c.text), tags)) << c.name;
        EXPECT_EQ(tags, c.out) << c.name;
    }
}

TEST(TagList, LoadFailureLeavesTheListUntouched) {
    struct Case {
        const char* name;
        const char* text; // null: no file
    };
    const Case cases[] = {
        {"missing file", nullptr},
        {"trailing comma", R"({"tags": ["Enemy",]})"},
        {"comment", "// tags\n{\"tags\": [\"Enemy\"]}"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        auto path = c.text ? dir.write("Tags.json", c.text) : dir / "Tags.json";
        Tags tags{"kept"};
        EXPECT_FALSE(TagList::load(path, tags)) << c.name;
        EXPECT_EQ(tags, Tags{"kept"}) << c.name;
    }
}

TEST(TagList, SaveWritesTheMergedListAndReadsBack) {
    test::TempDir dir;
    auto path = dir / "ProjectSettings/sub/Tags.json";
    ASSERT_TRUE(TagList::save(path, {"Enemy", "Player", "Enemy", "Npc"}));
    std::string expected = "{\n  \"tags\": [";
    for (const std::string& tag : defaultsPlus({"Enemy", "Npc"})) {
        expected += (expected.back() == '[' ? "\n    \"" : ",\n    \"") + tag + "\"";
    }
    expected += "\n  ]\n}";
    EXPECT_EQ(test::TempDir::read(path), expected);
    Tags tags;
    ASSERT_TRUE(TagList::load(path, tags));
    EXPECT_EQ(tags, defaultsPlus({"Enemy", "Npc"}));
}

TEST(TagList, SaveOfNothingWritesTheDefaults) {
    test::TempDir dir;
    auto path = dir / "Tags.json";
    ASSERT_TRUE(TagList::save(path, {}));
    Tags tags;
    ASSERT_TRUE(TagList::load(path, tags));
    EXPECT_EQ(tags, kDefaults);
    // Saving again truncates rather than appending.
    ASSERT_TRUE(TagList::save(path, {}));
    ASSERT_TRUE(TagList::load(path, tags));
    EXPECT_EQ(tags, kDefaults);
}

TEST(TagList, SaveReportsAnUnwritablePath) {
    test::TempDir dir;
    dir.write("file", "x");
    EXPECT_FALSE(TagList::save(dir / "file/Tags.json", {}));
    EXPECT_FALSE(TagList::save(dir.path(), {}));
}

} // namespace
} // namespace quorlan::ecs
