// The one process-wide table of console variables: lookup by case-insensitive name, setting from
// text with the read-only and cheat rules, variables made for scripts, values kept for names
// that have no variable yet, console lines, and the CVars.json settings file.
#pragma once

#include "core/CVar.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::cvar {

class CVarRegistry {
public:
    // Made on first use (by the first declared variable, during static initialisation) and
    // destroyed at exit after every declared variable.
    static CVarRegistry& instance();

    CVarRegistry(const CVarRegistry&) = delete;
    CVarRegistry& operator=(const CVarRegistry&) = delete;

    // Called by every variable's constructor and destructor. Adding applies and drops a value
    // that was kept for the variable's name.
    void add(CVarBase* var);
    void remove(CVarBase* var);

    // Case-insensitive, blanks around `name` ignored; the first registered of equal names.
    CVarBase* find(std::string_view name);
    // Every variable, sorted by lower-cased name. Pointers stay valid while their variables
    // live: declared ones until exit, script ones until releaseScriptVars.
    std::vector<CVarBase*> list();

    // Sets from text; `force` skips the read-only and cheat rules. False with a message for an
    // unknown name, a refused variable or a text the variable rejects.
    bool set(std::string_view name, std::string_view text, std::string* error = nullptr,
             bool force = false);

    // A variable owned by the registry: kind 0 bool, 1 integer (64-bit), 2 number (double),
    // 3 text, with the default read from `defaultText`. An existing variable of that name is
    // returned when its kind matches; null for another kind, an unknown kind or an empty name.
    CVarBase* registerScriptVar(std::string_view name, int kind, std::string_view defaultText,
                                std::string_view description, std::uint32_t flags);
    // Destroys the script variables; their saved, changed values are kept for a later
    // registration of the same name.
    void releaseScriptVars();

    void setCheatsAllowed(bool allowed) {
        cheatsAllowed_.store(allowed, std::memory_order_relaxed);
    }
    bool cheatsAllowed() const { return cheatsAllowed_.load(std::memory_order_relaxed); }

    // Moves on every add, remove and variable change.
    std::uint64_t changeCount() const { return changeCount_.load(std::memory_order_acquire); }

    // One console line about variables: "cvars [filter]", "reset <name>", "<name>" or
    // "<name> <value>". `handled` is false (and the text empty) when the line is about none.
    std::string help(std::string_view line, bool* handled = nullptr);

    // CVars.json. Reading never fails on bad content: invalid JSON applies nothing, rejected
    // values are skipped; only an unreadable file gives false.
    bool loadFile(const std::filesystem::path& path, std::string* error = nullptr);
    void applyJson(std::string_view text);
    // Saved variables away from their default, then kept values. Throws the JSON library's
    // error (a std::exception) when a text value is not valid UTF-8.
    std::string toJson();
    // Written in place. False with a message when the text cannot be built or written; the
    // file is untouched when the text cannot be built.
    bool saveFile(const std::filesystem::path& path, std::string* error = nullptr);

private:
    friend class CVarBase; // counts variable changes

    struct PendingValue {
        std::string name;
        std::string text;
    };

    CVarRegistry() = default;
    ~CVarRegistry();

    void noteChange() { changeCount_.fetch_add(1, std::memory_order_release); }

    // Recursive: a variable made by registerScriptVar adds itself from its constructor, and
    // listeners run from add and applyJson may look variables up.
    std::recursive_mutex mutex_; // guards vars_, owned_, pending_
    std::vector<CVarBase*> vars_;
    std::vector<std::unique_ptr<CVarBase>> owned_;
    std::vector<PendingValue> pending_;
    std::atomic<std::uint64_t> changeCount_{0};
    std::atomic<bool> cheatsAllowed_{true};
};

// "<name> = <value>  (<kind>[, por defecto <default>][, <min> a <max>][, <flags>])  <description>"
std::string describe(const CVarBase& var);

} // namespace quorlan::cvar
