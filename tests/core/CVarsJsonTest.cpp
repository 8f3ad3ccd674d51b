#include "core/CVarRegistry.h"

#include "tests/core/CVarFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorlan::cvar {
namespace {

using CVarsJsonTest = test::RegistryTest;
using test::dropPending;

// The variables of a small project, each saved, at their defaults.
struct Project {
    CVar<float> slowFrameMs{"perf.SlowFrameMs", 150.0f, "Fotograma lento.",
                            CVarFlag::Saved,    5.0f,   10000.0f};
    CVar<bool> asyncModels{"render.streaming.AsyncModels", true, nullptr, CVarFlag::Saved};
    CVar<int> maxInFlight{"stream.MaxInFlight", 4, nullptr, CVarFlag::Saved, 1, 64};
    CVar<float> ratio{"golden.Ratio", 1.0f, nullptr, CVarFlag::Saved, 0.0f, 1.0f};
    CVar<std::string> compiler{"script.cpp.Compiler", "clang++", nullptr, CVarFlag::Saved};
    CVar<int> unsaved{"golden.Unsaved", 1, nullptr, 0, 0, 10};
    CVar<float> atDefault{"golden.AtDefault", 2.0f, nullptr, CVarFlag::Saved, 0.0f, 10.0f};
    CVarBase* count =
        CVarRegistry::instance().registerScriptVar("Zeta.Count", 1, "0", "", CVarFlag::Saved);
    CVarBase* scale =
        CVarRegistry::instance().registerScriptVar("golden.Scale", 2, "1", "", CVarFlag::Saved);

    std::map<std::string, std::string> values() const {
        std::map<std::string, std::string> out;
        const CVarBase* all[] = {&slowFrameMs, &asyncModels, &maxInFlight, &ratio, &compiler,
                                 &unsaved,     &atDefault,   count,        scale};
        for (const CVarBase* var : all) {
            out[var->name()] = var->valueText();
        }
        return out;
    }
};

std::string readFixture(const char* name) {
    return quorlan::test::TempDir::read(quorlan::test::fixturePath("core") / name);
}

TEST_F(CVarsJsonTest, GoldenFileWritesAndReadsBack) {
    quorlan::test::TempDir dir;
    const std::string golden = readFixture("CVars.json");
    ASSERT_FALSE(golden.empty());
    std::map<std::string, std::string> written;
    {
        Project project;
        registry.applyJson(R"({"mod.Future.Level": 3})"); // no variable of that name yet
        ASSERT_TRUE(project.slowFrameMs.setFromText("40"));
        project.asyncModels.set(false);
        project.maxInFlight.setFromText("12");
        project.ratio.setFromText("0.3");
        project.compiler.set("g++ \"\xC3\xB1\" \\ \t");
        project.unsaved.setFromText("5");
        project.count->setFromText("-7");
        project.scale->setFromText("2.5e-8");
        written = project.values();

        std::string error;
        ASSERT_TRUE(registry.saveFile(dir / "ProjectSettings" / "CVars.json", &error)) << error;
        EXPECT_EQ(quorlan::test::TempDir::read(dir / "ProjectSettings" / "CVars.json"), golden);
        project.count->reset();
        project.scale->reset();
    }
    registry.releaseScriptVars();
    dropPending("mod.Future.Level");
    ASSERT_EQ(registry.toJson(), "{}");

    // As a fresh start would: variables at their defaults, then the file.
    Project project;
    ASSERT_TRUE(registry.loadFile(quorlan::test::fixturePath("core") / "CVars.json"));
    // The script variables existed before the load here; they take the file's values too.
    std::map<std::string, std::string> read = project.values();
    written["golden.Unsaved"] = "1"; // not saved, so not in the file
    EXPECT_EQ(read, written);
    EXPECT_EQ(registry.toJson() + "\n", golden);

    for (CVarBase* var : registry.list()) {
        var->reset();
    }
    dropPending("mod.Future.Level");
}

TEST_F(CVarsJsonTest, ScriptVariableCreatedAfterTheLoadTakesTheFileValue) {
    registry.applyJson(R"({"mod.Speed": 5})");
    EXPECT_EQ(registry.toJson(), "{\n  \"mod.Speed\": \"5\"\n}");
    CVarBase* speed = registry.registerScriptVar("mod.speed", 2, "1", "", 0);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->valueText(), "5");
    EXPECT_EQ(registry.toJson(), "{}"); // the kept value was used up
}

TEST_F(CVarsJsonTest, ValuesFromTheFile) {
    CVar<float> slow("perf.SlowFrameMs", 150.0f, nullptr, 0, 5.0f, 10000.0f);
    CVar<int> inFlight("stream.MaxInFlight", 4, nullptr, 0, 1, 64);
    CVar<std::string> compiler("script.cpp.Compiler", "clang++", nullptr, 0);
    CVar<bool> flag("test.Flag", false, nullptr, 0);
    struct Case {
        const char* name;
        const char* json;
        const CVarBase& var;
        const char* valueText;
    };
    const Case cases[] = {
        {"key in another case, string value", R"({"PERF.SLOWFRAMEMS": "40"})", slow, "40"},
        {"above the range", R"({"perf.SlowFrameMs": 1e9})", slow, "10000"},
        {"comma decimal in a string", R"({"perf.SlowFrameMs": "12,5"})", slow, "12.5"},
        {"integer truncates", R"({"stream.MaxInFlight": 2.7})", inFlight, "2"},
        {"whole float to integer", R"({"stream.MaxInFlight": 16.0})", inFlight, "16"},
        {"number as text", R"({"script.cpp.Compiler": 5})", compiler, "5"},
        {"null as text", R"({"script.cpp.Compiler": null})", compiler, "null"},
        {"array as text", R"({"script.cpp.Compiler": [1, 2]})", compiler, "[1,2]"},
        {"string as it stands", R"({"script.cpp.Compiler": " g++ "})", compiler, " g++ "},
        {"bool word", R"({"test.flag": "si"})", flag, "true"},
        {"json bool", R"({"test.Flag": false})", flag, "false"},
        {"last duplicate key wins", R"({"test.Flag": true, "test.Flag": false})", flag, "false"},
        {"signature skipped", "\xEF\xBB\xBF{\"test.Flag\": true}", flag, "true"},
    };
    for (const Case& c : cases) {
        registry.applyJson(c.json);
        EXPECT_EQ(c.var.valueText(), c.valueText) << c.name;
    }
}

TEST_F(CVarsJsonTest, BadContentAppliesNothing) {
    CVar<bool> flag("test.Flag", false, nullptr, 0);
    CVar<int> number("test.Number", 1, nullptr, 0, 0, 100);
    quorlan::test::TempDir dir;
    for (const char* text :
         {"// comment\n{\"test.Flag\": true}", "", "[1, 2]", "{\"test.Flag\": true",
          "\"test.Flag\"", "{\"test.Flag\": true, \"x\": 1e400}"}) {
        EXPECT_TRUE(registry.loadFile(dir.write("CVars.json", text))) << text;
        EXPECT_FALSE(flag.value()) << text;
    }
    // A value the variable rejects is skipped; the rest apply.
    registry.applyJson(R"({"test.Flag": 7, "test.Number": 40})");
    EXPECT_FALSE(flag.value());
    EXPECT_EQ(number.value(), 40);
}

TEST_F(CVarsJsonTest, TheFileIgnoresTheSetRules) {
    CVar<int> locked("test.Locked", 1, nullptr, CVarFlag::ReadOnly, 0, 10);
    CVar<bool> cheat("test.GodMode", false, nullptr, CVarFlag::Cheat);
    registry.setCheatsAllowed(false);
    registry.applyJson(R"({"test.Locked": 5, "test.GodMode": true})");
    EXPECT_EQ(locked.value(), 5);
    EXPECT_TRUE(cheat.value());
}

TEST_F(CVarsJsonTest, KeptValuesDifferingInCaseReplaceEachOther) {
    registry.applyJson(R"({"a.B": "1"})");
    registry.applyJson(R"({"A.b": "2"})");
    EXPECT_EQ(registry.toJson(), "{\n  \"A.b\": \"2\"\n}");
    dropPending("a.b");
}

TEST_F(CVarsJsonTest, FloatsAreWrittenAsTheirParsedText) {
    CVar<float> ratio("golden.Ratio", 1.0f, nullptr, CVarFlag::Saved, 0.0f, 1.0f);
    ratio.setFromText("0.3");
    EXPECT_EQ(registry.toJson(), "{\n  \"golden.Ratio\": 0.30000000000000004\n}");
    ratio.reset();
    registry.applyJson(R"({"golden.Ratio": 0.30000000000000004})");
    EXPECT_EQ(ratio.valueText(), "0.3");
    ratio.reset();
}

TEST_F(CVarsJsonTest, ListenersMayLookUpVariablesWhileTheFileApplies) {
    CVar<int> source("test.Source", 0, nullptr, 0, 0, 100);
    CVar<int> mirror("test.Mirror", 0, nullptr, 0, 0, 100);
    source.addListener([this](CVarBase& changed) {
        registry.set("test.mirror", changed.valueText());
        registry.registerScriptVar("mod.FromListener", 3, "x", "", 0);
    });
    registry.applyJson(R"({"test.Source": 9})");
    EXPECT_EQ(mirror.value(), 9);
    EXPECT_NE(registry.find("mod.FromListener"), nullptr);
}

TEST_F(CVarsJsonTest, FileErrors) {
    quorlan::test::TempDir dir;
    std::string error;
    EXPECT_FALSE(registry.loadFile(dir / "missing.json", &error));
    EXPECT_EQ(error, "no se pudo abrir");

    error.clear();
    std::filesystem::create_directories(dir / "folder");
    EXPECT_FALSE(registry.saveFile(dir / "folder", &error));
    EXPECT_EQ(error, "no se pudo escribir");

    ASSERT_TRUE(registry.saveFile(dir / "a" / "b" / "CVars.json", &error)) << error;
    EXPECT_EQ(quorlan::test::TempDir::read(dir / "a" / "b" / "CVars.json"), "{}\n");
}

// A text that is not UTF-8 cannot be written unaltered: saving reports it and keeps the old file.
TEST_F(CVarsJsonTest, InvalidUtf8IsReportedAndTheFileKept) {
    quorlan::test::TempDir dir;
    auto file = dir.write("CVars.json", "{\n  \"old\": 1\n}\n");
    {
        CVar<std::string> name("test.Name", "", nullptr, CVarFlag::Saved);
        name.set("a\xFF");
        EXPECT_THROW(registry.toJson(), std::exception);
        std::string error;
        EXPECT_FALSE(registry.saveFile(file, &error));
        EXPECT_EQ(error.rfind("no se pudo escribir: ", 0), 0u) << error;
    }
    EXPECT_EQ(quorlan::test::TempDir::read(file), "{\n  \"old\": 1\n}\n");
}

} // namespace
} // namespace quorlan::cvar
