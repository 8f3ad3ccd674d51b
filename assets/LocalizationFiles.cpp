// The localization folder ("settings.json" and one "<code>.json" per language) and the CSV form
// of the whole table that spreadsheet tools exchange.
#include "assets/AssetPaths.h"
#include "assets/Localization.h"
#include "assets/Project.h"
#include "core/Json.h"
#include "core/TextFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <system_error>

namespace quorlan::loc {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

// A language code names its file; one that could leave the folder has none.
std::optional<fs::path> languageFile(const fs::path& folder, const std::string& code) {
    if (project::safePathComponent(code + ".json") != code + ".json") {
        return std::nullopt;
    }
    return folder / assets::pathFromUtf8(code + ".json");
}

std::optional<Json> parseObject(const std::string& text) {
    std::optional<Json> value = core::json::parse(text);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

bool isTextOrAbsent(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_string();
}

// Members present with a type the file cannot mean make the whole file invalid.
bool settingsTypesValid(const Json& settings) {
    if (!isTextOrAbsent(settings, "default") || !isTextOrAbsent(settings, "fallback")) {
        return false;
    }
    if (auto flag = settings.find("use_system_language");
        flag != settings.end() && !flag->is_boolean()) {
        return false;
    }
    if (auto list = settings.find("languages"); list != settings.end() && list->is_array()) {
        for (const Json& element : *list) {
            if (element.is_object() &&
                (!isTextOrAbsent(element, "code") || !isTextOrAbsent(element, "name"))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void Localization::resetTo(std::vector<Language> languages, std::string fallback) {
    languages_ = std::move(languages);
    defaultLanguage_ = "es";
    fallbackLanguage_ = std::move(fallback);
    useSystemLanguage_ = true;
    strings_.clear();
    currentLanguage_ = defaultLanguage_;
}

bool Localization::load(const fs::path& folder, std::string* error) {
    const std::vector<Language> spanishEnglish = {{"es", "Español"}, {"en", "English"}};
    resetTo({}, {});
    std::string text;
    if (!readFileText(folder / "settings.json", text)) {
        resetTo(spanishEnglish, "en");
        return true;
    }
    std::optional<Json> settings = parseObject(text);
    if (!settings || !settingsTypesValid(*settings)) {
        setError(error, "settings.json no es JSON valido");
        resetTo(spanishEnglish, {});
        return false;
    }
    if (auto list = settings->find("languages"); list != settings->end() && list->is_array()) {
        for (const Json& element : *list) {
            Language language;
            if (element.is_string()) {
                language.code = language.name = element.get<std::string>();
            } else if (element.is_object()) {
                language.code = element.value("code", std::string());
                language.name = element.value("name", language.code);
            } else {
                continue;
            }
            if (!language.code.empty() && !hasLanguage(language.code)) {
                languages_.push_back(std::move(language));
            }
        }
    }
    defaultLanguage_ =
        settings->value("default", languages_.empty() ? std::string("es") : languages_[0].code);
    fallbackLanguage_ = settings->value("fallback", std::string());
    useSystemLanguage_ = settings->value("use_system_language", true);
    if (languages_.empty()) {
        languages_.push_back(Language{defaultLanguage_, defaultLanguage_});
    }

    bool ok = true;
    for (const Language& language : languages_) {
        std::optional<fs::path> file = languageFile(folder, language.code);
        if (!file || !readFileText(*file, text)) {
            continue;
        }
        std::optional<Json> document = parseObject(text);
        if (!document) {
            setError(error, language.code + ".json no es JSON valido");
            ok = false;
            continue;
        }
        auto inner = document->find("strings");
        const Json& table = inner != document->end() ? *inner : *document;
        if (!table.is_object()) {
            continue;
        }
        // Objects keep their members in byte order, so a flat "apple#one" comes after the
        // object "apple" and wins.
        for (const auto& [name, value] : table.items()) {
            if (name == "name" || name == "language") {
                continue;
            }
            if (value.is_string()) {
                strings_[name].insert_or_assign(language.code, value.get<std::string>());
            } else if (value.is_object()) {
                for (const auto& [form, formText] : value.items()) {
                    if (formText.is_string()) {
                        strings_[name + "#" + form].insert_or_assign(language.code,
                                                                     formText.get<std::string>());
                    }
                }
            }
        }
    }

    std::string chosen = defaultLanguage_;
    if (useSystemLanguage_) {
        const std::string system = systemLanguage();
        for (const Language& language : languages_) {
            if (language.code == system || primaryLanguage(language.code) == system) {
                chosen = language.code;
                break;
            }
        }
    }
    currentLanguage_ = hasLanguage(chosen) ? chosen : languages_.front().code;
    return ok;
}

bool Localization::save(const fs::path& folder, std::string* error) const {
    Json list = Json::array();
    for (const Language& language : languages_) {
        Json entry = Json::object();
        entry["code"] = language.code;
        entry["name"] = language.name;
        list.push_back(std::move(entry));
    }
    Json settings = Json::object();
    settings["default"] = defaultLanguage_;
    settings["fallback"] = fallbackLanguage_;
    settings["languages"] = std::move(list);
    settings["use_system_language"] = useSystemLanguage_;
    const fs::path settingsFile = folder / "settings.json";
    bool written = false;
    try {
        written = writeFileViaTemp(settingsFile,
                                   settings.dump(2, ' ', false, Json::error_handler_t::strict));
    } catch (const Json::exception&) {
        written = false; // a code or name that is not UTF-8
    }
    if (!written) {
        setError(error, "no se pudo escribir " + settingsFile.string());
        return false;
    }
    for (const Language& language : languages_) {
        Json texts = Json::object();
        for (const auto& [key, byCode] : strings_) {
            if (auto it = byCode.find(language.code); it != byCode.end()) {
                texts[key] = it->second;
            }
        }
        Json document = Json::object();
        document["language"] = language.code;
        document["name"] = language.name;
        document["strings"] = std::move(texts);
        std::optional<fs::path> file = languageFile(folder, language.code);
        if (!file || !writeFileViaTemp(*file, core::json::dump(document, 2))) {
            setError(error, "no se pudo escribir " + language.code + ".json");
            return false;
        }
    }
    return true;
}

bool Localization::importCsv(std::string_view text, bool merge, std::string* error) {
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    const auto semicolons = std::count(firstLine.begin(), firstLine.end(), ';');
    const auto commas = std::count(firstLine.begin(), firstLine.end(), ',');
    const char separator = semicolons > commas ? ';' : ',';

    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    bool seen = false; // anything but carriage returns in the row so far
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                cell.push_back(c);
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                cell.push_back('"');
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            // Anywhere in a cell, not only at its start: a"b,c"d is the one cell ab,cd.
            quoted = true;
            seen = true;
        } else if (c == separator) {
            row.push_back(std::move(cell));
            cell.clear();
            seen = true;
        } else if (c == '\n') {
            if (seen) {
                row.push_back(std::move(cell));
                rows.push_back(std::move(row));
            }
            row.clear();
            cell.clear();
            seen = false;
        } else if (c != '\r') {
            cell.push_back(c);
            seen = true;
        }
    }
    if (seen) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    if (rows.empty() || rows.front().size() < 2) {
        setError(error, "el CSV necesita una cabecera: key,es,en,...");
        return false;
    }

    std::vector<std::string> codes;
    for (const std::string& header : rows.front()) {
        codes.push_back(trim(header));
    }
    for (std::size_t column = 1; column < codes.size(); ++column) {
        if (!codes[column].empty() && !hasLanguage(codes[column])) {
            addLanguage(codes[column], codes[column]);
        }
    }
    if (!merge) {
        strings_.clear();
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& cells = rows[r];
        if (cells.empty()) {
            continue;
        }
        const std::string key = trim(cells.front());
        if (key.empty() || key.front() == '#') {
            continue;
        }
        Texts& texts = strings_[key];
        for (std::size_t column = 1; column < cells.size() && column < codes.size(); ++column) {
            const std::string& code = codes[column];
            if (code.empty()) {
                continue;
            }
            if (cells[column].empty()) {
                if (auto it = texts.find(code); it != texts.end()) {
                    texts.erase(it);
                }
            } else {
                texts.insert_or_assign(code, cells[column]);
            }
        }
    }
    return true;
}

bool Localization::importCsvFile(const fs::path& file, bool merge, std::string* error) {
    std::string text;
    if (!readFileText(file, text)) {
        setError(error, "no se pudo leer el archivo");
        return false;
    }
    return importCsv(text, merge, error);
}

std::string Localization::exportCsv() const {
    std::string out = "key";
    for (const Language& language : languages_) {
        out += ',';
        out += csvField(language.code);
    }
    out += '\n';
    for (const auto& [key, texts] : strings_) {
        out += csvField(key);
        for (const Language& language : languages_) {
            out += ',';
            if (auto it = texts.find(language.code); it != texts.end()) {
                out += csvField(it->second);
            }
        }
        out += '\n';
    }
    return out;
}

bool Localization::exportCsvFile(const fs::path& file, std::string* error) const {
    if (!writeFileViaTemp(file, "\xEF\xBB\xBF" + exportCsv())) {
        setError(error, "no se pudo escribir el archivo");
        return false;
    }
    return true;
}

bool readFileText(const fs::path& file, std::string& text) {
    std::optional<std::string> bytes = core::readWholeFile(file);
    if (!bytes) {
        return false;
    }
    if (bytes->size() >= 3 && bytes->compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes->erase(0, 3);
    }
    text = std::move(*bytes);
    return true;
}

bool writeFileViaTemp(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
    }
    // A rename replaces the old file in one step: it is never deleted first, so a failure
    // leaves it as it was.
    return core::writeFileAtomically(file, bytes);
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",;\"\n\r") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace quorlan::loc
