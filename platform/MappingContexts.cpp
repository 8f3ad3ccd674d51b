// Which mapping contexts take part in a frame and in which order, and the player's rebindings:
// they change the working set only, and are kept as a list that survives a reinstall of the set
// and is stored as a short JSON text in the player's preferences.
#include "platform/InputActions.h"

#include "platform/detail/AsciiText.h"
#include "platform/detail/TypedJsonReads.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorlan::input {
namespace {

using core::json::Json;
using platform::detail::equalsIgnoringCase;

} // namespace

bool InputActions::addMappingContext(std::string_view name, std::int32_t priority) {
    const MappingContext* context = activeSet_.findContext(name);
    if (context == nullptr) {
        return false;
    }
    removeMappingContext(name);
    activeContexts_.push_back({context->name, priority, nextSequence_++});
    return true;
}

bool InputActions::addMappingContext(std::string_view name) {
    const MappingContext* context = activeSet_.findContext(name);
    return context != nullptr && addMappingContext(name, context->priority);
}

void InputActions::removeMappingContext(std::string_view name) {
    std::erase_if(activeContexts_, [&](const ActiveContext& active) {
        return equalsIgnoringCase(active.name, name);
    });
}

bool InputActions::hasMappingContext(std::string_view name) const {
    return std::any_of(
        activeContexts_.begin(), activeContexts_.end(),
        [&](const ActiveContext& active) { return equalsIgnoringCase(active.name, name); });
}

void InputActions::clearMappingContexts() {
    activeContexts_.clear();
}

std::vector<std::string> InputActions::mappingContexts() const {
    std::vector<std::string> names;
    for (ActiveContext& active : sortedContexts()) {
        names.push_back(std::move(active.name));
    }
    return names;
}

void InputActions::resetForPlay() {
    activeContexts_.clear();
    for (const MappingContext& context : activeSet_.contexts) {
        if (context.activeAtStart) {
            activeContexts_.push_back({context.name, context.priority, nextSequence_++});
        }
    }
    actionStates_.assign(activeSet_.actions.size(), ActionState{});
}

std::vector<Binding> InputActions::bindingsOf(std::string_view action) const {
    std::vector<Binding> bindings;
    for (const MappingContext& context : activeSet_.contexts) {
        for (const ActionMapping& mapping : context.mappings) {
            if (equalsIgnoringCase(mapping.action, action)) {
                bindings.push_back({context.name, mapping.key});
            }
        }
    }
    return bindings;
}

bool InputActions::rebindKey(std::string_view context, std::string_view action, std::int32_t index,
                             std::string_view key) {
    MappingContext* target = activeSet_.findContext(context);
    if (target == nullptr || index < 0) {
        return false;
    }
    // Only the new key must name a control; the old one plays no part.
    if (resolveControl(key).kind == ControlKind::None) {
        return false;
    }
    ActionMapping* mapping = nullptr;
    std::int32_t seen = 0;
    for (ActionMapping& candidate : target->mappings) {
        if (equalsIgnoringCase(candidate.action, action) && seen++ == index) {
            mapping = &candidate;
            break;
        }
    }
    if (mapping == nullptr || !mapping->playerMappable) {
        return false;
    }
    mapping->key = std::string(key);
    std::erase_if(savedRebinds_, [&](const SavedRebind& saved) {
        return equalsIgnoringCase(saved.context, context) &&
               equalsIgnoringCase(saved.action, action) && saved.index == index;
    });
    savedRebinds_.push_back({target->name, mapping->action, index, std::string(key)});
    rebuild();
    return true;
}

std::string InputActions::saveBindings() const {
    Json list = Json::array();
    for (const SavedRebind& saved : savedRebinds_) {
        list.push_back({{"action", saved.action},
                        {"context", saved.context},
                        {"index", saved.index},
                        {"key", saved.key}});
    }
    return core::json::dump(list);
}

void InputActions::loadBindings(std::string_view text) {
    const std::optional<Json> root = core::json::parse(text);
    if (!root || !root->is_array()) {
        return;
    }
    using namespace platform::detail;
    try {
        for (const Json& element : *root) {
            if (!element.is_object()) {
                continue;
            }
            const std::string key = readText(element, "key", "");
            const std::int32_t index = readInteger(element, "index", 0);
            const std::string action = readText(element, "action", "");
            const std::string context = readText(element, "context", "");
            rebindKey(context, action, index, key); // one that no longer applies is dropped
        }
    } catch (const JsonTypeError&) {
        // A malformed element ends the loading; what came before it stays applied.
    }
}

void InputActions::resetBindings() {
    savedRebinds_.clear();
    activeSet_ = projectSet_;
    rebuild();
}

} // namespace quorlan::input
