// CVars.json: the project's flat object of variable names to values, read once at start-up.
// Values for names without a variable are kept for later and written back with the rest.
#include "core/CVarRegistry.h"

#include "core/Json.h"
#include "core/detail/CVarText.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <system_error>

namespace quorlan::cvar {

bool CVarRegistry::loadFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "no se pudo abrir";
        }
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    applyJson(text.str());
    return true;
}

void CVarRegistry::applyJson(std::string_view text) {
    // A bad file applies nothing rather than part of itself.
    std::optional<core::json::Json> doc = core::json::parse(text);
    if (!doc || !doc->is_object()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // The parsed object is sorted by key bytes and holds the last of duplicate keys.
    for (auto member = doc->begin(); member != doc->end(); ++member) {
        const std::string& key = member.key();
        std::string value =
            member->is_string() ? member->get<std::string>() : core::json::dump(*member);
        if (CVarBase* var = find(key)) {
            // The file may set read-only and cheat variables; a rejected value is skipped.
            var->setFromText(value);
            continue;
        }
        std::erase_if(pending_,
                      [&key](const PendingValue& p) { return detail::equalsNoCase(p.name, key); });
        pending_.push_back({key, std::move(value)});
    }
}

std::string CVarRegistry::toJson() {
    using Json = core::json::Json;
    std::lock_guard lock(mutex_);
    Json doc = Json::object();
    for (CVarBase* var : list()) {
        if (!(var->flags() & CVarFlag::Saved) || var->isDefault()) {
            continue;
        }
        std::string text = var->valueText();
        double number = 0.0;
        switch (var->kind()) {
        case CVarKind::Bool:
            doc[var->name()] = text == "true";
            break;
        case CVarKind::Int:
            parseNumber(text, number);
            doc[var->name()] = detail::roundToLongLong(number);
            break;
        case CVarKind::Float:
            parseNumber(text, number);
            doc[var->name()] = number;
            break;
        default:
            doc[var->name()] = std::move(text);
            break;
        }
    }
    for (const PendingValue& pending : pending_) {
        if (!doc.contains(pending.name)) {
            doc[pending.name] = pending.text;
        }
    }
    // Strict: a text that is not UTF-8 must not be saved altered.
    return doc.dump(2, ' ', false, Json::error_handler_t::strict);
}

bool CVarRegistry::saveFile(const std::filesystem::path& path, std::string* error) {
    auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // Built before the file is touched, so a value that cannot be written leaves it as it was.
    std::string text;
    try {
        text = toJson();
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("no se pudo escribir: ") + e.what());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return fail("no se pudo escribir");
    }
    out << text << '\n';
    out.close(); // a full disk shows up only when the buffer is flushed
    if (out.fail()) {
        return fail("no se pudo escribir");
    }
    return true;
}

} // namespace quorlan::cvar
