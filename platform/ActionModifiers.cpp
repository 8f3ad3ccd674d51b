// The four modifier kinds and value masking.
#include "platform/ActionModifiers.h"

#include <algorithm>
#include <cmath>

namespace quorlan::input {

core::Vec3 applyModifier(const InputModifier& modifier, const core::Vec3& value,
                         ActionValueType type) {
    core::Vec3 v = value;
    switch (modifier.kind) {
    case ModifierKind::Negate:
        v.x = modifier.negateX ? -v.x : v.x;
        v.y = modifier.negateY ? -v.y : v.y;
        v.z = modifier.negateZ ? -v.z : v.z;
        break;
    case ModifierKind::Swizzle:
        switch (modifier.swizzleOrder) {
        case SwizzleOrder::YXZ:
            v = {value.y, value.x, value.z};
            break;
        case SwizzleOrder::ZYX:
            v = {value.z, value.y, value.x};
            break;
        case SwizzleOrder::XZY:
            v = {value.x, value.z, value.y};
            break;
        case SwizzleOrder::YZX:
            v = {value.y, value.z, value.x};
            break;
        case SwizzleOrder::ZXY:
            v = {value.z, value.x, value.y};
            break;
        }
        break;
    case ModifierKind::DeadZone: {
        const float lower = modifier.deadZoneLower;
        const float range = std::max(1e-4f, modifier.deadZoneUpper - lower);
        auto ramp = [&](float magnitude) {
            return std::clamp((magnitude - lower) / range, 0.0f, 1.0f);
        };
        if (modifier.deadZoneRadial) {
            const float length = core::length(value);
            v = length <= 1e-6f ? core::Vec3{} : value * (ramp(length) / length);
        } else {
            auto axis = [&](float c) { return std::copysign(ramp(std::fabs(c)), c); };
            v = {axis(value.x), axis(value.y), axis(value.z)};
        }
        break;
    }
    case ModifierKind::Scale:
        v = {value.x * modifier.scale.x, value.y * modifier.scale.y, value.z * modifier.scale.z};
        break;
    }
    return maskToValueType(v, type);
}

core::Vec3 applyModifiers(const std::vector<InputModifier>& modifiers, core::Vec3 value,
                          ActionValueType type) {
    for (const InputModifier& modifier : modifiers) {
        value = applyModifier(modifier, value, type);
    }
    return value;
}

float valueMagnitude(const core::Vec3& value) {
    return core::length(value);
}

} // namespace quorlan::input
