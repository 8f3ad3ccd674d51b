// Shaping an action value: masking it to the action's value type and applying one modifier.
// Values are three floats; one-dimensional and digital values use x.
#pragma once

#include "core/Math.h"
#include "platform/InputActionSet.h"

namespace quorlan::input {

// Keeps x for Bool and Axis1D, x and y for Axis2D, all three for Axis3D; the rest become 0.
// Inline: every mapping of every frame goes through it.
inline core::Vec3 maskToValueType(const core::Vec3& value, ActionValueType type) {
    switch (type) {
    case ActionValueType::Axis2D:
        return {value.x, value.y, 0};
    case ActionValueType::Axis3D:
        return value;
    default:
        return {value.x, 0, 0};
    }
}

// The modified value, masked to `type`.
core::Vec3 applyModifier(const InputModifier& modifier, const core::Vec3& value,
                         ActionValueType type);

// The modifiers in list order, masking after each one.
core::Vec3 applyModifiers(const std::vector<InputModifier>& modifiers, core::Vec3 value,
                          ActionValueType type);

// The length of an action value.
float valueMagnitude(const core::Vec3& value);

} // namespace quorlan::input
