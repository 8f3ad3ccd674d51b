// What the keyframe system needs of the property path visitors beyond the public functions:
// binding channels to offsets, telling a component which fields were written behind its back, and
// writing by path with buffers that stay allocated between frames. Also the write conversions,
// which direct writes by offset share with writes by path.
#pragma once

#include "anim/PropertyPaths.h"
#include "ecs/EntityId.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace quorlan::ecs {
class World;
struct ComponentInfo;
} // namespace quorlan::ecs

namespace quorlan::anim::detail {

// The text stacks of a walk through a description, kept between visits so that a steady frame
// allocates nothing.
struct PathBuffers {
    // Every enclosing key followed by "/".
    std::string keys;
    // Every enclosing label followed by " / "; only filled when labels are asked for.
    std::string labels;
    // Lengths of both texts before each push.
    std::vector<std::uint32_t> keyMarks;
    std::vector<std::uint32_t> labelMarks;
};

// Reusable lists for writeByPath.
struct PathWriteScratch {
    PathBuffers path;
    std::vector<PropertyAccess> accesses;
};

// Runs the component's visit hook with a binding visitor; each request gets its status and, for
// Direct, its offset inside [component, component + size).
void bindProperties(ecs::World& world, ecs::EntityId entity, const ecs::ComponentInfo& info,
                    std::span<BindRequest> requests, const void* component, std::uint64_t size,
                    PathBuffers& buffers);
// Runs the visit hook with a visitor that reports exactly the fields stored at the written
// addresses as changed, so the component's own reaction to a change runs. Arrays are not
// entered.
bool markWrittenFields(ecs::World& world, ecs::EntityId entity, const ecs::ComponentInfo& info,
                       std::span<const void* const> written);
// writeAnimatedProperties for a component already found.
bool writeByPath(ecs::World& world, ecs::EntityId entity, const ecs::ComponentInfo& info,
                 std::span<const PropertyWrite> writes, PathWriteScratch& scratch);

// Write conversions from a channel value to a field.

// Clamped to the hint when it has a range; a not-a-number stays one.
inline float floatFieldValue(float value, float min, float max) {
    if (max > min) {
        if (value < min) {
            return min;
        }
        if (value > max) {
            return max;
        }
    }
    return value;
}

// Rounded half away from zero. Converting a float beyond the int range is undefined, so such
// values saturate and a not-a-number gives 0.
inline std::int32_t roundToInt32(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    float rounded = std::round(value);
    // 2^31 is exact as a float; every float below it (and at or above -2^31) converts.
    if (rounded >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded < -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

inline std::int32_t intFieldValue(float value, std::int32_t min, std::int32_t max) {
    std::int32_t v = roundToInt32(value);
    if (max > min) {
        v = v < min ? min : (v > max ? max : v);
    }
    return v;
}

inline std::int32_t enumFieldValue(float value, std::int32_t lastOption) {
    std::int32_t v = roundToInt32(value);
    return v < 0 ? 0 : (v > lastOption ? lastOption : v);
}

// A not-a-number counts as different.
inline bool floatsDiffer(float a, float b) {
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace quorlan::anim::detail
