#include "core/CVarRegistry.h"

#include "tests/core/CVarFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorlan::cvar {
namespace {

using RegistryTest = test::RegistryTest;

constexpr const char* kSlowFrameDescription = "Umbral de fotograma lento.";

TEST_F(RegistryTest, FindIgnoresCaseAndSurroundingBlanks) {
    CVar<float> slow("perf.SlowFrameMs", 150.0f, kSlowFrameDescription, CVarFlag::Saved, 5.0f,
                     10000.0f);
    EXPECT_EQ(registry.find(" perf.SLOWframems\t"), &slow);
    EXPECT_EQ(registry.find("perf.SlowFrame"), nullptr);
    EXPECT_EQ(registry.find(""), nullptr);
}

TEST_F(RegistryTest, VariablesLeaveTheRegistryWhenDestroyed) {
    std::uint64_t before = registry.changeCount();
    {
        CVar<bool> temporary("test.Temporary", false, nullptr, 0);
        EXPECT_EQ(registry.find("test.temporary"), &temporary);
    }
    EXPECT_EQ(registry.find("test.temporary"), nullptr);
    EXPECT_EQ(registry.changeCount(), before + 2);
}

TEST_F(RegistryTest, SetAppliesTheReadOnlyAndCheatRules) {
    CVar<float> slow("perf.SlowFrameMs", 150.0f, nullptr, CVarFlag::Saved, 5.0f, 10000.0f);
    CVar<int> locked("test.Locked", 1, nullptr, CVarFlag::ReadOnly, 0, 10);
    CVar<bool> cheat("test.GodMode", false, nullptr, CVarFlag::Cheat);
    std::string error;

    EXPECT_FALSE(registry.set("perf.SlowFrameMs", "abc", &error));
    EXPECT_EQ(error, "se esperaba un numero");
    EXPECT_EQ(slow.value(), 150.0f);

    EXPECT_FALSE(registry.set(" No.Such ", "1", &error));
    EXPECT_EQ(error, "no existe la variable ' No.Such '");

    EXPECT_FALSE(registry.set("TEST.LOCKED", "5", &error));
    EXPECT_EQ(error, "test.Locked es de solo lectura");
    EXPECT_EQ(locked.value(), 1);
    EXPECT_TRUE(registry.set("test.locked", "5", &error, true));
    EXPECT_EQ(locked.value(), 5);

    EXPECT_TRUE(registry.set("test.GodMode", "1"));
    EXPECT_TRUE(cheat.value());
    registry.setCheatsAllowed(false);
    EXPECT_FALSE(registry.cheatsAllowed());
    EXPECT_FALSE(registry.set("test.godmode", "0", &error));
    EXPECT_EQ(error, "test.GodMode es un truco (no permitido aqui)");
    EXPECT_TRUE(cheat.value());
    EXPECT_TRUE(registry.set("test.godmode", "0", nullptr, true));
    EXPECT_FALSE(cheat.value());
}

TEST_F(RegistryTest, ListSortsByLowerCasedNameKeepingCaseTwins) {
    // The engine's own variables linked into this program are listed too; only ours count here.
    std::vector<CVarBase*> engine = registry.list();
    CVar<bool> b("b.Second", false, nullptr, 0);
    CVar<bool> twinUpper("A.TWIN", false, nullptr, 0);
    CVar<bool> underscore("a_z", false, nullptr, 0);
    CVar<bool> longer("a.twin.More", false, nullptr, 0);
    CVar<bool> twinLower("a.twin", false, nullptr, 0);

    std::vector<std::string> names;
    for (CVarBase* var : registry.list()) {
        if (std::find(engine.begin(), engine.end(), var) == engine.end()) {
            names.push_back(var->name());
        }
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"A.TWIN", "a.twin", "a.twin.More", "a_z", "b.Second"}));
    EXPECT_EQ(registry.find("a.Twin"), &twinUpper); // the first registered
}

TEST_F(RegistryTest, ScriptVariables) {
    CVarBase* count = registry.registerScriptVar(" mod.Count ", 1, "2.5", "Cuenta.", 0);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->name(), "mod.Count");
    EXPECT_EQ(count->valueText(), "3"); // halves round away from zero
    EXPECT_EQ(count->description(), "Cuenta.");
    EXPECT_EQ(count->flags(), static_cast<std::uint32_t>(CVarFlag::ScriptCreated));
    EXPECT_FALSE(count->hasRange());

    EXPECT_EQ(registry.registerScriptVar("MOD.count", 1, "99", "", CVarFlag::Saved), count);
    EXPECT_EQ(count->valueText(), "3");
    EXPECT_EQ(registry.registerScriptVar("mod.count", 2, "1", "", 0), nullptr);

    struct Case {
        const char* name;
        int kind;
        const char* defaultText;
        const char* valueText;
    };
    const Case cases[] = {
        {"mod.NotANumber", 1, "abc", "0"},
        {"mod.TooLarge", 1, "1e300", "9223372036854775807"},
        {"mod.Flag", 0, "yes", "true"},
        {"mod.NotAFlag", 0, "maybe", "false"},
        {"mod.Ratio", 2, "0,25", "0.25"},
        {"mod.Overflow", 2, "1e999", "0"},
        {"mod.Text", 3, "  as is ", "  as is "},
    };
    for (const Case& c : cases) {
        CVarBase* var = registry.registerScriptVar(c.name, c.kind, c.defaultText, "", 0);
        ASSERT_NE(var, nullptr) << c.name;
        EXPECT_EQ(var->valueText(), c.valueText) << c.name;
        EXPECT_EQ(static_cast<int>(var->kind()), c.kind) << c.name;
    }

    EXPECT_EQ(registry.registerScriptVar("mod.Unknown", 4, "1", "", 0), nullptr);
    EXPECT_EQ(registry.registerScriptVar("mod.Negative", -1, "1", "", 0), nullptr);
    EXPECT_EQ(registry.registerScriptVar(" \t", 0, "1", "", 0), nullptr);
    EXPECT_EQ(registry.find("mod.Unknown"), nullptr);

    registry.releaseScriptVars();
    EXPECT_EQ(registry.find("mod.count"), nullptr);
}

TEST_F(RegistryTest, ReleasedScriptVariablesKeepTheirSavedValues) {
    CVarBase* kept = registry.registerScriptVar("mod.Kept", 2, "1", "", CVarFlag::Saved);
    CVarBase* unsaved = registry.registerScriptVar("mod.Unsaved", 2, "1", "", 0);
    ASSERT_TRUE(kept && unsaved);
    kept->setFromText("4");
    unsaved->setFromText("4");
    registry.releaseScriptVars();

    kept = registry.registerScriptVar("mod.Kept", 2, "1", "", CVarFlag::Saved);
    unsaved = registry.registerScriptVar("mod.Unsaved", 2, "1", "", 0);
    EXPECT_EQ(kept->valueText(), "4");
    EXPECT_EQ(unsaved->valueText(), "1");
    kept->reset();
}

TEST_F(RegistryTest, DescribeLines) {
    CVar<float> slow("perf.SlowFrameMs", 150.0f, kSlowFrameDescription, CVarFlag::Saved, 5.0f,
                     10000.0f);
    EXPECT_EQ(describe(slow),
              "perf.SlowFrameMs = 150  (float, 5 a 10000, se guarda)  Umbral de fotograma lento.");
    slow.setFromText("40");
    EXPECT_EQ(describe(slow), "perf.SlowFrameMs = 40  (float, por defecto 150, 5 a 10000, se "
                              "guarda)  Umbral de fotograma lento.");

    CVar<int> all("test.All", 3, nullptr, 1 | 2 | 4 | 8, -2, 7);
    EXPECT_EQ(describe(all),
              "test.All = 3  (int, -2 a 7, solo lectura, se guarda, truco, al reiniciar)");
    CVar<bool> flag("test.Flag", true, "", 0);
    EXPECT_EQ(describe(flag), "test.Flag = true  (bool)");
    CVar<std::string> text("test.Text", "a b", nullptr, 0);
    EXPECT_EQ(describe(text), "test.Text = a b  (texto)");
}

TEST_F(RegistryTest, HelpListsVariablesMatchingAFilter) {
    // A group of its own: the engine's stream.* variables are linked into this program too.
    CVar<int> io("flujo.IoThreads", 2, nullptr, 0, 1, 8);
    CVar<bool> models("render.flujo.AsyncModels", true, nullptr, 0);
    CVar<bool> upper("FLUJO.Upper", true, nullptr, 0);
    CVar<bool> other("perf.Other", true, nullptr, 0);

    bool handled = false;
    EXPECT_EQ(registry.help("  cvars  Flujo \n ignored", &handled),
              "flujo.IoThreads = 2  (int, 1 a 8)\n"
              "FLUJO.Upper = true  (bool)\n"
              "render.flujo.AsyncModels = true  (bool)\n"
              "3 variables");
    EXPECT_TRUE(handled);
    EXPECT_EQ(registry.help("CVARS nothing-matches"), "0 variables");
    std::string all = registry.help("cvars");
    EXPECT_NE(all.find("perf.Other = true  (bool)\n"), std::string::npos);
}

TEST_F(RegistryTest, HelpShowsAndSetsVariables) {
    CVar<float> slow("perf.SlowFrameMs", 150.0f, nullptr, 0, 5.0f, 10000.0f);
    CVar<std::string> text("test.Text", "x", nullptr, 0);
    CVar<int> locked("test.Locked", 1, nullptr, CVarFlag::ReadOnly, 0, 10);
    bool handled = false;

    std::string shown = registry.help("perf.slowframems", &handled);
    EXPECT_EQ(shown, describe(slow));
    EXPECT_TRUE(handled);
    shown = registry.help("perf.SlowFrameMs 40");
    EXPECT_EQ(slow.value(), 40.0f);
    EXPECT_EQ(shown, describe(slow));
    EXPECT_EQ(registry.help("perf.SlowFrameMs abc"), "error: se esperaba un numero");
    EXPECT_EQ(registry.help("test.Locked 5"), "error: test.Locked es de solo lectura");

    registry.help("test.Text \"  two words \"");
    EXPECT_EQ(text.value(), "  two words ");
    registry.help("test.Text \"");
    EXPECT_EQ(text.value(), "\"");
    registry.help("test.Text  a\nsecond line");
    EXPECT_EQ(text.value(), "a");

    EXPECT_EQ(registry.help("nothing.Here 3", &handled), "");
    EXPECT_FALSE(handled);
    EXPECT_EQ(registry.help("", &handled), "");
    EXPECT_FALSE(handled);
}

TEST_F(RegistryTest, HelpResetIgnoresTheSetRules) {
    CVar<float> slow("perf.SlowFrameMs", 150.0f, nullptr, 0, 5.0f, 10000.0f);
    CVar<int> locked("test.Locked", 1, nullptr, CVarFlag::ReadOnly | CVarFlag::Cheat, 0, 10);
    registry.setCheatsAllowed(false);
    slow.setFromText("40");
    locked.setFromText("9");
    bool handled = false;

    std::string shown = registry.help("reset perf.slowframems", &handled);
    EXPECT_EQ(slow.value(), 150.0f);
    EXPECT_EQ(shown, describe(slow));
    registry.help("reset test.locked");
    EXPECT_EQ(locked.value(), 1);
    EXPECT_EQ(registry.help("reset nothing.Here", &handled),
              "no existe la variable 'nothing.Here'");
    EXPECT_TRUE(handled);
}

TEST_F(RegistryTest, AddingAVariableTakesItsKeptValue) {
    registry.applyJson(R"({"late.Var": 7, "late.Bad": "abc"})");
    {
        CVar<int> late("LATE.var", 1, nullptr, 0, 0, 100);
        EXPECT_EQ(late.value(), 7);
        CVar<int> bad("late.Bad", 1, nullptr, 0, 0, 100); // rejected and dropped
        EXPECT_EQ(bad.value(), 1);
    }
    // Both values were used up: nothing is kept any more.
    CVar<int> again("late.Var", 1, nullptr, 0, 0, 100);
    EXPECT_EQ(again.value(), 1);
}

} // namespace
} // namespace quorlan::cvar
