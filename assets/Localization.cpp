#include "assets/Localization.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quorlan::loc {

Localization& Localization::instance() {
    static Localization table; // thread-safe first use
    return table;
}

Localization::Localization() = default;

const std::string* Localization::textIn(const Texts* texts, std::string_view code) const {
    if (!texts) {
        return nullptr;
    }
    auto it = texts->find(code);
    return it != texts->end() && !it->second.empty() ? &it->second : nullptr;
}

std::string Localization::get(std::string_view key) const {
    return translate(key);
}

std::string Localization::translate(std::string_view key, const Positional& positional,
                                    const Named& named) const {
    auto entry = strings_.find(key);
    const Texts* texts = entry != strings_.end() ? &entry->second : nullptr;
    const std::string* found = textIn(texts, currentLanguage_);
    if (!found && !fallbackLanguage_.empty()) {
        found = textIn(texts, fallbackLanguage_);
    }
    if (!found && currentLanguage_ != defaultLanguage_) {
        found = textIn(texts, defaultLanguage_);
    }
    const std::string_view text = found ? std::string_view(*found) : key;
    if (positional.empty() && named.empty()) {
        return std::string(text);
    }
    return format(text, positional, named);
}

std::string Localization::format(std::string_view pattern, const Positional& positional,
                                 const Named& named) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '}') {
            out.push_back('}');
            i += i + 1 < pattern.size() && pattern[i + 1] == '}' ? 2 : 1;
            continue;
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        const std::size_t close = pattern.find('}', i + 1);
        if (close == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        const std::string_view name = pattern.substr(i + 1, close - i - 1);
        const std::string* value = nullptr;
        const bool digits = !name.empty() && std::all_of(name.begin(), name.end(), [](char d) {
            return d >= '0' && d <= '9';
        });
        if (digits) {
            // Saturates: an index past any list simply finds no argument.
            std::uint64_t index = 0;
            for (char d : name) {
                index = std::min<std::uint64_t>(index * 10 + static_cast<unsigned>(d - '0'),
                                                0xFFFFFFFFull);
            }
            if (index < positional.size()) {
                value = &positional[static_cast<std::size_t>(index)];
            }
        } else if (auto it = named.find(name); it != named.end()) {
            value = &it->second;
        }
        if (value) {
            out += *value;
        } else {
            out.append(pattern.substr(i, close - i + 1));
        }
        i = close + 1;
    }
    return out;
}

bool Localization::has(std::string_view key) const {
    return strings_.find(key) != strings_.end();
}

std::string Localization::primaryLanguage(std::string_view code) {
    const std::size_t cut = code.find_first_of("-_.@");
    std::string primary(code.substr(0, cut));
    for (char& c : primary) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return primary;
}

std::string systemLocaleName() {
    std::string_view value;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* set = std::getenv(name);
        if (set && *set) {
            value = set;
            break;
        }
    }
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") {
        return {};
    }
    std::string name(value);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::string Localization::systemLanguage() {
    std::string name = systemLocaleName();
    if (name.empty()) {
        return "en";
    }
    for (char& c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            c = '?';
        }
    }
    return primaryLanguage(name);
}

bool Localization::setLanguage(std::string_view code) {
    const Language* chosen = nullptr;
    for (const Language& language : languages_) {
        if (language.code == code) {
            chosen = &language;
            break;
        }
    }
    if (!chosen) {
        const std::string primary = primaryLanguage(code);
        for (const Language& language : languages_) {
            if (primaryLanguage(language.code) == primary) {
                chosen = &language;
                break;
            }
        }
    }
    if (!chosen) {
        return false;
    }
    if (chosen->code == currentLanguage_) {
        return true;
    }
    currentLanguage_ = chosen->code;
    // A copy: listeners may add or remove listeners, or change the language again.
    const std::map<int, LanguageListener> listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        if (listener) {
            const std::string now = currentLanguage_;
            listener(now);
        }
    }
    return true;
}

int Localization::addLanguageListener(LanguageListener listener) {
    const int id = nextListenerId_++;
    listeners_[id] = std::move(listener);
    return id;
}

void Localization::removeLanguageListener(int id) {
    listeners_.erase(id);
}

bool Localization::hasLanguage(std::string_view code) const {
    return std::any_of(languages_.begin(), languages_.end(),
                       [&](const Language& language) { return language.code == code; });
}

void Localization::addLanguage(std::string_view code, std::string_view name) {
    if (code.empty() || hasLanguage(code)) {
        return;
    }
    languages_.push_back(Language{std::string(code), std::string(name.empty() ? code : name)});
}

void Localization::removeLanguage(std::string_view code) {
    const std::string removed(code); // `code` may point into a record erased below
    std::erase_if(languages_, [&](const Language& language) { return language.code == removed; });
    for (auto& [key, texts] : strings_) {
        texts.erase(removed);
    }
    if (currentLanguage_ == removed) {
        currentLanguage_ = languages_.empty() ? defaultLanguage_ : languages_.front().code;
    }
    if (defaultLanguage_ == removed && !languages_.empty()) {
        defaultLanguage_ = languages_.front().code;
    }
    if (fallbackLanguage_ == removed) {
        fallbackLanguage_.clear();
    }
}

void Localization::setText(std::string_view key, std::string_view code, std::string_view text) {
    if (key.empty()) {
        return;
    }
    auto entry = strings_.find(key);
    if (entry == strings_.end()) {
        entry = strings_.emplace(std::string(key), Texts{}).first;
    }
    if (text.empty()) {
        if (auto it = entry->second.find(code); it != entry->second.end()) {
            entry->second.erase(it);
        }
        return;
    }
    entry->second.insert_or_assign(std::string(code), std::string(text));
}

void Localization::removeKey(std::string_view key) {
    if (auto it = strings_.find(key); it != strings_.end()) {
        strings_.erase(it);
    }
}

void Localization::renameKey(std::string_view oldKey, std::string_view newKey) {
    if (newKey.empty() || newKey == oldKey) {
        return;
    }
    auto old = strings_.find(oldKey);
    if (old == strings_.end()) {
        return;
    }
    Texts moved = std::move(old->second);
    strings_.erase(old);
    auto target = strings_.find(newKey);
    if (target == strings_.end()) {
        target = strings_.emplace(std::string(newKey), Texts{}).first;
    }
    for (auto& [code, text] : moved) {
        target->second.insert_or_assign(code, std::move(text));
    }
}

std::vector<std::string> Localization::missingKeys(std::string_view code) const {
    std::vector<std::string> keys;
    for (const auto& [key, texts] : strings_) {
        if (!textIn(&texts, code)) {
            keys.push_back(key);
        }
    }
    return keys;
}

const std::string* Localization::findText(std::string_view key, std::string_view code) const {
    auto entry = strings_.find(key);
    return entry != strings_.end() ? textIn(&entry->second, code) : nullptr;
}

bool Localization::hasText(std::string_view key, std::string_view code) const {
    return findText(key, code) != nullptr;
}

} // namespace quorlan::loc
