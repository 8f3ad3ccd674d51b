#include "assets/Localization.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorlan::loc {
namespace {

TEST(PluralRulesTest, OneTableOverTheLanguages) {
    struct Case {
        const char* code;
        double count;
        const char* category;
    };
    const std::vector<Case> cases = {
        {"en", 1, "one"},
        {"en", 0, "other"},
        {"en", 1.5, "other"},
        {"en", -1, "one"},
        {"fr", 0, "one"},
        {"fr", 1, "one"},
        {"fr", 1.5, "one"},
        {"fr", 2, "other"},
        {"fr", 1000000, "many"},
        {"ru", 1, "one"},
        {"ru", 2, "few"},
        {"ru", 5, "many"},
        {"ru", 11, "many"},
        {"ru", 21, "one"},
        {"ru", 22, "few"},
        {"ru", 112, "many"},
        {"ru", 1.5, "other"},
        {"pl", 1, "one"},
        {"pl", 2, "few"},
        {"pl", 5, "many"},
        {"pl", 12, "many"},
        {"pl", 21, "many"},
        {"pl", 22, "few"},
        {"cs", 1, "one"},
        {"cs", 3, "few"},
        {"cs", 5, "other"},
        {"cs", 1.5, "many"},
        {"ar", 0, "zero"},
        {"ar", 1, "one"},
        {"ar", 2, "two"},
        {"ar", 3, "few"},
        {"ar", 10, "few"},
        {"ar", 11, "many"},
        {"ar", 99, "many"},
        {"ar", 100, "other"},
        {"ar", 102, "other"},
        {"ar", 103, "few"},
        {"es", 1, "one"},
        {"es", 0, "other"},
        {"es", 1000000, "many"},
        {"es", 2000000, "many"},
        {"es", 1000001, "other"},
        {"es", 1.5, "other"},
        {"pt-BR", 0, "one"},
        {"pt-BR", 1, "one"},
        {"pt-BR", 2, "other"},
        {"pt_br", 0, "one"},
        {"pt-PT", 0, "other"},
        {"pt-PT", 1, "one"},
        {"ja", 1, "other"},
        {"zh-Hant", 1, "other"},
        {"ko", 2, "other"},
        {"sr", 5, "many"},
        {"hr", 21, "one"},
        {"sk", 4, "few"},
        {"ru", 1e19 + 1024, "many"},
        {"es", 1e21, "many"},
        {"cs", std::numeric_limits<double>::infinity(), "many"},
        {"en", std::numeric_limits<double>::quiet_NaN(), "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pluralCategory(c.code, c.count), c.category) << c.code << " " << c.count;
    }
}

// en current with the "apple" forms in en.
Localization apples() {
    Localization table;
    table.importCsv("key,en,es\napple#one,{n} apple,\napple#other,{n} apples,\n", false);
    table.setLanguage("en");
    return table;
}

TEST(PluralRulesTest, PluralPicksTheFormAndShowsTheCount) {
    struct Case {
        double count;
        const char* text;
    };
    Localization table = apples();
    for (const Case& c : std::vector<Case>{{1, "1 apple"},
                                           {2, "2 apples"},
                                           {0, "0 apples"},
                                           {-0.0, "0 apples"},
                                           {1.5, "1.5 apples"},
                                           {-1, "-1 apple"},
                                           {-2, "-2 apples"},
                                           {1e15, "1e+15 apples"},
                                           {123456789012345, "123456789012345 apples"}}) {
        EXPECT_EQ(table.plural("apple", c.count), c.text) << c.count;
    }
    table.setText("apple#zero", "en", "no apples");
    EXPECT_EQ(table.plural("apple", 0), "no apples");
    EXPECT_EQ(table.plural("apple", -0.0), "no apples");
}

TEST(PluralRulesTest, ACallersNIsShownButTheCountChoosesTheForm) {
    Localization table = apples();
    EXPECT_EQ(table.plural("apple", 1, {}, {{"n", "one"}}), "one apple");
}

TEST(PluralRulesTest, WithoutAnyFormTheKeyIsFormatted) {
    Localization table = apples();
    EXPECT_EQ(table.plural("{n} things", 3), "3 things");
}

TEST(PluralRulesTest, FormsComeFromTheFallbackButNotFromTheDefault) {
    test::TempDir folder;
    folder.write("settings.json", R"({"languages": ["de", "en", "fr"], "default": "fr",
                                      "fallback": "en", "use_system_language": false})");
    folder.write("de.json", R"({"pear": "Birne {n}"})");
    folder.write("en.json", R"j({"apple": {"one": "{n} apple (en)"}})j");
    folder.write("fr.json", R"({"pear": {"other": "{n} poires"}})");
    Localization table;
    ASSERT_TRUE(table.load(folder.path()));
    ASSERT_TRUE(table.setLanguage("de"));
    EXPECT_EQ(table.plural("apple", 1), "1 apple (en)");
    EXPECT_EQ(table.plural("pear", 2), "Birne 2");
}

} // namespace
} // namespace quorlan::loc
