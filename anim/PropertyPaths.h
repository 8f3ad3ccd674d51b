// Animated property paths: the numbers of any registered component, named by a path through its
// field description and a channel. Fields are found only through the component's visit hook, so
// whatever a component describes (groups, arrays, temporaries it stores back) can be listed, read
// and written without a second description.
//
// A path is the key of each enclosing group label, array key and element index followed by "/",
// then the field's key: "position", "Limits/speed", "points/3/weight".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::ecs {
class World;
struct Entity;
} // namespace quorlan::ecs

namespace quorlan::anim {

// The kinds of fields a channel value (a float) can drive; strings, assets, entity references
// and layer masks cannot be animated.
enum class PropertyKind : std::int32_t {
    Float = 0,
    Int = 1,
    Bool = 2,
    Enum = 3,
    Vec2 = 4,
    Vec3 = 5
};

struct AnimatableProperty {
    std::string path;
    // The enclosing labels, each followed by " / ", then the field's label.
    std::string label;
    PropertyKind kind = PropertyKind::Float;
    // 1, 2 or 3.
    std::int32_t channels = 1;
};

// One read or write of one channel by path.
struct PropertyAccess {
    // Kept alive by the caller for the visit.
    std::string_view path;
    std::int32_t channel = 0;
    // Input when writing, output when reading.
    float value = 0;
    // Output: the channel count of the field found, 0 when none had the path.
    std::int32_t channels = 0;
};

// One entry of a write by path.
struct PropertyWrite {
    std::string_view path;
    std::int32_t channel = 0;
    float value = 0;
};

enum class BindStatus : std::int32_t {
    NotFound = 0,
    // Inside the component's own storage: `offset` is valid.
    Direct = 1,
    // The field exists but lives elsewhere (a temporary the visit stores back, or memory the
    // component owns): reachable by path only.
    Indirect = 2,
    BadChannel = 3,
};

// Where a channel lives, for writing it later without a visit.
struct BindRequest {
    std::string_view path;
    std::int32_t channel = 0;
    BindStatus status = BindStatus::NotFound;
    // Bytes from the start of the component to the channel's float, int or bool.
    std::int32_t offset = 0;
    PropertyKind kind = PropertyKind::Float;
    // The range of a Float field's hint.
    float floatMin = 0;
    float floatMax = 0;
    // The range of an Int field; 0 and the last option for an Enum.
    std::int32_t intMin = 0;
    std::int32_t intMax = 0;
};

// The animatable fields of the entity's component, in description order; empty when the handle
// is not valid, the name not registered or the component missing.
std::vector<AnimatableProperty> listAnimatableProperties(ecs::World& world, ecs::Entity entity,
                                                         std::string_view component);
// Reads (write false) or writes every request in one visit; several requests may address
// channels of one field. True when some field changed; false when the component is missing.
bool accessAnimatedProperties(ecs::World& world, ecs::Entity entity, std::string_view component,
                              std::span<PropertyAccess> requests, bool write);
// True, with the value in `out`, when the path names a field that has the channel; otherwise
// `out` is left alone.
bool readAnimatedProperty(ecs::World& world, ecs::Entity entity, std::string_view component,
                          std::string_view path, std::int32_t channel, float& out);
// 1, 2 or 3; 0 when no animatable field has the path.
std::int32_t propertyChannelCount(ecs::World& world, ecs::Entity entity, std::string_view component,
                                  std::string_view path);
// False at once for an empty list; otherwise the result of one writing access.
bool writeAnimatedProperties(ecs::World& world, ecs::Entity entity, std::string_view component,
                             std::span<const PropertyWrite> writes);

} // namespace quorlan::anim
