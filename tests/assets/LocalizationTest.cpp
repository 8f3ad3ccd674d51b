#include "assets/Localization.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorlan::loc {
namespace {

// The user's locale as the environment gives it; LC_ALL and LC_MESSAGES cleared unless set.
class SystemLocale {
public:
    explicit SystemLocale(std::optional<std::string> lang,
                          std::optional<std::string> messages = std::nullopt,
                          std::optional<std::string> all = std::nullopt)
        : all_("LC_ALL", std::move(all)), messages_("LC_MESSAGES", std::move(messages)),
          lang_("LANG", std::move(lang)) {}

private:
    test::ScopedEnv all_;
    test::ScopedEnv messages_;
    test::ScopedEnv lang_;
};

// es (default) and en, current es, no fallback.
Localization spanishEnglish() {
    Localization table;
    table.addLanguage("es", "Español");
    table.addLanguage("en", "English");
    return table;
}

TEST(LocalizationTest, FormatFields) {
    struct Case {
        const char* label;
        const char* pattern;
        Positional positional;
        Named named;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"index past the arguments", "{0} {1}", {"a"}, {}, "a {1}"},
        {"escaped braces", "{{0}}", {"a"}, {}, "{0}"},
        {"leading zero", "{00}", {"a"}, {}, "a"},
        {"negative index", "{-1}", {"a"}, {}, "{-1}"},
        {"empty field", "{}", {}, {}, "{}"},
        {"unterminated field", "x {name", {}, {{"name", "y"}}, "x {name"},
        {"inserted values are not scanned", "{name}", {"a"}, {{"name", "{0}"}}, "{0}"},
        {"index overflow", "{99999999999999999999}", {"a"}, {}, "{99999999999999999999}"},
        {"digits never read named", "{0}", {}, {{"0", "named"}}, "{0}"},
        {"lone closing brace", "a}b", {}, {}, "a}b"},
        {"brace inside a name", "{a{b}", {}, {{"a{b", "z"}}, "z"},
        {"brace at the end", "end{", {"a"}, {}, "end{"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Localization::format(c.pattern, c.positional, c.named), c.expected) << c.label;
    }
}

TEST(LocalizationTest, LookupOrder) {
    Localization table = spanishEnglish();
    table.setText("both", "es", "Hola");
    table.setText("both", "en", "Hello");
    table.setText("en.only", "en", "Hello");
    table.setText("es.only", "es", "Hola");
    EXPECT_EQ(table.get("both"), "Hola");
    EXPECT_EQ(table.get("missing"), "missing");
    // Current equals default and no fallback: the key itself.
    EXPECT_EQ(table.get("en.only"), "en.only");

    ASSERT_TRUE(table.setLanguage("en"));
    EXPECT_EQ(table.get("es.only"), "Hola"); // the default language, third
    EXPECT_EQ(table.translate("Hola {0}", {"Ana"}), "Hola Ana");
}

TEST(LocalizationTest, FallbackComesBeforeTheDefault) {
    test::TempDir folder;
    folder.write("settings.json", R"({"languages": ["es", "en", "fr"], "fallback": "en",
                                      "use_system_language": false})");
    folder.write("es.json", R"({"k": "Hola"})");
    folder.write("en.json", R"({"k": "Hello"})");
    folder.write("fr.json", R"({"k": ""})");
    Localization table;
    ASSERT_TRUE(table.load(folder.path()));
    ASSERT_TRUE(table.setLanguage("fr"));
    EXPECT_EQ(table.get("k"), "Hello");
}

TEST(LocalizationTest, SetLanguageMatchesCodesAndPrimaryLanguages) {
    Localization table = spanishEnglish();
    table.addLanguage("pt-BR", "Português");
    int calls = 0;
    table.addLanguageListener([&](const std::string&) { ++calls; });

    EXPECT_TRUE(table.setLanguage("EN-us"));
    EXPECT_EQ(table.currentLanguage(), "en");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(table.setLanguage("de"));
    EXPECT_EQ(table.currentLanguage(), "en");
    EXPECT_TRUE(table.setLanguage("en"));
    EXPECT_EQ(calls, 1); // already current: nobody is told
    EXPECT_TRUE(table.setLanguage("pt"));
    EXPECT_EQ(table.currentLanguage(), "pt-BR");
}

TEST(LocalizationTest, ListenersSeeOneNotificationFromACopy) {
    Localization table = spanishEnglish();
    std::vector<std::string> seen;
    int second = 0;
    const int first = table.addLanguageListener([&](const std::string& code) {
        seen.push_back("1:" + code);
        table.removeLanguageListener(second);
        table.addLanguageListener([&](const std::string& c) { seen.push_back("3:" + c); });
    });
    second =
        table.addLanguageListener([&](const std::string& code) { seen.push_back("2:" + code); });
    table.addLanguageListener(nullptr); // empty listeners are skipped
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    ASSERT_TRUE(table.setLanguage("en"));
    EXPECT_EQ(seen, (std::vector<std::string>{"1:en", "2:en"}));
    table.removeLanguageListener(first);
    table.removeLanguageListener(99); // unknown ids are ignored
    seen.clear();
    ASSERT_TRUE(table.setLanguage("es"));
    EXPECT_EQ(seen, (std::vector<std::string>{"3:es"}));
}

TEST(LocalizationTest, AThrowingListenerEndsTheNotificationButTheLanguageStays) {
    Localization table = spanishEnglish();
    bool later = false;
    table.addLanguageListener([](const std::string&) { throw std::runtime_error("boom"); });
    table.addLanguageListener([&](const std::string&) { later = true; });
    EXPECT_THROW(table.setLanguage("en"), std::runtime_error);
    EXPECT_EQ(table.currentLanguage(), "en");
    EXPECT_FALSE(later);
}

TEST(LocalizationTest, PrimaryLanguage) {
    struct Case {
        const char* code;
        const char* primary;
    };
    for (const Case& c : std::vector<Case>{{"pt-BR", "pt"},
                                           {"zh_Hant", "zh"},
                                           {"EN", "en"},
                                           {"", ""},
                                           {"sr@latin", "sr"},
                                           {"de.UTF-8", "de"}}) {
        EXPECT_EQ(Localization::primaryLanguage(c.code), c.primary) << c.code;
    }
}

TEST(LocalizationTest, SystemLanguageComesFromTheLocaleVariables) {
    struct Case {
        const char* label;
        std::optional<std::string> lang, messages, all;
        const char* locale;
        const char* language;
    };
    const std::vector<Case> cases = {
        {"LANG", "pt_BR.UTF-8", std::nullopt, std::nullopt, "pt-BR", "pt"},
        {"LC_MESSAGES over LANG", "pt_BR.UTF-8", "fr_FR", std::nullopt, "fr-FR", "fr"},
        {"LC_ALL over both", "pt_BR.UTF-8", "fr_FR", "sr_RS@latin", "sr-RS", "sr"},
        {"empty values are skipped", "de_DE.UTF-8", "", "", "de-DE", "de"},
        {"C locale", "C", std::nullopt, std::nullopt, "", "en"},
        {"POSIX", "POSIX", std::nullopt, std::nullopt, "", "en"},
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, "", "en"},
    };
    for (const Case& c : cases) {
        SystemLocale locale(c.lang, c.messages, c.all);
        EXPECT_EQ(systemLocaleName(), c.locale) << c.label;
        EXPECT_EQ(Localization::systemLanguage(), c.language) << c.label;
    }
}

TEST(LocalizationTest, RemoveLanguageMovesCurrentDefaultAndFallbackQuietly) {
    Localization table;
    ASSERT_TRUE(table.importCsv("key,es,en\nk,Hola,Hello\n", false));
    int calls = 0;
    table.addLanguageListener([&](const std::string&) { ++calls; });
    table.removeLanguage("es");
    EXPECT_EQ(table.currentLanguage(), "en");
    EXPECT_EQ(table.defaultLanguage(), "en");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(table.has("k"));
    EXPECT_FALSE(table.hasText("k", "es"));
    table.removeLanguage("en");
    EXPECT_TRUE(table.languages().empty());
    EXPECT_EQ(table.currentLanguage(), "en"); // the default, which stays with no language left
    EXPECT_TRUE(table.has("k"));
}

TEST(LocalizationTest, EditingOperations) {
    Localization table = spanishEnglish();
    table.setText("", "es", "ignored");
    EXPECT_FALSE(table.has(""));

    table.setText("ghost", "es", "");
    EXPECT_TRUE(table.has("ghost"));
    EXPECT_EQ(table.get("ghost"), "ghost");

    table.setText("a", "es", "A-es");
    table.setText("a", "en", "A-en");
    table.setText("b", "en", "B-en");
    table.setText("b", "fr", "B-fr");
    table.renameKey("a", "b");
    EXPECT_FALSE(table.has("a"));
    EXPECT_EQ(*table.findText("b", "es"), "A-es");
    EXPECT_EQ(*table.findText("b", "en"), "A-en");
    EXPECT_EQ(*table.findText("b", "fr"), "B-fr");
    table.renameKey("missing", "c");
    EXPECT_FALSE(table.has("c"));

    table.setText("c", "en", "C");
    EXPECT_EQ(table.missingKeys("es"), (std::vector<std::string>{"c", "ghost"}));
    table.removeKey("c");
    EXPECT_FALSE(table.has("c"));
    EXPECT_EQ(table.findText("ghost", "es"), nullptr);

    table.addLanguage("es", "other");
    table.addLanguage("", "none");
    table.addLanguage("de", "");
    ASSERT_EQ(table.languages().size(), 3u);
    EXPECT_EQ(table.languages()[2].name, "de");
}

TEST(LocalizationTest, KeysOrderByBytes) {
    Localization table = spanishEnglish();
    for (const char* key : {"b", "B", "a", "ab", "a#one"}) {
        table.setText(key, "en", "x");
    }
    EXPECT_EQ(table.missingKeys("es"), (std::vector<std::string>{"B", "a", "a#one", "ab", "b"}));
}

} // namespace
} // namespace quorlan::loc
