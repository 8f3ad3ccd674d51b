#include "platform/ActionModifiers.h"

#include "tests/platform/InputTestSupport.h"

#include <gtest/gtest.h>

namespace quorlan::input {
namespace {

using T = ActionValueType;
using test::expectNear;

InputModifier deadZone(bool radial) {
    InputModifier m;
    m.kind = ModifierKind::DeadZone;
    m.deadZoneRadial = radial;
    return m;
}

InputModifier swizzle(SwizzleOrder order) {
    InputModifier m;
    m.kind = ModifierKind::Swizzle;
    m.swizzleOrder = order;
    return m;
}

TEST(ActionModifiers, EachKind) {
    InputModifier negateXZ;
    negateXZ.negateY = false;
    InputModifier scale;
    scale.kind = ModifierKind::Scale;
    scale.scale = {2, 0, -1};
    struct Case {
        const char* name;
        InputModifier modifier;
        core::Vec3 in;
        T type;
        core::Vec3 expected;
    };
    const Case cases[] = {
        {"dead zone at lower", deadZone(false), {0.2f, 0, 0}, T::Axis1D, {0, 0, 0}},
        {"dead zone midway", deadZone(false), {0.6f, 0, 0}, T::Axis1D, {0.5f, 0, 0}},
        {"dead zone at upper", deadZone(false), {1.0f, 0, 0}, T::Axis1D, {1, 0, 0}},
        {"dead zone negative", deadZone(false), {-0.6f, 0, 0}, T::Axis1D, {-0.5f, 0, 0}},
        {"dead zone beyond upper", deadZone(false), {3, 0, 0}, T::Axis1D, {1, 0, 0}},
        {"dead zone per axis", deadZone(false), {0.6f, 0.1f, 0}, T::Axis2D, {0.5f, 0, 0}},
        {"radial keeps direction", deadZone(true), {0.3f, 0.4f, 0}, T::Axis2D, {0.225f, 0.3f, 0}},
        {"radial zeroes tiny vectors", deadZone(true), {1e-7f, 0, 0}, T::Axis2D, {0, 0, 0}},
        {"swizzle YXZ", swizzle(SwizzleOrder::YXZ), {1, 2, 3}, T::Axis3D, {2, 1, 3}},
        {"swizzle ZYX", swizzle(SwizzleOrder::ZYX), {1, 2, 3}, T::Axis3D, {3, 2, 1}},
        {"swizzle XZY", swizzle(SwizzleOrder::XZY), {1, 2, 3}, T::Axis3D, {1, 3, 2}},
        {"swizzle YZX", swizzle(SwizzleOrder::YZX), {1, 2, 3}, T::Axis3D, {2, 3, 1}},
        {"swizzle ZXY", swizzle(SwizzleOrder::ZXY), {1, 2, 3}, T::Axis3D, {3, 1, 2}},
        {"swizzle masked to one axis", swizzle(SwizzleOrder::YXZ), {1, 2, 3}, T::Axis1D, {2, 0, 0}},
        {"negate all", InputModifier{}, {1, -2, 3}, T::Axis3D, {-1, 2, -3}},
        {"negate some", negateXZ, {1, -2, 3}, T::Axis3D, {-1, -2, -3}},
        {"scale", scale, {1, 2, 3}, T::Axis3D, {2, 0, -3}},
        {"masked to two axes", scale, {1, 2, 3}, T::Axis2D, {2, 0, 0}},
        {"bool keeps x", InputModifier{}, {1, 2, 3}, T::Bool, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        expectNear(applyModifier(c.modifier, c.in, c.type), c.expected, c.name);
    }
}

TEST(ActionModifiers, ListAppliesInOrderMaskingAfterEach) {
    // A key (1 in X) swizzled to Y and negated: backwards on a two-axis action.
    const std::vector<InputModifier> back = {swizzle(SwizzleOrder::YXZ), InputModifier{}};
    expectNear(applyModifiers(back, {1, 0, 0}, T::Axis2D), {0, -1, 0}, "to -y");
    // Masking between steps loses y before the swizzle can bring it back to x.
    const std::vector<InputModifier> twice = {swizzle(SwizzleOrder::YXZ),
                                              swizzle(SwizzleOrder::YXZ)};
    expectNear(applyModifiers(twice, {1, 0, 0}, T::Axis1D), {0, 0, 0}, "masked");
    EXPECT_FLOAT_EQ(valueMagnitude({2, 3, 6}), 7.0f);
}

} // namespace
} // namespace quorlan::input
