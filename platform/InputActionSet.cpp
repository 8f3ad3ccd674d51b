// Building and searching an action set, and the display texts of its enumerations.
#include "platform/InputActionSet.h"

#include "platform/detail/AsciiText.h"

#include <array>

namespace quorlan::input {
namespace {

using platform::detail::equalsIgnoringCase;

template <typename Enum, std::size_t N>
std::string_view textOf(Enum value, const std::array<std::string_view, N>& texts,
                        std::string_view outside) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? texts[index] : outside;
}

// Const or not, as the list is.
template <typename Entries> auto findByName(Entries& entries, std::string_view name) {
    decltype(&entries.front()) found = nullptr;
    for (auto& entry : entries) {
        if (equalsIgnoringCase(entry.name, name)) {
            found = &entry;
            break;
        }
    }
    return found;
}

} // namespace

void MappingContext::addMapping(std::string action, std::string key,
                                std::vector<InputModifier> modifiers) {
    ActionMapping mapping;
    mapping.action = std::move(action);
    mapping.key = std::move(key);
    mapping.modifiers = std::move(modifiers);
    mappings.push_back(std::move(mapping));
}

void InputActionSet::addAction(std::string name, ActionValueType valueType,
                               std::string description) {
    InputAction action;
    action.name = std::move(name);
    action.valueType = valueType;
    action.description = std::move(description);
    actions.push_back(std::move(action));
}

const InputAction* InputActionSet::findAction(std::string_view name) const {
    return findByName(actions, name);
}

const MappingContext* InputActionSet::findContext(std::string_view name) const {
    return findByName(contexts, name);
}

MappingContext* InputActionSet::findContext(std::string_view name) {
    return findByName(contexts, name);
}

std::string_view valueTypeLabel(ActionValueType type) {
    static constexpr std::array<std::string_view, 4> kTexts = {"Bool (digital)", "Axis1D (float)",
                                                               "Axis2D (Vec2)", "Axis3D (Vec3)"};
    return textOf(type, kTexts, "Bool");
}

std::string_view valueTypeName(ActionValueType type) {
    static constexpr std::array<std::string_view, 4> kTexts = {"bool", "axis1d", "axis2d",
                                                               "axis3d"};
    return textOf(type, kTexts, "bool");
}

std::string_view modifierKindLabel(ModifierKind kind) {
    static constexpr std::array<std::string_view, 4> kTexts = {"Negate", "Swizzle", "Dead Zone",
                                                               "Scale"};
    return textOf(kind, kTexts, "?");
}

std::string_view triggerKindLabel(TriggerKind kind) {
    static constexpr std::array<std::string_view, 8> kTexts = {
        "Down", "Pressed", "Released", "Hold", "Hold And Release", "Tap", "Pulse", "Chord"};
    return textOf(kind, kTexts, "?");
}

std::string_view swizzleOrderName(SwizzleOrder order) {
    static constexpr std::array<std::string_view, 5> kTexts = {"YXZ", "ZYX", "XZY", "YZX", "ZXY"};
    return textOf(order, kTexts, "YXZ");
}

std::string_view actionPhaseName(ActionPhase phase) {
    static constexpr std::array<std::string_view, 3> kTexts = {"none", "ongoing", "triggered"};
    return textOf(phase, kTexts, "none");
}

} // namespace quorlan::input
