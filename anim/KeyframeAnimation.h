// The keyframe animation component: curves that each drive one number of one property of a
// component, on the carrying entity or another one named by its Uuid. A plain value with no
// dependency on the entity world, so the world can register it among its built-in types: its
// fields and key text are compiled with the world, its evaluation and editing with the animation
// library.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::ecs {
class PropertyVisitor;
}

namespace quorlan::anim {

enum class LoopMode : std::int32_t { Once = 0, Loop = 1, PingPong = 2 };
enum class Extrapolation : std::int32_t { Constant = 0, Linear = 1, Cycle = 2 };
enum class KeyInterpolation : std::int32_t { Constant = 0, Linear = 1, Bezier = 2 };
enum class TangentMode : std::int32_t {
    ClampedAuto = 0,
    Auto = 1,
    Linear = 2,
    Aligned = 3,
    Free = 4
};

struct Keyframe {
    float time = 0;
    float value = 0;
    // Shape of the segment from this key to the next.
    KeyInterpolation interpolation = KeyInterpolation::Bezier;
    TangentMode inTangentMode = TangentMode::ClampedAuto;
    TangentMode outTangentMode = TangentMode::ClampedAuto;
    // Bezier control points in absolute (time, value).
    core::Vec2 inHandle;
    core::Vec2 outHandle;
};

struct KeyframeCurve {
    // Zero: the entity that carries the animation.
    Uuid target;
    // Registered component name, such as "Transform".
    std::string component;
    std::string property;
    std::int32_t channel = 0;
    Extrapolation extrapolation = Extrapolation::Constant;
    bool muted = false;
    // Ascending by time.
    std::vector<Keyframe> keys;

    // The value at a curve time: 0 without keys, the one key's value for a single key. Allocates
    // nothing.
    float evaluate(float time) const;

    // Editing, for authoring tools.
    // The first key within `tolerance` of `time`, or -1.
    std::int32_t findKey(float time, float tolerance) const;
    // Moves the value of a key within 1e-4 s (its handles follow), or inserts a key there with
    // the interpolation of the key before it; then recomputes the handles. The key's index.
    std::int32_t setKey(float time, float value, KeyInterpolation interpolation);
    // Stable by time, then updateHandles.
    void sortKeys();
    // Recomputes every key's Bezier handles from its tangent modes and its neighbours.
    void updateHandles();
};

struct KeyframeAnimation {
    std::vector<KeyframeCurve> curves;
    float start = 0;
    float end = 4;
    // For authoring tools only; playback never reads it.
    float fps = 24;
    bool play_on_start = true;
    LoopMode loop = LoopMode::Loop;
    float speed = 1;
    // Identity of the current curve layout; never described to visitors.
    std::uint64_t revision = 0;

    // Takes the next value of a process-wide counter, so two layouts never share a revision.
    void bumpRevision();

    // The curve time at a play time, by `loop` over [start, end]; `start` when the range is
    // empty or the mode unknown.
    float clipTime(float playTime) const;

    // The first curve with all four equal (texts byte for byte), or none.
    const KeyframeCurve* findCurve(const Uuid& target, std::string_view component,
                                   std::string_view property, std::int32_t channel) const;
    // The curve findCurve finds, or a new one placed after its siblings of lower channels and
    // before one of a higher channel; an insertion bumps the revision.
    KeyframeCurve& findOrAddCurve(const Uuid& target, std::string_view component,
                                  std::string_view property, std::int32_t channel);
};

// The text form of a key list: nine numbers per key separated by blanks, keys separated by ";".
// Floats are written in their shortest exact form, so a round trip keeps every bit.
std::string formatKeys(const std::vector<Keyframe>& keys);
// Reads what formatKeys writes, forgiving: a piece with fewer than two numbers gives no key, a
// short key takes default modes and zero handles, and the keys are sorted (stably) by time.
std::vector<Keyframe> parseKeys(std::string_view text);
// Stable by time; keys whose time is not a number go last.
void sortKeysByTime(std::vector<Keyframe>& keys);

// Visits the six settings and, only for visitors that visit all fields, the curves; bumps the
// revision when the curve layout changed.
void describeKeyframeAnimation(KeyframeAnimation& component, ecs::PropertyVisitor& visitor);
inline void describeComponent(KeyframeAnimation& c, ecs::PropertyVisitor& v) {
    describeKeyframeAnimation(c, v);
}

} // namespace quorlan::anim
