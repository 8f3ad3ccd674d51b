// The behaviour of keyframe curves: evaluation at a curve time (constant, linear and Bezier
// segments, extrapolation), the mapping from play time to curve time, and the key editing of
// authoring tools with their automatic handles. All arithmetic is on floats, as stored.
#include "anim/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

namespace quorlan::anim {

namespace {

constexpr float kEpsilon = 1e-6f;
constexpr int kBezierIterations = 24;
// Keys closer than this to a new key's time are edited instead of doubled.
constexpr float kSameKeyTolerance = 1e-4f;

float chordSlope(const Keyframe& from, const Keyframe& to) {
    float dt = to.time - from.time;
    return std::fabs(dt) > kEpsilon ? (to.value - from.value) / dt : 0.0f;
}

// Slopes that continue the curve past its ends under linear extrapolation.
float startSlope(const std::vector<Keyframe>& keys) {
    if (keys.size() < 2) {
        return 0;
    }
    const Keyframe& first = keys[0];
    switch (first.interpolation) {
    case KeyInterpolation::Constant:
        return 0;
    case KeyInterpolation::Bezier: {
        float dt = first.outHandle.x - first.time;
        if (std::fabs(dt) > kEpsilon) {
            return (first.outHandle.y - first.value) / dt;
        }
        return chordSlope(first, keys[1]);
    }
    default:
        return chordSlope(first, keys[1]);
    }
}

float endSlope(const std::vector<Keyframe>& keys) {
    if (keys.size() < 2) {
        return 0;
    }
    const Keyframe& before = keys[keys.size() - 2];
    const Keyframe& last = keys.back();
    switch (before.interpolation) {
    case KeyInterpolation::Constant:
        return 0;
    case KeyInterpolation::Bezier: {
        float dt = last.time - last.inHandle.x;
        if (std::fabs(dt) > kEpsilon) {
            return (last.value - last.inHandle.y) / dt;
        }
        return chordSlope(last, before);
    }
    default:
        return chordSlope(last, before);
    }
}

float bezierSegment(const Keyframe& p, const Keyframe& k, float t) {
    const float b = p.time;
    const float a = k.time;
    const float diff = a - b;
    if (diff <= kEpsilon) {
        return k.value;
    }
    float c = p.outHandle.x;
    float d = p.outHandle.y;
    float e = k.inHandle.x;
    float f = k.inHandle.y;
    float g = c - b;
    float h = a - e;
    // Handles outside the segment or crossing each other are pulled toward their keys, so that
    // the time curve stays monotonic and the solve has one answer.
    if (g < 0 || h < 0 || g + h > diff) {
        float l = std::max(0.0f, g);
        float m = std::max(0.0f, h);
        float o = l + m > diff ? diff / (l + m) : 1.0f;
        float v = g > kEpsilon ? l * o / g : 0.0f;
        float w = h > kEpsilon ? m * o / h : 0.0f;
        c = b + v * g;
        d = p.value + v * (d - p.value);
        e = a - w * h;
        f = k.value + w * (f - k.value);
        g = c - b;
        h = a - e;
    }

    // Newton steps on the time polynomial, falling back to bisection inside [lo, hi].
    float u = (t - b) / diff;
    float lo = 0;
    float hi = 1;
    const float tolerance = std::max(diff, 1.0f) * kEpsilon;
    for (int i = 0; i < kBezierIterations; ++i) {
        float s = 1 - u;
        float x = b * s * s * s + 3 * c * u * s * s + 3 * e * u * u * s + a * u * u * u;
        float err = x - t;
        if (std::fabs(err) < tolerance) {
            break;
        }
        if (err > 0) {
            hi = u;
        } else {
            lo = u;
        }
        float slope = 3 * s * s * g + 6 * u * s * (e - c) + 3 * u * u * h;
        float next = std::fabs(slope) > kEpsilon ? u - err / slope : -1.0f;
        if (!(next > lo && next < hi)) {
            next = (lo + hi) / 2;
        }
        u = next;
    }
    float s = 1 - u;
    return s * s * s * p.value + 3 * u * s * s * d + 3 * u * u * s * f + u * u * u * k.value;
}

// Inside the keys (or at them): the segment that holds t.
float interpolate(const std::vector<Keyframe>& keys, float t) {
    auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                 [](float time, const Keyframe& key) { return time < key.time; });
    if (next == keys.begin()) {
        return keys.front().value;
    }
    if (next == keys.end()) {
        return keys.back().value;
    }
    const Keyframe& k = *next;
    const Keyframe& p = *(next - 1);
    switch (p.interpolation) {
    case KeyInterpolation::Bezier:
        return bezierSegment(p, k, t);
    case KeyInterpolation::Linear: {
        float span = k.time - p.time;
        return span > kEpsilon ? p.value + (t - p.time) * (k.value - p.value) / span : k.value;
    }
    default:
        return p.value;
    }
}

float planeLength(float x, float y) {
    return std::sqrt(x * x + y * y);
}

} // namespace

float KeyframeCurve::evaluate(float t) const {
    if (keys.empty()) {
        return 0;
    }
    if (keys.size() == 1) {
        return keys[0].value;
    }
    const Keyframe& first = keys.front();
    const Keyframe& last = keys.back();
    if (t < first.time || t > last.time) {
        switch (extrapolation) {
        case Extrapolation::Constant:
            return t < first.time ? first.value : last.value;
        case Extrapolation::Linear:
            if (t < first.time) {
                return std::fma(t - first.time, startSlope(keys), first.value);
            }
            return std::fma(t - last.time, endSlope(keys), last.value);
        case Extrapolation::Cycle: {
            float range = last.time - first.time;
            if (range <= kEpsilon) {
                return first.value;
            }
            t = first.time + std::fmod(range + std::fmod(t - first.time, range), range);
            break;
        }
        default:
            break;
        }
    }
    return interpolate(keys, t);
}

float KeyframeAnimation::clipTime(float t) const {
    float range = end - start;
    if (range <= kEpsilon) {
        return start;
    }
    switch (loop) {
    case LoopMode::Once:
        return start + std::min(std::max(t, 0.0f), range);
    case LoopMode::Loop:
        return start + std::fmod(range + std::fmod(t, range), range);
    case LoopMode::PingPong: {
        float twice = 2 * range;
        float m = std::fmod(std::fmod(t, twice) + twice, twice);
        return start + (m > range ? twice - m : m);
    }
    default:
        return start;
    }
}

std::int32_t KeyframeCurve::findKey(float time, float tolerance) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (std::fabs(keys[i].time - time) <= tolerance) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::int32_t KeyframeCurve::setKey(float time, float value, KeyInterpolation interpolation) {
    std::int32_t found = findKey(time, kSameKeyTolerance);
    if (found >= 0) {
        Keyframe& k = keys[static_cast<std::size_t>(found)];
        float shift = value - k.value;
        k.value = value;
        k.inHandle.y += shift;
        k.outHandle.y += shift;
        updateHandles();
        return found;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].time <= time) {
            at = i + 1;
        }
    }
    Keyframe key;
    key.time = time;
    key.value = value;
    key.interpolation = at > 0 ? keys[at - 1].interpolation : interpolation;
    key.inTangentMode = TangentMode::ClampedAuto;
    key.outTangentMode = TangentMode::ClampedAuto;
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), key);
    updateHandles();
    return static_cast<std::int32_t>(at);
}

void KeyframeCurve::sortKeys() {
    sortKeysByTime(keys);
    updateHandles();
}

void KeyframeCurve::updateHandles() {
    const std::size_t count = keys.size();
    for (std::size_t i = 0; i < count; ++i) {
        Keyframe& k = keys[i];
        const Keyframe* p = i > 0 ? &keys[i - 1] : nullptr;
        const Keyframe* n = i + 1 < count ? &keys[i + 1] : nullptr;

        float left = 1;
        float right = 1;
        if (p && n) {
            left = k.time - p->time;
            right = n->time - k.time;
        } else if (n) {
            left = right = n->time - k.time;
        } else if (p) {
            left = right = k.time - p->time;
        }
        const float dL = std::max(left, kEpsilon) / 3;
        const float dR = std::max(right, kEpsilon) / 3;

        float slope = 0;
        if (p && n) {
            slope = (n->value - p->value) / std::max(n->time - p->time, kEpsilon);
            if (k.inTangentMode == TangentMode::ClampedAuto ||
                k.outTangentMode == TangentMode::ClampedAuto) {
                // No overshoot: flat at turning points, and never steeper than either side.
                float dp = k.value - p->value;
                float dn = n->value - k.value;
                if (dp * dn <= 0) {
                    slope = 0;
                } else {
                    float limit = std::min(std::fabs(dn) / dR, std::fabs(dp) / dL);
                    slope = std::min(std::max(slope, -limit), limit);
                }
            }
        } else if (extrapolation == Extrapolation::Linear && (p || n)) {
            const Keyframe& q = p ? *p : *n;
            float dt = q.time - k.time;
            slope = (q.value - k.value) / (dt == 0 ? kEpsilon : dt);
        }

        const bool unset =
            k.inHandle.x == 0 && k.inHandle.y == 0 && k.outHandle.x == 0 && k.outHandle.y == 0;
        const core::Vec2 autoIn{k.time - dL, k.value - slope * dL};
        const core::Vec2 autoOut{k.time + dR, k.value + slope * dR};

        switch (k.inTangentMode) {
        case TangentMode::ClampedAuto:
        case TangentMode::Auto:
            k.inHandle = autoIn;
            break;
        case TangentMode::Linear:
            k.inHandle =
                p ? core::Vec2{k.time + (p->time - k.time) / 3, k.value + (p->value - k.value) / 3}
                  : core::Vec2{k.time - dL, k.value};
            break;
        case TangentMode::Aligned:
        case TangentMode::Free:
            if (unset) {
                k.inHandle = autoIn;
            }
            break;
        }
        switch (k.outTangentMode) {
        case TangentMode::ClampedAuto:
        case TangentMode::Auto:
            k.outHandle = autoOut;
            break;
        case TangentMode::Linear:
            k.outHandle =
                n ? core::Vec2{k.time + (n->time - k.time) / 3, k.value + (n->value - k.value) / 3}
                  : core::Vec2{k.time + dR, k.value};
            break;
        case TangentMode::Aligned:
        case TangentMode::Free:
            if (unset) {
                k.outHandle = autoOut;
            }
            break;
        }

        // An aligned handle keeps its length and turns opposite to the other one.
        if (k.inTangentMode == TangentMode::Aligned) {
            float ox = k.outHandle.x - k.time;
            float oy = k.outHandle.y - k.value;
            float outLength = planeLength(ox, oy);
            if (k.outTangentMode != TangentMode::Free && !(outLength <= kEpsilon)) {
                float inLength = planeLength(k.inHandle.x - k.time, k.inHandle.y - k.value);
                k.inHandle = {k.time - ox * inLength / outLength,
                              k.value - oy * inLength / outLength};
            }
        } else if (k.outTangentMode == TangentMode::Aligned) {
            float ix = k.time - k.inHandle.x;
            float iy = k.value - k.inHandle.y;
            float inLength = planeLength(ix, iy);
            if (k.inTangentMode != TangentMode::Free && !(inLength <= kEpsilon)) {
                float outLength = planeLength(k.outHandle.x - k.time, k.outHandle.y - k.value);
                k.outHandle = {k.time + ix * outLength / inLength,
                               k.value + iy * outLength / inLength};
            }
        }

        k.inHandle.x = std::min(k.inHandle.x, k.time);
        k.outHandle.x = std::max(k.outHandle.x, k.time);
    }
}

const KeyframeCurve* KeyframeAnimation::findCurve(const Uuid& target, std::string_view component,
                                                  std::string_view property,
                                                  std::int32_t channel) const {
    for (const KeyframeCurve& curve : curves) {
        if (curve.target == target && curve.component == component && curve.property == property &&
            curve.channel == channel) {
            return &curve;
        }
    }
    return nullptr;
}

KeyframeCurve& KeyframeAnimation::findOrAddCurve(const Uuid& target, std::string_view component,
                                                 std::string_view property, std::int32_t channel) {
    if (const KeyframeCurve* found = findCurve(target, component, property, channel)) {
        return const_cast<KeyframeCurve&>(*found);
    }
    // Channels of one property stay together, in channel order where they already are.
    std::size_t at = curves.size();
    bool lowerSeen = false;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const KeyframeCurve& c = curves[i];
        if (c.target != target || c.component != component || c.property != property) {
            continue;
        }
        if (c.channel < channel) {
            at = i + 1;
            lowerSeen = true;
        } else if (!lowerSeen) {
            at = i;
            break;
        }
    }
    KeyframeCurve curve;
    curve.target = target;
    curve.component = std::string(component);
    curve.property = std::string(property);
    curve.channel = channel;
    auto inserted = curves.insert(curves.begin() + static_cast<std::ptrdiff_t>(at), curve);
    bumpRevision();
    return *inserted;
}

} // namespace quorlan::anim
