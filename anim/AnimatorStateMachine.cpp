#include "anim/AnimatorStateMachine.h"

#include <algorithm>
#include <cmath>

namespace quorlan::anim {
namespace {

using ecs::AnimatorController;
using ecs::AnimatorParameter;
using ecs::AnimatorParameterType;
using ecs::AnimatorTransition;
using ecs::ConditionMode;

constexpr float kWeightFloor = 0.000001f;
constexpr float kSamePoint = 1e-8f;

const AnimatorParameter* findDeclared(const AnimatorController& controller, std::string_view name) {
    for (const AnimatorParameter& p : controller.parameters) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

bool conditionHolds(ConditionMode mode, float value, float threshold) {
    switch (mode) {
    case ConditionMode::If:
        return value != 0;
    case ConditionMode::IfNot:
        return value == 0;
    case ConditionMode::Greater:
        return value > threshold;
    case ConditionMode::Less:
        return value < threshold;
    case ConditionMode::Equals:
        return std::round(value) == std::round(threshold);
    case ConditionMode::NotEquals:
        return std::round(value) != std::round(threshold);
    }
    return true;
}

void gradientBands(const ecs::AnimatorState& state, float x, float y, std::vector<float>& weights) {
    const std::size_t m = state.children.size();
    float sum = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const core::Vec2 pi = state.children[i].position;
        float w = 1;
        for (std::size_t j = 0; j < m && w > 0; ++j) {
            if (j == i) {
                continue;
            }
            const core::Vec2 pj = state.children[j].position;
            const float gx = pj.x - pi.x;
            const float gy = pj.y - pi.y;
            const float h = gx * gx + gy * gy;
            if (h < kSamePoint) {
                continue;
            }
            const float s = 1 - ((x - pi.x) * gx + (y - pi.y) * gy) / h;
            w = std::min(w, std::clamp(s, 0.0f, 1.0f));
        }
        weights[i] = w;
        sum += w;
    }
    if (sum > kWeightFloor) {
        for (float& w : weights) {
            w /= sum;
        }
        return;
    }
    // Nothing covers the point: the nearest child takes it all.
    std::fill(weights.begin(), weights.end(), 0.0f);
    std::size_t nearest = 0;
    float best = 1e30f;
    for (std::size_t i = 0; i < m; ++i) {
        const float dx = x - state.children[i].position.x;
        const float dy = y - state.children[i].position.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    weights[nearest] = 1;
}

void thresholdLine(const ecs::AnimatorState& state, float x, std::vector<float>& weights) {
    // Reused per thread; an insertion sort keeps equal thresholds in list order without the
    // buffer std::stable_sort would take.
    thread_local std::vector<std::size_t> order;
    const std::size_t m = state.children.size();
    order.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        order[i] = i;
    }
    auto threshold = [&](std::size_t i) { return state.children[order[i]].threshold; };
    for (std::size_t i = 1; i < m; ++i) {
        const std::size_t moving = order[i];
        const float key = state.children[moving].threshold;
        std::size_t j = i;
        while (j > 0 && state.children[order[j - 1]].threshold > key) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = moving;
    }
    if (x <= threshold(0)) {
        weights[order[0]] = 1;
        return;
    }
    if (x >= threshold(m - 1)) {
        weights[order[m - 1]] = 1;
        return;
    }
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const float lo = threshold(i);
        const float hi = threshold(i + 1);
        if (lo <= x && x <= hi) {
            const float d = hi - lo;
            const float u = d > kWeightFloor ? (x - lo) / d : 0.0f;
            weights[order[i]] = 1 - u;
            weights[order[i + 1]] = u;
            return;
        }
    }
}

} // namespace

float AnimatorStateMachine::findParameter(const AnimatorController& controller,
                                          std::string_view name) const {
    if (auto it = parameters.find(name); it != parameters.end()) {
        return it->second;
    }
    const AnimatorParameter* declared = findDeclared(controller, name);
    if (declared == nullptr || declared->type == AnimatorParameterType::Trigger) {
        return 0;
    }
    return declared->defaultValue;
}

bool AnimatorStateMachine::update(const AnimatorController& controller, float clipLength) {
    const auto n = static_cast<std::int32_t>(controller.states.size());
    if (n == 0) {
        state = -1;
        return false;
    }
    if (state < 0 || state >= n) {
        state = std::clamp(controller.defaultState, 0, n - 1);
        stateTime = 0;
        lastTransition = -1;
        return true;
    }
    const float t = clipLength > 0 ? stateTime / clipLength : 1.0f;
    const float fraction = t - std::floor(t);
    const bool looping = controller.states[static_cast<std::size_t>(state)].loop;

    for (std::size_t index = 0; index < controller.transitions.size(); ++index) {
        const AnimatorTransition& transition = controller.transitions[index];
        if (transition.from != -1 && transition.from != state) {
            continue;
        }
        // From any state, never into the current one; from the state itself, that restarts it.
        if (transition.from == -1 && transition.to == state) {
            continue;
        }
        if (transition.to < 0 || transition.to >= n) {
            continue;
        }
        if (!transition.hasExitTime && transition.conditions.empty()) {
            continue;
        }
        if (transition.hasExitTime) {
            const float compared = transition.exitTime < 1 && looping ? fraction : t;
            if (transition.exitTime > compared) {
                continue;
            }
        }
        bool pass = true;
        for (const ecs::AnimatorCondition& c : transition.conditions) {
            if (!conditionHolds(c.mode, findParameter(controller, c.parameter), c.threshold)) {
                pass = false;
                break;
            }
        }
        if (!pass) {
            continue;
        }
        // Only the transition taken consumes its triggers.
        for (const ecs::AnimatorCondition& c : transition.conditions) {
            const AnimatorParameter* declared = findDeclared(controller, c.parameter);
            if (declared == nullptr || declared->type != AnimatorParameterType::Trigger) {
                continue;
            }
            if (auto it = parameters.find(c.parameter); it != parameters.end()) {
                it->second = 0;
            } else {
                parameters.emplace(c.parameter, 0.0f);
            }
        }
        state = transition.to;
        stateTime = 0;
        lastTransition = static_cast<std::int32_t>(index);
        return true;
    }
    return false;
}

void BlendTree::computeWeights(const ecs::AnimatorState& state, float x, float y,
                               std::vector<float>& weights) {
    const std::size_t m = state.children.size();
    weights.assign(m, 0.0f);
    if (m == 0) {
        return;
    }
    if (m == 1) {
        weights[0] = 1;
        return;
    }
    if (state.motion == ecs::AnimatorMotion::Blend2D) {
        gradientBands(state, x, y, weights);
    } else {
        thresholdLine(state, x, weights);
    }
}

std::vector<float> BlendTree::computeWeights(const ecs::AnimatorState& state, float x, float y) {
    std::vector<float> weights;
    computeWeights(state, x, y, weights);
    return weights;
}

} // namespace quorlan::anim
