// Plural forms: which category a count takes in a language, and the text of the form that fits.
#include "assets/Localization.h"

#include <cmath>
#include <cstdio>

namespace quorlan::loc {
namespace {

// Whole counts print without a fraction ("3", "-2"); others with six significant digits.
std::string countText(double count) {
    char text[64];
    if (std::isfinite(count) && std::fabs(count) < 1e15 && count == std::trunc(count)) {
        // -0 would print as "-0"; a count of zero shows as 0 whatever its sign.
        std::snprintf(text, sizeof text, "%.0f", count == 0 ? 0.0 : count);
    } else {
        std::snprintf(text, sizeof text, "%g", count);
    }
    return text;
}

bool inRange(double value, double low, double high) {
    return value >= low && value <= high;
}

} // namespace

std::string pluralCategory(std::string_view code, double count) {
    const std::string primary = Localization::primaryLanguage(code);
    for (const char* none : {"ja", "zh", "ko", "th", "vi", "id"}) {
        if (primary == none) {
            return "other";
        }
    }
    bool brazilian = false;
    if (primary == "pt") {
        std::string lower(code);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        brazilian = lower.find("br") != std::string::npos;
    }
    // Remainders are taken on the double itself, which is exact for whole values of any size, so
    // counts past the 64-bit range need no cast. Infinities and NaN follow each language's rule
    // for fractions.
    const double a = std::fabs(count);
    const bool integral = std::isfinite(a) && a == std::trunc(a);
    const double mod10 = integral ? std::fmod(a, 10.0) : -1;
    const double mod100 = integral ? std::fmod(a, 100.0) : -1;
    const bool millions = integral && a != 0 && std::fmod(a, 1000000.0) == 0;
    const bool slavicFew = inRange(mod10, 2, 4) && !inRange(mod100, 12, 14);

    if (primary == "fr" || brazilian) {
        return a < 2 ? "one" : millions ? "many" : "other";
    }
    if (primary == "ru" || primary == "uk" || primary == "be" || primary == "sr" ||
        primary == "hr" || primary == "bs") {
        if (!integral) {
            return "other";
        }
        if (mod10 == 1 && mod100 != 11) {
            return "one";
        }
        return slavicFew ? "few" : "many";
    }
    if (primary == "pl") {
        if (!integral) {
            return "other";
        }
        return a == 1 ? "one" : slavicFew ? "few" : "many";
    }
    if (primary == "cs" || primary == "sk") {
        if (!integral) {
            return "many";
        }
        return a == 1 ? "one" : inRange(a, 2, 4) ? "few" : "other";
    }
    if (primary == "ar") {
        if (!integral) {
            return "other";
        }
        if (a == 2) {
            return "two";
        }
        if (a == 1) {
            return "one";
        }
        if (a == 0) {
            return "zero";
        }
        if (inRange(mod100, 3, 10)) {
            return "few";
        }
        return mod100 >= 11 ? "many" : "other";
    }
    if (primary == "es" || primary == "it" || primary == "pt") {
        return integral && a == 1 ? "one" : millions ? "many" : "other";
    }
    return integral && a == 1 ? "one" : "other";
}

std::string Localization::plural(std::string_view key, double count, const Positional& positional,
                                 const Named& named) const {
    Named withCount = named;
    if (withCount.find("n") == withCount.end()) {
        withCount.emplace("n", countText(count));
    }
    std::string candidates[3];
    int candidateCount = 0;
    if (count == 0) {
        candidates[candidateCount++] = "zero";
    }
    candidates[candidateCount++] = pluralCategory(currentLanguage_, count);
    candidates[candidateCount++] = "other";
    for (int i = 0; i < candidateCount; ++i) {
        std::string formKey = std::string(key) + "#" + candidates[i];
        auto entry = strings_.find(formKey);
        const Texts* texts = entry != strings_.end() ? &entry->second : nullptr;
        if (textIn(texts, currentLanguage_) ||
            (!fallbackLanguage_.empty() && textIn(texts, fallbackLanguage_))) {
            return translate(formKey, positional, withCount);
        }
    }
    return translate(key, positional, withCount);
}

} // namespace quorlan::loc
