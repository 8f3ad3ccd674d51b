#include "ui/RichText.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace quorlan::ui {

namespace {

constexpr std::size_t kMaxTagSpan = 63; // from '<' to its '>'

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A leading number as the C library reads one, but never through the locale: blanks skipped,
// optional sign, the rest ignored. None when no number is there or it is not finite.
std::optional<float> leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        return std::nullopt; // a second sign is no number
    }
    float value = 0;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

struct Named {
    const char* name;
    float r, g, b;
};

constexpr Named kNamed[] = {
    {"red", 1.0f, 0.2f, 0.2f},     {"rojo", 1.0f, 0.2f, 0.2f},     {"green", 0.3f, 0.9f, 0.3f},
    {"verde", 0.3f, 0.9f, 0.3f},   {"blue", 0.3f, 0.5f, 1.0f},     {"azul", 0.3f, 0.5f, 1.0f},
    {"yellow", 1.0f, 0.9f, 0.2f},  {"amarillo", 1.0f, 0.9f, 0.2f}, {"orange", 1.0f, 0.6f, 0.1f},
    {"naranja", 1.0f, 0.6f, 0.1f}, {"white", 1.0f, 1.0f, 1.0f},    {"blanco", 1.0f, 1.0f, 1.0f},
    {"black", 0.0f, 0.0f, 0.0f},   {"negro", 0.0f, 0.0f, 0.0f},    {"gray", 0.55f, 0.55f, 0.55f},
    {"grey", 0.55f, 0.55f, 0.55f}, {"gris", 0.55f, 0.55f, 0.55f},  {"cyan", 0.2f, 0.9f, 1.0f},
    {"magenta", 1.0f, 0.3f, 1.0f}, {"purple", 0.65f, 0.35f, 1.0f}, {"morado", 0.65f, 0.35f, 1.0f},
};

class Parser {
public:
    Parser(const RichColor& baseColor, float baseSize, float scale, bool bold, bool italic)
        : scale_(scale) {
        colors_.push_back(baseColor);
        sizes_.push_back(baseSize);
        bold_ = bold ? 1 : 0;
        italic_ = italic ? 1 : 0;
        restyle();
    }

    std::vector<RichTextRun> run(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '<') {
                current_.text += text[i++];
                continue;
            }
            std::size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos && close - i <= kMaxTagSpan &&
                applyTag(text.substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
            current_.text += '<';
            ++i;
        }
        flush();
        return std::move(runs_);
    }

private:
    void flush() {
        if (!current_.text.empty()) {
            runs_.push_back(current_);
            current_.text.clear();
        }
    }
    void restyle() {
        current_.color = colors_.back();
        current_.size = sizes_.back();
        current_.bold = bold_ > 0;
        current_.italic = italic_ > 0;
        current_.underline = underline_ > 0;
        current_.strikethrough = strike_ > 0;
    }
    void change(int& counter, int delta) {
        flush();
        counter = std::max(0, counter + delta);
        restyle();
    }

    bool applyTag(std::string_view inside) {
        std::string_view name = inside;
        std::string_view value;
        if (std::size_t eq = inside.find('='); eq != std::string_view::npos) {
            name = inside.substr(0, eq);
            value = inside.substr(eq + 1);
        }
        if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"')) {
            value = value.substr(1, value.size() - 2);
        }
        std::string key = lowerAscii(name);
        struct Counter {
            const char* open;
            const char* close;
            int Parser::*counter;
        };
        static constexpr Counter kCounters[] = {{"b", "/b", &Parser::bold_},
                                                {"i", "/i", &Parser::italic_},
                                                {"u", "/u", &Parser::underline_},
                                                {"s", "/s", &Parser::strike_}};
        for (const Counter& c : kCounters) {
            if (key == c.open || key == c.close) {
                change(this->*c.counter, key == c.open ? 1 : -1);
                return true;
            }
        }
        if (key == "br" || key == "br/") {
            current_.text += '\n';
            return true;
        }
        if (key == "color") {
            RichColor color = colors_.back();
            if (!parseHexColor(value, color) && !namedColor(value, color)) {
                return false;
            }
            flush();
            colors_.push_back(color);
            restyle();
            return true;
        }
        if (key == "size") {
            std::optional<float> size = sizeValue(value);
            if (!size) {
                return false;
            }
            flush();
            sizes_.push_back(*size);
            restyle();
            return true;
        }
        if (key == "/color" || key == "/size") {
            flush();
            if (key == "/color" && colors_.size() > 1) {
                colors_.pop_back();
            } else if (key == "/size" && sizes_.size() > 1) {
                sizes_.pop_back();
            }
            restyle();
            return true;
        }
        return false;
    }

    std::optional<float> sizeValue(std::string_view value) const {
        bool percent = !value.empty() && value.back() == '%';
        std::optional<float> number =
            leadingNumber(percent ? value.substr(0, value.size() - 1) : value);
        if (!number || !(*number > 0)) {
            return std::nullopt;
        }
        float size = percent ? *number * sizes_.back() / 100.0f : *number * scale_;
        if (!std::isfinite(size) || !(size > 0)) {
            return std::nullopt;
        }
        return std::min(size, kMaxRichTextSize);
    }

    float scale_;
    std::vector<RichColor> colors_;
    std::vector<float> sizes_;
    int bold_ = 0;
    int italic_ = 0;
    int underline_ = 0;
    int strike_ = 0;
    RichTextRun current_;
    std::vector<RichTextRun> runs_;
};

} // namespace

bool parseHexColor(std::string_view value, RichColor& color) {
    if (!value.empty() && value.front() == '#') {
        value.remove_prefix(1);
    }
    std::string digits;
    if (value.size() == 3) {
        for (char c : value) {
            digits += c;
            digits += c;
        }
    } else if (value.size() == 6 || value.size() == 8) {
        digits = value;
    } else {
        return false;
    }
    float channels[4] = {0, 0, 0, color.a};
    for (std::size_t k = 0; k < digits.size() / 2; ++k) {
        int hi = hexDigit(digits[2 * k]);
        int lo = hexDigit(digits[2 * k + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        channels[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    color = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

bool namedColor(std::string_view name, RichColor& color) {
    std::string key = lowerAscii(name);
    for (const Named& n : kNamed) {
        if (key == n.name) {
            color.r = n.r;
            color.g = n.g;
            color.b = n.b;
            return true;
        }
    }
    return false;
}

std::vector<RichTextRun> parseRichText(std::string_view text, const RichColor& baseColor,
                                       float baseSize, float scale, bool bold, bool italic) {
    return Parser(baseColor, baseSize, scale, bold, italic).run(text);
}

std::string stripRichText(std::string_view text) {
    std::string out;
    for (const RichTextRun& run : parseRichText(text, RichColor{}, 16, 1, false, false)) {
        out += run.text;
    }
    return out;
}

} // namespace quorlan::ui
