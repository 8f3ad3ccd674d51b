#include "assets/Localization.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::loc {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> codes(const Localization& table) {
    std::vector<std::string> out;
    for (const Language& language : table.languages()) {
        out.push_back(language.code + "=" + language.name);
    }
    return out;
}

// The user's locale is LANG alone in these tests.
class LocalizationFilesTest : public testing::Test {
protected:
    test::ScopedEnv all_{"LC_ALL", std::nullopt};
    test::ScopedEnv messages_{"LC_MESSAGES", std::nullopt};
    test::ScopedEnv lang_{"LANG", "de_DE.UTF-8"};
};

TEST_F(LocalizationFilesTest, FixtureFoldersLoadAsTabled) {
    struct Case {
        const char* label;
        fs::path folder;
        const char* lang;
        bool ok;
        std::vector<std::string> languages;
        const char* fallback;
        const char* current;
        const char* error;
    };
    TempDir empty;
    const fs::path fixtures = test::fixturePath("assets") / "localization";
    const std::vector<Case> cases = {
        {"empty folder",
         empty.path(),
         "de_DE.UTF-8",
         true,
         {"es=Español", "en=English"},
         "en",
         "es",
         ""},
        {"project, system language not offered",
         fixtures / "project",
         "de_DE.UTF-8",
         true,
         {"es=Español", "en=English", "pt-BR=pt-BR"},
         "en",
         "es",
         ""},
        {"project, LANG=pt_BR.UTF-8",
         fixtures / "project",
         "pt_BR.UTF-8",
         true,
         {"es=Español", "en=English", "pt-BR=pt-BR"},
         "en",
         "pt-BR",
         ""},
        {"project, LANG=pt_PT matches pt-BR by its primary language",
         fixtures / "project",
         "pt_PT.UTF-8",
         true,
         {"es=Español", "en=English", "pt-BR=pt-BR"},
         "en",
         "pt-BR",
         ""},
        {"settings is an array",
         fixtures / "not-json",
         "de_DE.UTF-8",
         false,
         {"es=Español", "en=English"},
         "",
         "es",
         "settings.json no es JSON valido"},
        {"only a default", fixtures / "only-default", "de_DE.UTF-8", true, {"de=de"}, "", "de", ""},
        {"a language file that is not JSON",
         fixtures / "bad-language",
         "en_US.UTF-8",
         false,
         {"es=es", "en=en"},
         "en",
         "es",
         "en.json no es JSON valido"},
    };
    for (const Case& c : cases) {
        test::ScopedEnv lang("LANG", c.lang);
        Localization table;
        std::string error;
        EXPECT_EQ(table.load(c.folder, &error), c.ok) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(codes(table), c.languages) << c.label;
        EXPECT_EQ(table.fallbackLanguage(), c.fallback) << c.label;
        EXPECT_EQ(table.currentLanguage(), c.current) << c.label;
    }
}

TEST_F(LocalizationFilesTest, LanguageFilesFillTheTable) {
    Localization table;
    ASSERT_TRUE(table.load(test::fixturePath("assets") / "localization" / "project"));
    EXPECT_EQ(*table.findText("menu.play", "es"), "Jugar");
    EXPECT_EQ(*table.findText("menu.play", "en"), "Play");
    EXPECT_EQ(*table.findText("menu.play", "pt-BR"), "Jogar"); // after a UTF-8 signature
    EXPECT_EQ(*table.findText("apple#one", "es"), "{n} manzana");
    EXPECT_EQ(*table.findText("apple#other", "es"), "{n} manzanas (plano)"); // flat key wins
    EXPECT_FALSE(table.has("apple#few"));
    EXPECT_FALSE(table.has("name"));
    EXPECT_FALSE(table.has("language"));
    EXPECT_TRUE(table.has("only.en"));
}

TEST_F(LocalizationFilesTest, LoadKeepsListenersAndCallsNone) {
    Localization table;
    int calls = 0;
    table.addLanguageListener([&](const std::string&) { ++calls; });
    test::ScopedEnv lang("LANG", "en_GB");
    ASSERT_TRUE(table.load(test::fixturePath("assets") / "localization" / "project"));
    EXPECT_EQ(table.currentLanguage(), "en");
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(table.setLanguage("es"));
    EXPECT_EQ(calls, 1);
}

TEST_F(LocalizationFilesTest, SettingsEdgeCases) {
    struct Case {
        const char* label;
        const char* settings;
        bool ok;
        std::vector<std::string> languages;
        const char* defaultLanguage;
        const char* current;
    };
    const std::vector<Case> cases = {
        {"empty object", "{}", true, {"es=es"}, "es", "es"},
        {"a repeated code is skipped",
         R"({"languages": ["fr", {"code": "fr", "name": "Français"}]})",
         true,
         {"fr=fr"},
         "fr",
         "fr"},
        {"default not listed",
         R"({"languages": ["en", "it"], "default": "xx",
                                  "use_system_language": false})",
         true,
         {"en=en", "it=it"},
         "xx",
         "en"},
        {"languages not an array", R"({"languages": "es"})", true, {"es=es"}, "es", "es"},
        {"a number as a code",
         R"({"languages": [{"code": 5}]})",
         false,
         {"es=Español", "en=English"},
         "es",
         "es"},
        {"a text as the system flag",
         R"({"use_system_language": "no"})",
         false,
         {"es=Español", "en=English"},
         "es",
         "es"},
        {"comments are not JSON", "// c\n{}", false, {"es=Español", "en=English"}, "es", "es"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        folder.write("settings.json", c.settings);
        Localization table;
        std::string error;
        EXPECT_EQ(table.load(folder.path(), &error), c.ok) << c.label;
        EXPECT_EQ(codes(table), c.languages) << c.label;
        EXPECT_EQ(table.defaultLanguage(), c.defaultLanguage) << c.label;
        EXPECT_EQ(table.currentLanguage(), c.current) << c.label;
    }
}

TEST_F(LocalizationFilesTest, ACodeThatIsNotAFileNameReadsNoFile) {
    TempDir root;
    root.write("secret.json", R"({"k": "leaked"})");
    root.write("loc/settings.json", R"({"languages": ["es", "../secret"]})");
    Localization table;
    ASSERT_TRUE(table.load(root / "loc"));
    EXPECT_FALSE(table.has("k"));
    std::string error;
    EXPECT_FALSE(table.save(root / "out", &error));
    EXPECT_EQ(error, "no se pudo escribir ../secret.json");
}

TEST_F(LocalizationFilesTest, SaveWritesSortedFilesWithoutAFinalLineFeed) {
    Localization table;
    ASSERT_TRUE(table.importCsv("key,es,en\nb,Bé,B\na#one,uno,\n", false));
    TempDir folder;
    ASSERT_TRUE(table.save(folder / "Localization"));
    EXPECT_EQ(TempDir::read(folder / "Localization/settings.json"),
              "{\n  \"default\": \"es\",\n  \"fallback\": \"\",\n  \"languages\": [\n    {\n"
              "      \"code\": \"es\",\n      \"name\": \"es\"\n    },\n    {\n"
              "      \"code\": \"en\",\n      \"name\": \"en\"\n    }\n  ],\n"
              "  \"use_system_language\": true\n}");
    EXPECT_EQ(TempDir::read(folder / "Localization/es.json"),
              "{\n  \"language\": \"es\",\n  \"name\": \"es\",\n  \"strings\": {\n"
              "    \"a#one\": \"uno\",\n    \"b\": \"Bé\"\n  }\n}");
    EXPECT_EQ(TempDir::read(folder / "Localization/en.json"),
              "{\n  \"language\": \"en\",\n  \"name\": \"en\",\n  \"strings\": {\n"
              "    \"b\": \"B\"\n  }\n}");

    Localization back;
    ASSERT_TRUE(back.load(folder / "Localization"));
    EXPECT_EQ(back.strings(), table.strings());
}

TEST_F(LocalizationFilesTest, SaveReplacesInvalidUtf8OnlyInLanguageFiles) {
    Localization table;
    ASSERT_TRUE(table.importCsv("key,es\nk,a\xff"
                                "b\n",
                                false));
    TempDir folder;
    ASSERT_TRUE(table.save(folder.path()));
    EXPECT_NE(TempDir::read(folder / "es.json")
                  .find("a\xEF\xBF\xBD"
                        "b"),
              std::string::npos);

    Localization badName;
    badName.addLanguage("es", "Espa\xf1ol");
    std::string error;
    EXPECT_FALSE(badName.save(folder.path(), &error));
    EXPECT_EQ(error, "no se pudo escribir " + (folder / "settings.json").string());
}

TEST_F(LocalizationFilesTest, CsvImport) {
    struct Case {
        const char* label;
        std::string csv;
        std::string key;
        std::string code;
        std::string text; // empty: the key has no text there
    };
    const std::vector<Case> cases = {
        {"semicolons with a quoted separator",
         "key;es;en\nhello;Hola;Hello\nbye;\"Adiós; amigo\";Bye\n", "bye", "es", "Adiós; amigo"},
        {"CR LF line ends", "key,es\r\nhello,Hola\r\n", "hello", "es", "Hola"},
        {"keys are trimmed, texts are not", "key,es\n  hi  ,  x  \n", "hi", "es", "  x  "},
        {"quotes open anywhere in a cell", "key,es\nk,a\"b,c\"d\n", "k", "es", "ab,cd"},
        {"doubled quote inside quotes", "key,es\nk,\"say \"\"hi\"\"\"\n", "k", "es", "say \"hi\""},
        {"line feed inside quotes", "key,es\nk,\"one\ntwo\"\n", "k", "es", "one\ntwo"},
        {"no final line feed", "key,es\nk,v", "k", "es", "v"},
        {"empty lines are dropped", "key,es\n\n\r\nk,v\n", "k", "es", "v"},
        {"equal counts choose commas", "key,es;x\nk,v;w\n", "k", "es;x", "v;w"},
        {"header with an empty code", "key,,en\nk,ignored,v\n", "k", "en", "v"},
        {"cells past the header are ignored", "key,es\nk,v,extra\n", "k", "es", "v"},
    };
    for (const Case& c : cases) {
        Localization table;
        ASSERT_TRUE(table.importCsv(c.csv, false)) << c.label;
        const std::string* text = table.findText(c.key, c.code);
        if (c.text.empty()) {
            EXPECT_EQ(text, nullptr) << c.label;
        } else {
            ASSERT_NE(text, nullptr) << c.label;
            EXPECT_EQ(*text, c.text) << c.label;
        }
    }
}

TEST_F(LocalizationFilesTest, CsvRowsKeysAndMerging) {
    Localization table;
    ASSERT_TRUE(table.importCsv("key,es,en\nold,Viejo,Old\nkeep,Sí,Yes\n", false));
    ASSERT_TRUE(table.importCsv("key,en,fr\n#comment,x,y\nkeep,,Oui\nbare\n", true));
    EXPECT_EQ(codes(table), (std::vector<std::string>{"es=es", "en=en", "fr=fr"}));
    EXPECT_FALSE(table.has("#comment"));
    EXPECT_TRUE(table.has("old"));
    EXPECT_EQ(*table.findText("keep", "es"), "Sí"); // no column for es: unchanged
    EXPECT_FALSE(table.hasText("keep", "en"));      // empty cell removes
    EXPECT_EQ(*table.findText("keep", "fr"), "Oui");
    EXPECT_TRUE(table.has("bare"));
    EXPECT_EQ(table.get("bare"), "bare");

    ASSERT_TRUE(table.importCsv("key,es\nnew,Nuevo\n", false));
    EXPECT_FALSE(table.has("old"));
    EXPECT_EQ(table.languages().size(), 3u); // languages stay
}

TEST_F(LocalizationFilesTest, CsvWithoutAHeaderChangesNothing) {
    for (const char* csv : {"", "\n\n", "key\nk,v\n", "\r\n"}) {
        Localization table;
        std::string error;
        EXPECT_FALSE(table.importCsv(csv, false, &error)) << csv;
        EXPECT_EQ(error, "el CSV necesita una cabecera: key,es,en,...");
        EXPECT_TRUE(table.languages().empty());
    }
}

TEST_F(LocalizationFilesTest, CsvExportRoundTripsACellWithANewline) {
    Localization table;
    table.addLanguage("es", "Español");
    table.addLanguage("en", "English");
    table.setText("multi", "es", "una\nlínea, \"dos\"");
    table.setText("plain", "en", "Plain");
    table.setText("#hash", "es", "x");
    table.setText(" padded ", "es", "p");
    const std::string csv = table.exportCsv();
    EXPECT_EQ(csv, "key,es,en\n"
                   " padded ,p,\n"
                   "#hash,x,\n"
                   "multi,\"una\nlínea, \"\"dos\"\"\",\n"
                   "plain,,Plain\n");

    TempDir folder;
    ASSERT_TRUE(table.exportCsvFile(folder / "out/table.csv"));
    EXPECT_EQ(TempDir::read(folder / "out/table.csv"), "\xEF\xBB\xBF" + csv);
    Localization back;
    ASSERT_TRUE(back.importCsvFile(folder / "out/table.csv", false));
    EXPECT_EQ(*back.findText("multi", "es"), "una\nlínea, \"dos\"");
    EXPECT_EQ(*back.findText("padded", "es"), "p"); // the key comes back trimmed
    EXPECT_FALSE(back.has("#hash"));                // and comment rows are skipped

    std::string error;
    EXPECT_FALSE(back.importCsvFile(folder / "missing.csv", false, &error));
    EXPECT_EQ(error, "no se pudo leer el archivo");
}

TEST(LocalizationFileHelpersTest, CsvFieldAndTrim) {
    EXPECT_EQ(csvField(""), "");
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField("a;b"), "\"a;b\"");
    EXPECT_EQ(csvField("cr\r"), "\"cr\r\"");
    EXPECT_EQ(trim(" \t\v\f\r\nx y\n "), "x y");
    EXPECT_EQ(trim("   "), "");
}

TEST(LocalizationFileHelpersTest, WriteViaTempReplacesAndNeverDeletesFirst) {
    TempDir folder;
    const fs::path file = folder.write("a/b.txt", "old");
    ASSERT_TRUE(writeFileViaTemp(file, "new"));
    EXPECT_EQ(TempDir::read(file), "new");
    EXPECT_FALSE(fs::exists(folder / "a/b.txt.tmp"));

    // The move cannot succeed (a folder holds the target's name): the old content stays.
    const fs::path blocked = folder / "c";
    folder.write("c/inside", "kept");
    EXPECT_FALSE(writeFileViaTemp(blocked, "new"));
    EXPECT_EQ(TempDir::read(blocked / "inside"), "kept");

    std::string text;
    EXPECT_TRUE(readFileText(folder.write("bom.txt", "\xEF\xBB\xBFhi"), text));
    EXPECT_EQ(text, "hi");
    EXPECT_FALSE(readFileText(folder / "missing", text));
}

} // namespace
} // namespace quorlan::loc
