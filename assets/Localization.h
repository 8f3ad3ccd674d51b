// The project's translated texts: its languages, one table of texts by key and language, the
// current language and who is told when it changes. The UI, the dialogue runner and the script
// API read texts through get/translate/plural; the rest serves the project's editing tools.
// Main thread only, like every reader of it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::loc {

struct Language {
    std::string code; // es, en, pt-BR ...
    std::string name; // shown to players: "Español"
};

// Receives the new language code.
using LanguageListener = std::function<void(const std::string&)>;
// Arguments of a text: positional ones fill {0}, {1} ...; named ones fill {name}.
using Positional = std::vector<std::string>;
using Named = std::map<std::string, std::string, std::less<>>;
// Texts of one key by language code, in byte order of the codes.
using Texts = std::map<std::string, std::string, std::less<>>;

class Localization {
public:
    // The process's one table, created on first use.
    static Localization& instance();

    Localization();

    // --- Lookup: the current language, then the fallback, then the default; the key itself when
    // none has a text. With arguments the found text (or key) is formatted.
    std::string get(std::string_view key) const;
    std::string translate(std::string_view key, const Positional& positional = {},
                          const Named& named = {}) const;
    // The form of `key` ("key#one", "key#other" ...) that fits `count` in the current language,
    // with {n} showing the count unless `named` holds "n" already.
    std::string plural(std::string_view key, double count, const Positional& positional = {},
                       const Named& named = {}) const;
    // "{0}" and "{name}" fields filled, "{{" and "}}" unescaped; unknown fields stay as written.
    static std::string format(std::string_view pattern, const Positional& positional = {},
                              const Named& named = {});
    bool has(std::string_view key) const;

    // --- Languages.
    const std::string& currentLanguage() const { return currentLanguage_; }
    const std::vector<Language>& languages() const { return languages_; }
    const std::string& defaultLanguage() const { return defaultLanguage_; }
    const std::string& fallbackLanguage() const { return fallbackLanguage_; }
    bool useSystemLanguage() const { return useSystemLanguage_; }
    // The code or its primary language must belong to a project language; listeners are told.
    bool setLanguage(std::string_view code);
    // The user's language as a primary code ("es"), "en" when the system does not say.
    static std::string systemLanguage();
    // pt-BR gives pt, zh_Hant zh, EN en.
    static std::string primaryLanguage(std::string_view code);
    int addLanguageListener(LanguageListener listener);
    void removeLanguageListener(int id);

    // --- Editing.
    bool hasLanguage(std::string_view code) const;
    void addLanguage(std::string_view code, std::string_view name);
    void removeLanguage(std::string_view code);
    void setText(std::string_view key, std::string_view code, std::string_view text);
    void removeKey(std::string_view key);
    void renameKey(std::string_view oldKey, std::string_view newKey);
    std::vector<std::string> missingKeys(std::string_view code) const;
    // Points into the table (valid until it changes); null when the key has no text there.
    const std::string* findText(std::string_view key, std::string_view code) const;
    bool hasText(std::string_view key, std::string_view code) const;
    const std::map<std::string, Texts, std::less<>>& strings() const { return strings_; }

    // --- Files: "settings.json" and "<code>.json" in the folder, and the CSV form.
    bool load(const std::filesystem::path& folder, std::string* error = nullptr);
    bool save(const std::filesystem::path& folder, std::string* error = nullptr) const;
    bool importCsv(std::string_view text, bool merge, std::string* error = nullptr);
    bool importCsvFile(const std::filesystem::path& file, bool merge, std::string* error = nullptr);
    std::string exportCsv() const;
    bool exportCsvFile(const std::filesystem::path& file, std::string* error = nullptr) const;

private:
    const std::string* textIn(const Texts* texts, std::string_view code) const;
    void resetTo(std::vector<Language> languages, std::string fallback);

    std::vector<Language> languages_;
    std::string defaultLanguage_ = "es";
    std::string fallbackLanguage_;
    bool useSystemLanguage_ = true;
    std::map<std::string, Texts, std::less<>> strings_;
    std::string currentLanguage_ = "es";
    int nextListenerId_ = 1;
    std::map<int, LanguageListener> listeners_;
};

// The plural category ("zero", "one", "two", "few", "many", "other") of `count` in a language.
std::string pluralCategory(std::string_view code, double count);

// The user's locale from LC_ALL, LC_MESSAGES or LANG in the form "pt-BR"; empty when none is
// set or it is "C" / "POSIX".
std::string systemLocaleName();

// File and CSV helpers of the localization files.
// The whole file without a leading UTF-8 signature; false when it cannot be opened.
bool readFileText(const std::filesystem::path& file, std::string& text);
// Creates the folders leading to `file`, then replaces it atomically.
bool writeFileViaTemp(const std::filesystem::path& file, std::string_view bytes);
// The text as one CSV cell: quoted when it holds ',', ';', '"', CR or LF.
std::string csvField(std::string_view text);
std::string trim(std::string_view text);

} // namespace quorlan::loc
