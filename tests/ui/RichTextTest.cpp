#include "ui/RichText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace quorlan::ui {
namespace {

const RichColor kWhite{1, 1, 1, 1};

struct Run {
    std::string text;
    float size = 20;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    RichColor color = kWhite;
};

struct Case {
    const char* name;
    std::string input;
    std::vector<Run> runs;
    float scale = 1;
    bool bold = false;
};

void expectRuns(const std::vector<RichTextRun>& got, const std::vector<Run>& want,
                const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(std::string(name) + " run " + std::to_string(i));
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_FLOAT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].bold, want[i].bold);
        EXPECT_EQ(got[i].italic, want[i].italic);
        EXPECT_EQ(got[i].underline, want[i].underline);
        EXPECT_EQ(got[i].strikethrough, want[i].strike);
        EXPECT_FLOAT_EQ(got[i].color.r, want[i].color.r);
        EXPECT_FLOAT_EQ(got[i].color.g, want[i].color.g);
        EXPECT_FLOAT_EQ(got[i].color.b, want[i].color.b);
        EXPECT_FLOAT_EQ(got[i].color.a, want[i].color.a);
    }
}

TEST(RichText, ParsesTableOfInputs) {
    const RichColor red{1.0f, 0.2f, 0.2f, 1};
    const RichColor halfOrange{1.0f, 136 / 255.0f, 0, 128 / 255.0f};
    const std::string longTag = "<" + std::string(62, 'x') + ">";
    const std::string tooLong = "<b" + std::string(62, ' ') + ">";
    const Case cases[] = {
        {"plain", "abc", {{"abc"}}},
        {"empty", "", {}},
        {"bold in the middle", "a<b>b</b>c", {{"a"}, {"b", 20, true}, {"c"}}},
        {"upper-case tag names", "<B>x</B>y", {{"x", 20, true}, {"y"}}},
        {"all four styles", "<i><u><s>x", {{"x", 20, false, true, true, true}}},
        {"closing below zero", "</b></b>x<b>y", {{"x"}, {"y", 20, true}}},
        {"closing bold of a bold text", "a</b>b", {{"a", 20, true}, {"b"}}, 1, true},
        {"named colour", "<color=red>x", {{"x", 20, false, false, false, false, red}}},
        {"spanish colour", "<color=rojo>x", {{"x", 20, false, false, false, false, red}}},
        {"quoted colour keeps case rules",
         "<color=\"Red\">x",
         {{"x", 20, false, false, false, false, red}}},
        {"eight hex digits",
         "<color=#ff880080>x",
         {{"x", 20, false, false, false, false, halfOrange}}},
        {"three hex digits",
         "<color=f80>x",
         {{"x", 20, false, false, false, false, {1, 136 / 255.0f, 0, 1}}}},
        {"unknown colour stays text", "<color=mauve>x", {{"<color=mauve>x"}}},
        {"colour pops back",
         "<color=red>a</color>b",
         {{"a", 20, false, false, false, false, red}, {"b"}}},
        {"percent size", "<size=200%>x", {{"x", 40}}},
        {"size times scale", "<size=40>x", {{"x", 60}}, 1.5f},
        {"size with blanks and tail", "<size= 30px>x", {{"x", 30}}},
        {"zero size stays text", "<size=0>x", {{"<size=0>x"}}},
        {"letters size stays text", "<size=big>x", {{"<size=big>x"}}},
        {"negative size stays text", "<size=-4>x", {{"<size=-4>x"}}},
        {"infinite size stays text", "<size=inf>x", {{"<size=inf>x"}}},
        {"nan size stays text", "<size=nan>x", {{"<size=nan>x"}}},
        {"out of float range stays text", "<size=1e39>x", {{"<size=1e39>x"}}},
        {"huge size is clamped", "<size=1e30>x", {{"x", kMaxRichTextSize}}},
        {"huge percent is clamped", "<size=1e30%>x", {{"x", kMaxRichTextSize}}},
        {"size pops back", "<size=10>a</size>b", {{"a", 10}, {"b", 20}}},
        {"line break without flush", "a<br>b", {{"a\nb"}}},
        {"self-closing break", "a<BR/>b", {{"a\nb"}}},
        {"no closing bracket", "1 < 2", {{"1 < 2"}}},
        {"comparison then tag", "1<2 <b>x", {{"1<2 "}, {"x", 20, true}}},
        {"62 inside bytes is a tag span", longTag + "y", {{longTag + "y"}}},
        {"63 inside bytes is too long", tooLong + "y", {{tooLong + "y"}}},
        {"unknown tag", "<blink>x", {{"<blink>x"}}},
        {"closing at start keeps base", "</color></size>x", {{"x"}}},
    };
    for (const Case& c : cases) {
        expectRuns(parseRichText(c.input, kWhite, 20, c.scale, c.bold, false), c.runs, c.name);
    }
}

TEST(RichText, TooLongTagIsNotConsumedEvenWhenNameIsKnown) {
    // 'b' followed by blanks up to a '>' 64 bytes away: the tag is too long to be one.
    std::string text = "<b" + std::string(61, ' ') + ">x";
    auto runs = parseRichText(text, kWhite, 20, 1, false, false);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_EQ(runs[0].text, text);
}

TEST(RichText, StripRemovesTagsAndKeepsSpaces) {
    EXPECT_EQ(stripRichText("<b>uno</b> <i>dos</i> tres"), "uno dos tres");
    EXPECT_EQ(stripRichText("a<br>b"), "a\nb");
    EXPECT_EQ(stripRichText("<color=zz>x"), "<color=zz>x");
}

TEST(RichText, HexColorFailuresLeaveTheColour) {
    const char* bad[] = {"", "#", "#12", "#1234", "#12345g", "#1234567", "xyz"};
    for (const char* text : bad) {
        RichColor c{0.1f, 0.2f, 0.3f, 0.4f};
        EXPECT_FALSE(parseHexColor(text, c)) << text;
        EXPECT_EQ(c, (RichColor{0.1f, 0.2f, 0.3f, 0.4f})) << text;
    }
    RichColor c{0, 0, 0, 0.25f};
    EXPECT_TRUE(parseHexColor("FFffFF", c));
    EXPECT_EQ(c, (RichColor{1, 1, 1, 0.25f}));
}

TEST(RichText, NamedColoursKeepAlpha) {
    RichColor c{0, 0, 0, 0.5f};
    EXPECT_TRUE(namedColor("GRIS", c));
    EXPECT_EQ(c, (RichColor{0.55f, 0.55f, 0.55f, 0.5f}));
    EXPECT_FALSE(namedColor("redd", c));
    EXPECT_EQ(c, (RichColor{0.55f, 0.55f, 0.55f, 0.5f}));
}

TEST(RichText, SizeIgnoresTheLocale) {
    // Under a locale with a decimal comma the C library would stop at the '.'.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                    std::setlocale(LC_NUMERIC, "es_ES.UTF-8") != nullptr;
    auto runs = parseRichText("<size=12.5>x", kWhite, 20, 1, false, false);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FLOAT_EQ(runs[0].size, 12.5f) << (switched ? "under a comma locale" : "C locale");
}

} // namespace
} // namespace quorlan::ui
