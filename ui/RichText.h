// The inline tag language of UI texts: <b> <i> <u> <s> <color=..> <size=..> <br> and their
// closing forms. Malformed tags stay as literal text; nothing here fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorlan::ui {

struct RichColor {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const RichColor&, const RichColor&) = default;
};

struct RichTextRun {
    std::string text; // may hold line breaks; never empty in a parse result
    RichColor color;
    float size = 16;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};

// Largest font size a size tag may set; larger values are clamped to it.
inline constexpr float kMaxRichTextSize = 2048;

std::vector<RichTextRun> parseRichText(std::string_view text, const RichColor& baseColor,
                                       float baseSize, float scale, bool bold, bool italic);
// The text without its tags.
std::string stripRichText(std::string_view text);

// "#rgb", "#rrggbb" (alpha kept) or "#rrggbbaa", '#' optional. On failure `color` is untouched.
bool parseHexColor(std::string_view value, RichColor& color);
// A colour name in English or Spanish, any case; alpha kept. On failure `color` is untouched.
bool namedColor(std::string_view name, RichColor& color);

} // namespace quorlan::ui
