// The console variable registry: registration, lookup, setting with the read-only and cheat
// rules, script-owned variables, kept values and console lines. CVars.json is in CVarsJson.cpp.
#include "core/CVarRegistry.h"

#include "core/detail/CVarText.h"

#include <algorithm>

namespace quorlan::cvar {

CVarRegistry& CVarRegistry::instance() {
    // Made by the first variable that registers, so it outlives every declared variable
    // whatever order the translation units initialise in.
    static CVarRegistry registry;
    return registry;
}

CVarRegistry::~CVarRegistry() {
    std::lock_guard lock(mutex_);
    for (auto& var : owned_) {
        var.reset(); // removes itself from vars_
    }
    owned_.clear();
}

void CVarRegistry::add(CVarBase* var) {
    std::lock_guard lock(mutex_);
    vars_.push_back(var);
    auto pending = std::find_if(pending_.begin(), pending_.end(), [var](const PendingValue& p) {
        return detail::equalsNoCase(p.name, var->name());
    });
    if (pending != pending_.end()) {
        // Taken out before applying: a listener of the variable may reach back into the list.
        std::string text = std::move(pending->text);
        pending_.erase(pending);
        var->setFromText(text); // a rejected text is dropped
    }
    noteChange();
}

void CVarRegistry::remove(CVarBase* var) {
    std::lock_guard lock(mutex_);
    std::erase(vars_, var);
    noteChange();
}

CVarBase* CVarRegistry::find(std::string_view name) {
    std::string_view key = detail::trimView(name);
    std::lock_guard lock(mutex_);
    for (CVarBase* var : vars_) {
        if (detail::equalsNoCase(var->name(), key)) {
            return var;
        }
    }
    return nullptr;
}

std::vector<CVarBase*> CVarRegistry::list() {
    std::vector<CVarBase*> sorted;
    {
        std::lock_guard lock(mutex_);
        sorted = vars_;
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const CVarBase* a, const CVarBase* b) {
        return detail::lessNoCase(a->name(), b->name());
    });
    return sorted;
}

bool CVarRegistry::set(std::string_view name, std::string_view text, std::string* error,
                       bool force) {
    auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    // The registry lock is not held while the variable parses and notifies.
    CVarBase* var = find(name);
    if (!var) {
        return fail("no existe la variable '" + std::string(name) + "'");
    }
    if (!force) {
        if (var->flags() & CVarFlag::ReadOnly) {
            return fail(var->name() + " es de solo lectura");
        }
        if ((var->flags() & CVarFlag::Cheat) && !cheatsAllowed()) {
            return fail(var->name() + " es un truco (no permitido aqui)");
        }
    }
    return var->setFromText(text, error);
}

CVarBase* CVarRegistry::registerScriptVar(std::string_view name, int kind,
                                          std::string_view defaultText,
                                          std::string_view description, std::uint32_t flags) {
    std::string n = trim(name);
    if (n.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (CVarBase* existing = find(n)) {
        return static_cast<int>(existing->kind()) == kind ? existing : nullptr;
    }
    flags |= CVarFlag::ScriptCreated;
    std::string text(description);
    // The variable registers itself while it is built, so a kept value for its name applies at
    // once.
    std::unique_ptr<CVarBase> var;
    switch (kind) {
    case static_cast<int>(CVarKind::Bool): {
        bool value = false;
        parseBool(defaultText, value);
        var = std::make_unique<CVar<bool>>(n.c_str(), value, text.c_str(), flags);
        break;
    }
    case static_cast<int>(CVarKind::Int): {
        double parsed = 0.0;
        long long value = parseNumber(defaultText, parsed) ? detail::roundToLongLong(parsed) : 0;
        var = std::make_unique<CVar<long long>>(n.c_str(), value, text.c_str(), flags);
        break;
    }
    case static_cast<int>(CVarKind::Float): {
        double value = 0.0;
        if (!parseNumber(defaultText, value)) {
            value = 0.0;
        }
        var = std::make_unique<CVar<double>>(n.c_str(), value, text.c_str(), flags);
        break;
    }
    case static_cast<int>(CVarKind::Text):
        var = std::make_unique<CVar<std::string>>(n.c_str(), std::string(defaultText), text.c_str(),
                                                  flags);
        break;
    default:
        return nullptr;
    }
    owned_.push_back(std::move(var));
    return owned_.back().get();
}

void CVarRegistry::releaseScriptVars() {
    std::lock_guard lock(mutex_);
    for (const auto& var : owned_) {
        if ((var->flags() & CVarFlag::Saved) && !var->isDefault()) {
            pending_.push_back({var->name(), var->valueText()});
        }
    }
    for (auto& var : owned_) {
        var.reset(); // removes itself from vars_
    }
    owned_.clear();
}

std::string CVarRegistry::help(std::string_view line, bool* handled) {
    std::string_view t = detail::trimView(line);
    if (handled) {
        *handled = true;
    }
    std::size_t wordEnd = 0;
    while (wordEnd < t.size() && !detail::isBlank(t[wordEnd])) {
        ++wordEnd;
    }
    std::string_view word = t.substr(0, wordEnd);
    std::string_view remainder = t.substr(wordEnd);
    std::string_view rest = detail::trimView(remainder.substr(0, remainder.find('\n')));

    if (detail::equalsNoCase(word, "cvars")) {
        std::string filter = detail::toLowerAscii(rest);
        std::string out;
        std::size_t count = 0;
        for (CVarBase* var : list()) {
            if (!filter.empty() &&
                detail::toLowerAscii(var->name()).find(filter) == std::string::npos) {
                continue;
            }
            out += describe(*var);
            out += '\n';
            ++count;
        }
        return out + std::to_string(count) + " variables";
    }
    if (detail::equalsNoCase(word, "reset") && !rest.empty()) {
        CVarBase* var = find(rest);
        if (!var) {
            return "no existe la variable '" + std::string(rest) + "'";
        }
        var->reset(); // a console reset ignores the read-only and cheat rules
        return describe(*var);
    }
    CVarBase* var = find(word);
    if (!var) {
        if (handled) {
            *handled = false;
        }
        return {};
    }
    if (rest.empty()) {
        return describe(*var);
    }
    if (rest.size() > 1 && rest.front() == '"' && rest.back() == '"') {
        rest = rest.substr(1, rest.size() - 2);
    }
    std::string message;
    if (set(var->name(), rest, &message, false)) {
        return describe(*var);
    }
    return "error: " + message;
}

std::string describe(const CVarBase& var) {
    std::string out = var.name() + " = " + var.valueText() + "  (";
    switch (var.kind()) {
    case CVarKind::Bool:
        out += "bool";
        break;
    case CVarKind::Int:
        out += "int";
        break;
    case CVarKind::Float:
        out += "float";
        break;
    case CVarKind::Text:
        out += "texto";
        break;
    default:
        out += "?";
        break;
    }
    if (!var.isDefault()) {
        out += ", por defecto " + var.defaultText();
    }
    if (var.hasRange()) {
        bool integral = var.kind() == CVarKind::Int;
        out += ", " + formatNumber(var.min(), integral) + " a " + formatNumber(var.max(), integral);
    }
    constexpr std::pair<std::uint32_t, const char*> kFlagWords[] = {
        {CVarFlag::ReadOnly, ", solo lectura"},
        {CVarFlag::Saved, ", se guarda"},
        {CVarFlag::Cheat, ", truco"},
        {CVarFlag::NeedsRestart, ", al reiniciar"},
    };
    for (const auto& [bit, word] : kFlagWords) {
        if (var.flags() & bit) {
            out += word;
        }
    }
    out += ")";
    if (!var.description().empty()) {
        out += "  " + var.description();
    }
    return out;
}

} // namespace quorlan::cvar
