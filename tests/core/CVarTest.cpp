#include "core/CVar.h"

#include "core/CVarRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <thread>
#include <vector>

namespace quorlan::cvar {
namespace {

TEST(CVarText, ParseNumberCases) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"comma separator", "2,5", true, 2.5},
        {"sign before separator", "-.5", true, -0.5},
        {"leading comma", ",5", true, 0.5},
        {"trailing separator", "5.", true, 5.0},
        {"exponent", "1e3", true, 1000.0},
        {"exponent after comma", "1,5e1", true, 15.0},
        {"capital exponent with sign", "25E-1", true, 2.5},
        {"plus sign and blanks", " \t+42 \r\n", true, 42.0},
        // Digit by digit with fused steps: not the nearest double to the decimal text.
        {"fused steps 0.3", "0.3", true, 0x1.3333333333334p-2},
        {"fused steps 0.0016", "0.0016", true, 0x1.a36e2eb1c432fp-10},
        {"underflow reads zero", "1e-400", true, 0.0},
        {"bool word", "yes", true, 1.0},
        {"bool word in capitals", "OFF", true, 0.0},
        {"exponent without digit", "5e", false, 0.0},
        {"exponent sign without digit", "5e+", false, 0.0},
        {"blank inside", "1 000", false, 0.0},
        {"overflow", "1e999", false, 0.0},
        {"empty", "", false, 0.0},
        {"blanks only", " \t ", false, 0.0},
        {"lone sign", "-", false, 0.0},
        {"lone separator", ".", false, 0.0},
        {"two separators", "1.2.3", false, 0.0},
        {"exponent without mantissa", "e5", false, 0.0},
        {"signed exponent without mantissa", "-e5", false, 0.0},
        {"hexadecimal", "0x10", false, 0.0},
        {"letters after exponent", "1e5x", false, 0.0},
        {"unknown word", "y", false, 0.0},
        {"infinity word", "inf", false, 0.0},
    };
    for (const Case& c : cases) {
        double out = -123.0;
        EXPECT_EQ(parseNumber(c.text, out), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.name; // exact, not near
        }
    }
}

TEST(CVarText, ParseBoolWords) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    const Case cases[] = {
        {" YES ", true, true},  {"si", true, true},       {"On", true, true},  {"1", true, true},
        {"TRUE", true, true},   {"off", true, false},     {"no", true, false}, {"0", true, false},
        {"False", true, false}, {"y", false, false},      {"", false, false},  {"2", false, false},
        {"sí", false, false},   {"yes no", false, false},
    };
    for (const Case& c : cases) {
        bool out = !c.value; // a failure must leave it alone
        EXPECT_EQ(parseBool(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : !c.value) << c.text;
    }
}

TEST(CVarText, FormatNumber) {
    struct Case {
        const char* name;
        double x;
        bool integral;
        const char* text;
    };
    const Case cases[] = {
        {"whole", 150.0, false, "150"},
        {"fraction", 0.12, false, "0.12"},
        {"small", 1e-7, false, "1e-07"},
        {"six digits", 1234567.0, false, "1.23457e+06"},
        {"float 0.1", static_cast<double>(0.1f), false, "0.1"},
        {"half rounds away", 2.5, true, "3"},
        {"negative half rounds away", -2.5, true, "-3"},
        {"negative", -3.0, true, "-3"},
        {"too large saturates", 1e300, true, "9223372036854775807"},
        {"too small saturates", -1e300, true, "-9223372036854775808"},
        {"nan as integer", std::nan(""), true, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatNumber(c.x, c.integral), c.text) << c.name;
    }
}

TEST(CVarText, TextFormsIgnoreTheGlobalLocale) {
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    std::string text = formatNumber(12345.5, false);
    double parsed = 0.0;
    bool ok = parseNumber("1234.5", parsed);
    std::locale::global(previous);
    EXPECT_EQ(text, "12345.5");
    EXPECT_TRUE(ok);
    EXPECT_EQ(parsed, 1234.5);
}

TEST(CVarText, Trim) {
    EXPECT_EQ(trim(" \t\n\v\f\ra b\r\n"), "a b");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim(""), "");
}

TEST(CVar, IntClampsAndTruncates) {
    CVar<int> var("test.Int", 50, "Entero.", 0, 0, 100);
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"2.9", 2}, {"-0.5", 0}, {"250", 100}, {"-3e9", 0}, {"yes", 1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(var.setFromText(c.text)) << c.text;
        EXPECT_EQ(var.value(), c.value) << c.text;
    }
    std::string error;
    EXPECT_FALSE(var.setFromText("abc", &error));
    EXPECT_EQ(error, "se esperaba un numero");
    EXPECT_EQ(var.value(), 1);
}

TEST(CVar, FloatClampsToItsRange) {
    CVar<float> var("test.Float", 150.0f, "Real.", 0, 5.0f, 10000.0f);
    EXPECT_TRUE(var.setFromText("1,5e1"));
    EXPECT_EQ(var.value(), 15.0f);
    EXPECT_TRUE(var.setFromText("true")); // reads 1, then clamps
    EXPECT_EQ(var.value(), 5.0f);
    EXPECT_TRUE(var.setFromText("1e300"));
    EXPECT_EQ(var.value(), 10000.0f);
}

// Out-of-range conversions to an integer are undefined; the sanitizer build aborts on them.
TEST(CVar, IntegersSaturateInsteadOfOverflowing) {
    CVar<long long> big("test.Big", 0, nullptr, 0);
    struct Case {
        const char* text;
        long long value;
    };
    const Case cases[] = {
        {"1e30", std::numeric_limits<long long>::max()},
        {"-1e30", std::numeric_limits<long long>::min()},
        {"9223372036854775807", std::numeric_limits<long long>::max()},
        {"-2.9", -2},
        {"4e15", 4000000000000000LL},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(big.setFromText(c.text)) << c.text;
        EXPECT_EQ(big.value(), c.value) << c.text;
    }
    big.setFromText("1e30");
    EXPECT_EQ(big.valueText(), "9223372036854775807");

    CVar<int> wide("test.Wide", 0, nullptr, 0, 0, 10);
    wide.setRange(-1e12, 1e12); // wider than int can hold
    EXPECT_TRUE(wide.setFromText("5e11"));
    EXPECT_EQ(wide.value(), std::numeric_limits<int>::max());
    EXPECT_TRUE(wide.setFromText("-5e11"));
    EXPECT_EQ(wide.value(), std::numeric_limits<int>::min());
}

TEST(CVar, ScriptNumbersHaveNoRange) {
    CVar<double> var("test.Double", 1.0, nullptr, 0);
    EXPECT_FALSE(var.hasRange());
    EXPECT_TRUE(var.setFromText("1e300"));
    EXPECT_EQ(var.value(), 1e300);
    std::string error;
    EXPECT_FALSE(var.setFromText("1e999", &error));
    EXPECT_EQ(error, "se esperaba un numero");
    EXPECT_EQ(var.value(), 1e300);

    // A default above 2^53 is kept exactly: it does not pass through a double.
    constexpr long long kOdd = 9007199254740993LL;
    CVar<long long> exact("test.Exact", kOdd, nullptr, 0);
    exact.setFromText("1");
    exact.reset();
    EXPECT_EQ(exact.value(), kOdd);
}

TEST(CVar, BoolWords) {
    CVar<bool> var("test.Bool", false, nullptr, 0);
    for (const char* yes : {" YES ", "si", "on", "1"}) {
        var.set(false);
        EXPECT_TRUE(var.setFromText(yes)) << yes;
        EXPECT_TRUE(var.value()) << yes;
    }
    for (const char* no : {"off", "no", "0", "false"}) {
        var.set(true);
        EXPECT_TRUE(var.setFromText(no)) << no;
        EXPECT_FALSE(var.value()) << no;
    }
    std::string error;
    EXPECT_FALSE(var.setFromText("y", &error));
    EXPECT_EQ(error, "se esperaba true/false (o 1/0)");
    EXPECT_FALSE(var.value());
}

TEST(CVar, TextIsTakenAsItStands) {
    CVar<std::string> var("test.Text", "clang++", "Texto.", 0);
    EXPECT_TRUE(var.setFromText("  word  "));
    EXPECT_EQ(var.value(), "  word  ");
    EXPECT_TRUE(var.setFromText(""));
    EXPECT_EQ(var.value(), "");
    EXPECT_FALSE(var.isDefault());
    EXPECT_TRUE(var.set("g++"));
    EXPECT_FALSE(var.set("g++"));
    var.reset();
    EXPECT_EQ(var.valueText(), "clang++");
    EXPECT_TRUE(var.isDefault());
}

TEST(CVar, DefaultIsClampedIntoTheRange) {
    CVar<int> var("test.Clamped", 500, nullptr, 0, 0, 100);
    EXPECT_EQ(var.value(), 100);
    EXPECT_EQ(var.valueText(), "100");
    EXPECT_EQ(var.defaultText(), "500");
    EXPECT_FALSE(var.isDefault());
    var.setFromText("7");
    var.reset();
    EXPECT_EQ(var.value(), 100);
}

TEST(CVar, TextForms) {
    CVar<float> tenth("test.Tenth", 0.1f, nullptr, 0, 0.0f, 1.0f);
    CVar<float> whole("test.Whole", 150.0f, nullptr, 0, 0.0f, 1000.0f);
    CVar<int> negative("test.Negative", -3, nullptr, 0, -10, 10);
    CVar<bool> flag("test.Flag", true, nullptr, 0);
    EXPECT_EQ(tenth.valueText(), "0.1");
    EXPECT_EQ(whole.valueText(), "150");
    EXPECT_EQ(negative.valueText(), "-3");
    EXPECT_EQ(flag.valueText(), "true");
}

TEST(CVar, Fields) {
    CVar<int> var("perf.SlowFrameMs", 1, nullptr, CVarFlag::Saved | CVarFlag::Cheat, 0, 5);
    EXPECT_EQ(var.name(), "perf.SlowFrameMs");
    EXPECT_EQ(var.description(), "");
    EXPECT_EQ(var.flags(), 6u);
    EXPECT_EQ(var.kind(), CVarKind::Int);
    EXPECT_EQ(var.group(), "perf");
    CVar<bool> plain("plain", false, "Sin grupo.", 0);
    EXPECT_EQ(plain.group(), "");
    EXPECT_EQ(plain.kind(), CVarKind::Bool);
    EXPECT_FALSE(plain.hasRange());
    plain.setRange(10, 2);
    EXPECT_TRUE(plain.hasRange());
    EXPECT_EQ(plain.min(), 2.0);
    EXPECT_EQ(plain.max(), 10.0);
}

TEST(CVar, OnlyARealChangeNotifies) {
    CVarRegistry& registry = CVarRegistry::instance();
    CVar<float> var("test.Notify", 1.0f, nullptr, 0, 0.0f, 10.0f);
    CVar<std::string> text("test.NotifyText", "a", nullptr, 0);
    int calls = 0;
    var.addListener([&](CVarBase& changed) {
        EXPECT_EQ(&changed, &var);
        ++calls;
    });
    text.addListener([&](CVarBase&) { ++calls; });
    std::uint64_t registryCount = registry.changeCount();

    EXPECT_TRUE(var.setFromText("1.0"));
    EXPECT_TRUE(var.setFromText("50")); // clamps to 10
    EXPECT_TRUE(var.setFromText("10"));
    var.reset();
    var.reset();
    EXPECT_TRUE(text.setFromText("a"));
    EXPECT_TRUE(text.setFromText("b"));
    EXPECT_FALSE(var.setFromText("x"));

    EXPECT_EQ(calls, 3);
    EXPECT_EQ(var.changeCount(), 2u);
    EXPECT_EQ(text.changeCount(), 1u);
    EXPECT_EQ(registry.changeCount(), registryCount + 3);
}

TEST(CVar, ListenersChangedDuringANotification) {
    CVar<int> var("test.Listeners", 0, nullptr, 0, 0, 100);
    std::vector<std::string> calls;
    int selfId = 0;
    selfId = var.addListener([&](CVarBase&) {
        calls.push_back("self");
        var.removeListener(selfId);
        var.addListener([&](CVarBase&) { calls.push_back("late"); });
    });
    var.addListener([&](CVarBase&) { calls.push_back("other"); });
    var.removeListener(12345); // unknown: ignored

    var.setFromText("1");
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "other"}));
    calls.clear();
    var.setFromText("2");
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "late"}));
}

TEST(CVar, ListenerMayReadAndChangeVariables) {
    CVar<int> source("test.Source", 0, nullptr, 0, 0, 100);
    CVar<int> mirror("test.Mirror", 0, nullptr, 0, 0, 100);
    source.addListener([&](CVarBase& changed) {
        mirror.setFromText(changed.valueText());
        EXPECT_EQ(CVarRegistry::instance().find("test.mirror"), &mirror);
    });
    source.setFromText("42");
    EXPECT_EQ(mirror.value(), 42);
}

TEST(CVar, ReadsWhileAnotherThreadWrites) {
    CVar<float> var("test.Threads", 0.0f, nullptr, 0, 0.0f, 1000.0f);
    CVar<std::string> text("test.ThreadsText", "0", nullptr, 0);
    std::atomic<int> heard{0};
    var.addListener([&](CVarBase&) { heard.fetch_add(1, std::memory_order_relaxed); });
    std::thread writer([&] {
        for (int i = 1; i <= 1000; ++i) {
            var.setFromText(std::to_string(i));
            text.set(std::to_string(i));
        }
    });
    float last = 0.0f;
    bool neverBackwards = true;
    for (int i = 0; i < 1000; ++i) {
        float now = var.value();
        neverBackwards = neverBackwards && now >= last;
        last = now;
        EXPECT_FALSE(text.value().empty());
    }
    writer.join();
    EXPECT_TRUE(neverBackwards);
    EXPECT_EQ(var.value(), 1000.0f);
    EXPECT_EQ(text.value(), "1000");
    EXPECT_EQ(heard.load(), 1000);
    EXPECT_EQ(var.changeCount(), 1000u);
}

} // namespace
} // namespace quorlan::cvar
